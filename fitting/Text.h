// Numbers in the fit's messages and reports: a decimal point whatever the
// process's locale (to_chars, unlike printf, ignores it).
#pragma once

#include <charconv>
#include <cmath>
#include <string>

namespace fitting::text {

// Six significant digits, as a message needs them ("417.21", "1e-12").
inline std::string Number(double value, int digits = 6)
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "∞" : "−∞";
    char buffer[40];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, digits);
    return std::string(buffer, result.ptr);
}

inline std::string Range(double lower, double upper)
{
    return Number(lower) + "–" + Number(upper);
}

}  // namespace fitting::text
