// Numbers in the analysis's messages: shortest round-trip text with a
// decimal point, whatever the process's locale.
#pragma once

#include <charconv>
#include <cstddef>
#include <string>

namespace analysis_detail {

inline std::string NumberText(double value)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

inline std::string NumberText(std::size_t value)
{
    return std::to_string(value);
}

}  // namespace analysis_detail
