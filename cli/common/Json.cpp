/*
 * Turns a missing or non-finite number into JSON null and prints documents indented by two, with
 * bytes that are not UTF-8 replaced and a final newline.
 */
#include "cli/common/Json.h"

#include <cmath>

namespace cli {

TJson JsonNumber(double value)
{
    if (!std::isfinite(value))
        return nullptr;
    return value;
}

TJson JsonNumber(const std::optional<double>& value)
{
    return value ? JsonNumber(*value) : TJson(nullptr);
}

std::string JsonText(const TJson& document)
{
    return document.dump(2, ' ', false, TJson::error_handler_t::replace) + "\n";
}

}  // namespace cli
