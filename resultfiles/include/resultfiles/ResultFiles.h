// Results files: the results list's text to a file and back. The files
// themselves are written and read by fileio (the atomic writer, the bounded
// reader and the text decoder); this adds what the results list needs.
// Failures are core::ETscError exceptions carrying the user's message (the classes
// are in fileio/FileErrors.h).
//
// Files are UTF-8 with CR LF line breaks when written; when read, any of the
// encodings of fileio/TextDecoding.h, so files written by older Japanese
// Windows tools (Shift-JIS) still open.
#pragma once

#include <QString>
#include <QtGlobal>

#include "fileio/FileErrors.h"

namespace resultfiles {

// Saves the whole text of the results list: UTF-8, every line break as CR LF,
// nothing added, through WriteFileAtomically.
void SaveResultsText(const QString& path, const QString& text);

// The largest file LoadResultsText accepts.
constexpr qint64 kMaxResultsFileBytes = qint64(256) * 1024 * 1024;

// Reads a results file for the results list: the text stops at its first
// zero character; every CR, LF or CR LF becomes one '\n'. Throws core::ETscError
// "ファイル <path> は開けません" (missing, or not a regular file),
// "文字列の大きさが メモ の制限を越えました" (larger than kMaxResultsFileBytes),
// "ファイル <path> の文字コードを変換できません", or a read-error message.
QString LoadResultsText(const QString& path);

}  // namespace resultfiles
