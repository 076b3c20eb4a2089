// The fields of a line of numbers, as the measured-curve reader and the
// number-table reader split and read them. Private to the file library.
#pragma once

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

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

enum class TNumber { Ok, NotANumber, NotFinite, OutOfRange };

// A field as a number: decimal point (or decimal comma where the layout
// allows it), optional sign and exponent, nothing else; no locale.
inline TNumber ParseNumber(std::string_view field, bool decimalComma, double& value)
{
    std::string withPoint;
    if (decimalComma && field.find(',') != std::string_view::npos) {
        withPoint.assign(field);
        std::replace(withPoint.begin(), withPoint.end(), ',', '.');
        field = withPoint;
    }
    // from_chars takes a minus sign only.
    if (!field.empty() && field.front() == '+') {
        field.remove_prefix(1);
        if (!field.empty() && (field.front() == '+' || field.front() == '-'))
            return TNumber::NotANumber;
    }
    if (field.empty())
        return TNumber::NotANumber;
    const char* const end = field.data() + field.size();
    const std::from_chars_result result = std::from_chars(field.data(), end, value);
    if (result.ptr != end)
        return TNumber::NotANumber;
    if (result.ec == std::errc::result_out_of_range)
        return TNumber::OutOfRange;
    if (result.ec != std::errc())
        return TNumber::NotANumber;
    return std::isfinite(value) ? TNumber::Ok : TNumber::NotFinite;
}

}  // namespace fileio::detail
