// Results files: the results list's text to a file and back, and the atomic
// file writer that every save of the program goes through. Failures are
// ETscError exceptions carrying the user's message.
//
// Files are UTF-8 with CR LF line breaks when written; when read, UTF-8 is
// tried first and Shift-JIS (code page 932) is the fallback, so files written
// by older Japanese Windows tools still open.
#pragma once

#include "model/Errors.h"

#include <QByteArray>
#include <QString>

// "ファイル <path> を作成できません": the file cannot be created or replaced.
class EFCreateError : public ETscError {
public:
    using ETscError::ETscError;
};
// "ストリームへの書き込みエラー": writing failed after the file was created.
class EWriteError : public ETscError {
public:
    EWriteError() : ETscError("ストリームへの書き込みエラー") {}
};
// "ファイル <path> は開けません": the file cannot be opened for reading.
class EFOpenError : public ETscError {
public:
    using ETscError::ETscError;
};
// Reading an opened file failed, or the file is too large for the list.
class EReadError : public ETscError {
public:
    using ETscError::ETscError;
};

// Replaces (or creates) the file `path` with `bytes`: the old file is replaced
// only once the new content is completely written, and a replaced file keeps
// its permissions. Throws ETscError "ファイル <path> を作成できません" when the
// file cannot be created, "ストリームへの書き込みエラー" when writing fails.
//
// An existing file without any write permission bit (owner, group or other)
// is refused even when the system would let this user replace it (root, or
// a writable folder): the user marked it read-only, and the atomic replace
// would otherwise overwrite it silently.
void WriteFileAtomically(const QString& path, const QByteArray& bytes);

// Saves the whole text of the results list: UTF-8, every line break as CR LF,
// nothing added.
void SaveResultsText(const QString& path, const QString& text);

// The largest file LoadResultsText accepts.
constexpr qint64 kMaxResultsFileBytes = qint64(256) * 1024 * 1024;

// Reads a results file for the results list: UTF-8, or Shift-JIS (code page
// 932) when the bytes are not valid UTF-8; the text stops at the first zero
// byte; every CR, LF or CR LF becomes one '\n'. Throws ETscError
// "ファイル <path> は開けません", "文字列の大きさが メモ の制限を越えました"
// (larger than kMaxResultsFileBytes), or a read-error message.
//
// Only regular files are opened: a pipe or device could block or never end.
QString LoadResultsText(const QString& path);
