#include "fileio/FileErrors.h"

namespace fileio {

EFCreateError::EFCreateError(const std::string& path)
    : core::ETscError("ファイル " + path + " を作成できません")
{
}

EWriteError::EWriteError()
    : core::ETscError("ストリームへの書き込みエラー")
{
}

EFOpenError::EFOpenError(const std::string& path)
    : core::ETscError("ファイル " + path + " は開けません")
{
}

EFReadFailed::EFReadFailed(const std::string& path)
    : EReadError("ファイル " + path + " の読み込み中にエラーが発生しました")
{
}

EFTooLarge::EFTooLarge(const std::string& path, unsigned long long limit)
    : EReadError("ファイル " + path + " は大きすぎます（" + std::to_string(limit) + " バイトまで）")
{
}

EFEncodingError::EFEncodingError(const std::string& path)
    : EReadError("ファイル " + path + " の文字コードを変換できません")
{
}

}  // namespace fileio
