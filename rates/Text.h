// Numbers in the engine's messages: the shortest text that reads back to the
// same double, with "." whatever the process's locale. Private to the rates
// library.
#pragma once

#include <charconv>
#include <cmath>
#include <string>

namespace rates::detail {

inline std::string Number(double value)
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "∞" : "−∞";
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

}  // namespace rates::detail
