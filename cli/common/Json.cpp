#include "cli/common/Json.h"

#include <cmath>

nlohmann::json JsonNumber(double value)
{
    if (!std::isfinite(value))
        return nullptr;
    return value;
}

nlohmann::json JsonNumber(const std::optional<double>& value)
{
    return value ? JsonNumber(*value) : nlohmann::json(nullptr);
}

std::string JsonText(const nlohmann::json& document)
{
    return document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}
