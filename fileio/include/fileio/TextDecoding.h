// The text of a file, whatever of the accepted encodings it was written in:
// one decoder for the results list and the measured-curve reader.
//
// Accepted, in this order: a byte-order mark of UTF-32 or UTF-16 (little or
// big endian); UTF-8, with or without its byte-order mark; Shift-JIS when
// the bytes (after a UTF-8 mark, if any) are valid in it. Shift-JIS is code
// page 932 as Japanese Windows tools write it, by Microsoft's table (glibc's
// "CP932"): ASCII and the control bytes stay themselves, unlike converters
// that swap 0x1A, 0x1C and 0x7F. Anything else is refused rather than shown
// damaged: a later save would overwrite the original with the damage.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "fileio/FileRead.h"

namespace fileio {

enum class TTextEncoding { Utf8, Utf16Le, Utf16Be, Utf32Le, Utf32Be, ShiftJis };

// Where a text ends: at the end of the file, or at its first zero character
// (what the results list shows; for UTF-8 and Shift-JIS the zero byte, and
// bytes after it need not be valid).
enum class TTextEnd { FileEnd, FirstZero };

// Decoded text as UTF-8. Valid UTF-8 is kept in the buffer it was read
// into, not copied.
class TDecodedText {
public:
    TDecodedText() = default;
    TDecodedText(TFileBytes storage, std::size_t begin, std::size_t end, TTextEncoding encoding);

    // The text, without a byte-order mark.
    std::string_view View() const { return storage_.View().substr(begin_, end_ - begin_); }
    TTextEncoding Encoding() const { return encoding_; }

    // Makes every CR, LF and CR LF of the text one LF, in place. (CR and LF
    // never occur inside a UTF-8 sequence.)
    void MakeLfBreaks();

private:
    TFileBytes storage_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    TTextEncoding encoding_ = TTextEncoding::Utf8;
};

// Decodes the bytes of the file `path` (named in the message). Throws
// EFEncodingError "ファイル <path> の文字コードを変換できません".
TDecodedText DecodeText(TFileBytes bytes, const std::string& path, TTextEnd end = TTextEnd::FileEnd);
// The same for bytes in memory (copied).
TDecodedText DecodeText(std::string_view bytes, const std::string& path, TTextEnd end = TTextEnd::FileEnd);

// ReadFileBounded and DecodeText in one.
TDecodedText ReadTextFile(const std::string& path, std::size_t maxBytes, TTextEnd end = TTextEnd::FileEnd);

// Whether `bytes` is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool IsValidUtf8(std::string_view bytes);

}  // namespace fileio
