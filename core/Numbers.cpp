#include "core/Numbers.h"

#include <charconv>
#include <cmath>

namespace core {

namespace {

// Room for any double in any of the formats below: 17 digits, a sign, a
// point, an exponent, or up to 308 digits in fixed notation plus the
// decimals asked for (which callers keep far below the buffer).
constexpr int kBufferSize = 400;
constexpr int kMaxDecimals = 40;

std::string NotFinite(double value)
{
    return std::isnan(value) ? "nan" : value > 0 ? "inf" : "-inf";
}

std::string NotFiniteInMessage(double value)
{
    return std::isnan(value) ? "NaN" : value > 0 ? "∞" : "−∞";
}

template <class... Format>
std::string Chars(double value, Format... format)
{
    if (!std::isfinite(value))
        return NotFinite(value);
    char buffer[kBufferSize];
    const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, value, format...);
    if (result.ec != std::errc())
        return NotFinite(NAN);
    return std::string(buffer, result.ptr);
}

}  // namespace

std::string ShortestText(double value)
{
    return Chars(value);
}

std::string ValueText(double value)
{
    return std::isfinite(value) ? Chars(value) : NotFiniteInMessage(value);
}

std::string SignificantText(double value, int digits)
{
    if (!std::isfinite(value))
        return NotFiniteInMessage(value);
    return Chars(value, std::chars_format::general, digits < 1 ? 1 : digits > 17 ? 17 : digits);
}

std::string RangeText(double lower, double upper, int digits)
{
    return SignificantText(lower, digits) + "–" + SignificantText(upper, digits);
}

std::string FixedText(double value, int decimals)
{
    return Chars(value, std::chars_format::fixed, decimals < 0 ? 0 : decimals > kMaxDecimals ? kMaxDecimals : decimals);
}

std::string ScientificText(double value, int decimals)
{
    return Chars(value, std::chars_format::scientific,
                 decimals < 0                  ? 0
                     : decimals > kMaxDecimals ? kMaxDecimals
                                               : decimals);
}

}  // namespace core
