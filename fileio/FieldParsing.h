// The fields of a line of numbers, as the measured-curve reader and the
// number-table reader split and read them. Private to the file library.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "core/NumberReading.h"

namespace fileio::detail {

// How the fields of a line are separated. Whitespace runs (spaces and tabs)
// count as one separator; a comma or a semicolon separates exactly one
// field from the next, with blanks around it ignored.
struct TLayout {
    char separator = ' ';  // ' ' for whitespace runs, ',' or ';'
    bool decimalComma = false;
};

inline TLayout LayoutOf(std::string_view line)
{
    if (line.find(';') != std::string_view::npos)
        return {';', true};
    if (line.find('\t') != std::string_view::npos)
        return {' ', true};
    if (line.find(',') != std::string_view::npos)
        return {',', false};
    return {' ', false};
}

inline bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

inline std::string_view Trimmed(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// The first `limit` fields of a trimmed, non-empty line, into `fields`.
inline void SplitFields(std::string_view line, TLayout layout, std::size_t limit, std::vector<std::string_view>& fields)
{
    fields.clear();
    std::size_t pos = 0;
    while (fields.size() < limit) {
        if (layout.separator == ' ') {
            std::size_t end = pos;
            while (end < line.size() && !IsBlank(line[end]))
                ++end;
            fields.push_back(line.substr(pos, end - pos));
            while (end < line.size() && IsBlank(line[end]))
                ++end;
            if (end >= line.size())
                return;
            pos = end;
        } else {
            const std::size_t end = std::min(line.find(layout.separator, pos), line.size());
            fields.push_back(Trimmed(line.substr(pos, end - pos)));
            if (end >= line.size())
                return;
            pos = end + 1;
        }
    }
}

// Whether `field` begins as a number does: a digit, or a sign or a point
// before one ("3OO" does, "T [K]" does not).
inline bool BeginsAsNumber(std::string_view field)
{
    const auto digit = [&](std::size_t at) { return at < field.size() && field[at] >= '0' && field[at] <= '9'; };
    std::size_t at = 0;
    if (at < field.size() && (field[at] == '+' || field[at] == '-'))
        ++at;
    if (at < field.size() && field[at] == '.')
        ++at;
    return digit(at);
}

// Whether `line` holds a control character other than a tab (a NUL of a
// damaged file): no header holds one.
inline bool HasControlCharacter(std::string_view line)
{
    return std::any_of(line.begin(), line.end(),
                       [](char c) { return (static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == '\x7F'; });
}

// The most bytes of a field or line a message quotes: a line may hold a
// megabyte.
constexpr std::size_t kMaxQuotedBytes = 80;

// `text` for a message, its control characters as \xHH, cut after
// kMaxQuotedBytes (not inside a UTF-8 sequence) with "…".
inline std::string Printable(std::string_view text)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string_view quoted = text;
    if (quoted.size() > kMaxQuotedBytes) {
        std::size_t end = kMaxQuotedBytes;
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            --end;
        quoted = text.substr(0, end);
    }
    std::string printable;
    for (const char c : quoted) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\t') || byte == 0x7F) {
            printable += "\\x";
            printable += kHex[byte >> 4];
            printable += kHex[byte & 0xF];
        } else {
            printable += c;
        }
    }
    return quoted.size() < text.size() ? printable + "…" : printable;
}

// Why a line skipped as a header looks like damaged data rather than names:
// a control character (a NUL), or fields that all begin as numbers do while
// `bad` is none ("3OO"); "" when it looks like a header. After "the line was
// skipped" in the readers' warnings.
inline std::string DamagedHeaderReason(std::string_view line, const std::vector<std::string_view>& fields,
                                       std::string_view bad)
{
    if (!fields.empty() && std::all_of(fields.begin(), fields.end(), BeginsAsNumber))
        return "'" + Printable(bad) + "' は数値ではありません";
    if (HasControlCharacter(line))
        return "制御文字 '" + Printable(line) + "' があります";
    return std::string();
}

// The warning for such a line: `at` names the file and line.
inline std::string SkippedHeaderWarning(const std::string& at, const std::string& reason)
{
    return at + "数値の行ではないので見出しとして読み飛ばしました（" + reason + "）";
}

// A field as a number (core/NumberReading.h), with a decimal comma where the
// layout allows it. Never throws.
inline core::TNumberProblem ParseField(std::string_view field, bool decimalComma, double& value)
{
    if (!decimalComma || field.find(',') == std::string_view::npos)
        return core::ParseNumber(field, value);
    // Numbers are short: the copy with a point goes on the stack.
    char buffer[64];
    std::string longer;
    char* withPoint = buffer;
    if (field.size() > sizeof buffer) {
        longer.resize(field.size());
        withPoint = longer.data();
    }
    std::replace_copy(field.begin(), field.end(), withPoint, ',', '.');
    return core::ParseNumber(std::string_view(withPoint, field.size()), value);
}

}  // namespace fileio::detail
