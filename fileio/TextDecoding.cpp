#include "fileio/TextDecoding.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iconv.h>
#include <optional>

#include "fileio/FileErrors.h"
#include "fileio/FileRead.h"

namespace fileio {

namespace {

using namespace std::string_view_literals;

struct TByteOrderMark {
    std::string_view mark;
    TTextEncoding encoding;
    const char* iconvName;
    std::size_t unitBytes;
};
// UTF-32LE's mark begins with UTF-16LE's: it is tried first.
const TByteOrderMark kWideMarks[] = {
    {"\xFF\xFE\0\0"sv, TTextEncoding::Utf32Le, "UTF-32LE", 4},
    {"\0\0\xFE\xFF"sv, TTextEncoding::Utf32Be, "UTF-32BE", 4},
    {"\xFF\xFE"sv, TTextEncoding::Utf16Le, "UTF-16LE", 2},
    {"\xFE\xFF"sv, TTextEncoding::Utf16Be, "UTF-16BE", 2},
};
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

bool StartsWith(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

// The code units of `units` up to the first one that is zero.
std::string_view UpToFirstZeroUnit(std::string_view units, std::size_t unitBytes)
{
    for (std::size_t i = 0; i + unitBytes <= units.size(); i += unitBytes) {
        if (std::all_of(units.begin() + std::ptrdiff_t(i), units.begin() + std::ptrdiff_t(i + unitBytes),
                        [](char c) { return c == '\0'; }))
            return units.substr(0, i);
    }
    return units;
}

// The most UTF-8 bytes that `bytes` in `encoding` can become.
std::size_t Utf8Bound(std::string_view bytes, TTextEncoding encoding)
{
    switch (encoding) {
    case TTextEncoding::Utf16Le:
    case TTextEncoding::Utf16Be:
        // A unit becomes at most three bytes, a surrogate pair four.
        return bytes.size() / 2 * 3 + 4;
    case TTextEncoding::Utf32Le:
    case TTextEncoding::Utf32Be:
        return bytes.size() + 4;
    case TTextEncoding::ShiftJis:
    case TTextEncoding::Utf8:
        break;
    }
    // Every character of code page 932 is in the Basic Multilingual Plane:
    // three UTF-8 bytes at most, from one or two bytes of which the first is
    // not ASCII; ASCII stays one byte.
    const auto high = std::count_if(bytes.begin(), bytes.end(), [](char c) { return (c & 0x80) != 0; });
    return bytes.size() + 2 * std::size_t(high);
}

// `bytes` in the iconv encoding `from` as UTF-8; nullopt when they are not
// valid in it (or the system lacks the converter).
std::optional<TFileBytes> ConvertToUtf8(std::string_view bytes, const char* from, std::size_t bound)
{
    const iconv_t converter = ::iconv_open("UTF-8", from);
    if (converter == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    TFileBytes out(bound);
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    char* o = out.Data();
    std::size_t outLeft = out.Capacity();
    const bool ok = ::iconv(converter, &in, &inLeft, &o, &outLeft) != std::size_t(-1) && inLeft == 0 &&
        ::iconv(converter, nullptr, nullptr, &o, &outLeft) != std::size_t(-1);
    ::iconv_close(converter);
    if (!ok)
        return std::nullopt;
    out.SetSize(std::size_t(o - out.Data()));
    return out;
}

}  // namespace

TDecodedText::TDecodedText(TFileBytes storage, std::size_t begin, std::size_t end, TTextEncoding encoding)
    : storage_(std::move(storage))
    , begin_(begin)
    , end_(end)
    , encoding_(encoding)
{
}

void TDecodedText::MakeLfBreaks()
{
    // From one CR to the next: the run between moves down as a block, each
    // CR becomes LF, and the LF of a CR LF is dropped.
    char* const data = storage_.Data();
    std::size_t out = begin_;
    std::size_t in = begin_;
    while (in < end_) {
        const void* found = std::memchr(data + in, '\r', end_ - in);
        const std::size_t cr = found != nullptr ? std::size_t(static_cast<const char*>(found) - data) : end_;
        if (out != in)
            std::memmove(data + out, data + in, cr - in);
        out += cr - in;
        if (cr == end_)
            break;
        data[out++] = '\n';
        in = cr + 1 < end_ && data[cr + 1] == '\n' ? cr + 2 : cr + 1;
    }
    end_ = out;
}

bool IsValidUtf8(std::string_view bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = p + bytes.size();
    while (p < end) {
        // Text is mostly ASCII: eight bytes at a time while no high bit is set.
        while (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, sizeof word);
            if ((word & 0x8080808080808080ULL) != 0)
                break;
            p += 8;
        }
        if (p == end)
            break;
        const unsigned lead = *p;
        if (lead < 0x80) {
            ++p;
            continue;
        }
        // The well-formed sequences of the Unicode standard (table 3-7):
        // the range of the second byte depends on the first.
        std::size_t trail = 0;
        unsigned low = 0x80;
        unsigned high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            trail = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            trail = 2;
            if (lead == 0xE0)
                low = 0xA0;  // no overlong forms
            if (lead == 0xED)
                high = 0x9F;  // no surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            trail = 3;
            if (lead == 0xF0)
                low = 0x90;  // no overlong forms
            if (lead == 0xF4)
                high = 0x8F;  // nothing above U+10FFFF
        } else {
            return false;
        }
        if (std::size_t(end - p) <= trail || p[1] < low || p[1] > high)
            return false;
        for (std::size_t k = 2; k <= trail; ++k) {
            if ((p[k] & 0xC0) != 0x80)
                return false;
        }
        p += trail + 1;
    }
    return true;
}

TDecodedText DecodeText(TFileBytes bytes, const std::string& path, TTextEnd end)
{
    const std::string_view all = bytes.View();
    for (const TByteOrderMark& mark : kWideMarks) {
        if (!StartsWith(all, mark.mark))
            continue;
        std::string_view units = all.substr(mark.mark.size());
        if (end == TTextEnd::FirstZero)
            units = UpToFirstZeroUnit(units, mark.unitBytes);
        std::optional<TFileBytes> text = ConvertToUtf8(units, mark.iconvName, Utf8Bound(units, mark.encoding));
        if (!text)
            throw EFEncodingError(path);
        const std::size_t size = text->Size();
        return TDecodedText(std::move(*text), 0, size, mark.encoding);
    }

    // In UTF-8 and code page 932 a zero byte is always the zero character.
    std::size_t stop = all.size();
    if (end == TTextEnd::FirstZero)
        stop = std::min(stop, all.find('\0'));
    const std::size_t begin = StartsWith(all.substr(0, stop), kUtf8Mark) ? kUtf8Mark.size() : 0;
    const std::string_view text = all.substr(begin, stop - begin);
    if (IsValidUtf8(text))
        return TDecodedText(std::move(bytes), begin, stop, TTextEncoding::Utf8);

    // Behind a UTF-8 byte-order mark too: some tools add one to any text.
    std::optional<TFileBytes> converted = ConvertToUtf8(text, "CP932", Utf8Bound(text, TTextEncoding::ShiftJis));
    if (!converted)
        throw EFEncodingError(path);
    const std::size_t size = converted->Size();
    return TDecodedText(std::move(*converted), 0, size, TTextEncoding::ShiftJis);
}

TDecodedText DecodeText(std::string_view bytes, const std::string& path, TTextEnd end)
{
    return DecodeText(TFileBytes::Copy(bytes), path, end);
}

TDecodedText ReadTextFile(const std::string& path, std::size_t maxBytes, TTextEnd end)
{
    return DecodeText(ReadFileBounded(path, maxBytes), path, end);
}

}  // namespace fileio
