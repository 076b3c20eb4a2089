// Results files: the results list's text to a file and back, and the atomic
// file writer that every save of the program goes through. Failures are
// ETscError exceptions carrying the user's message.
#pragma once

#include <QByteArray>
#include <QString>

// Replaces (or creates) the file `path` with `bytes`: the old file is replaced
// only once the new content is completely written, and a replaced file keeps
// its permissions. Throws ETscError "ファイル <path> を作成できません" when the
// file cannot be created, "ストリームへの書き込みエラー" when writing fails.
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
QString LoadResultsText(const QString& path);
