// The errors of reading and writing files. Each what() is the user's message
// with the path as it was given.
#pragma once

#include <string>

#include "core/Errors.h"

namespace fileio {

// "ファイル <path> を作成できません": the file cannot be created or replaced
// (a missing folder, no permission, a name too long, or something that is not
// a regular file in its place).
class EFCreateError : public core::ETscError {
public:
    explicit EFCreateError(const std::string& path);
};

// "ストリームへの書き込みエラー": writing failed after the file was created
// (a full disk, a file-size limit, an I/O error).
class EWriteError : public core::ETscError {
public:
    EWriteError();
};

// "ファイル <path> は開けません": the file cannot be opened for reading, or it
// is not a regular file.
class EFOpenError : public core::ETscError {
public:
    explicit EFOpenError(const std::string& path);
};

// Reading an opened file failed, or it is larger than the reader accepts.
class EReadError : public core::ETscError {
public:
    using core::ETscError::ETscError;
};

// "ファイル <path> の読み込み中にエラーが発生しました".
class EFReadFailed : public EReadError {
public:
    explicit EFReadFailed(const std::string& path);
};

// "ファイル <path> は大きすぎます（<limit> バイトまで）": the caller may put
// a message of its own in its place.
class EFTooLarge : public EReadError {
public:
    EFTooLarge(const std::string& path, unsigned long long limit);
};

// "ファイル <path> の文字コードを変換できません": the bytes are text in none
// of the encodings the readers accept.
class EFEncodingError : public EReadError {
public:
    explicit EFEncodingError(const std::string& path);
};

}  // namespace fileio
