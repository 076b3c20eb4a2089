// JSON output of the commands (nlohmann-json): numbers as JSON numbers with
// "." whatever the locale, a value that does not exist or is not finite as
// null.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

nlohmann::json JsonNumber(double value);
nlohmann::json JsonNumber(const std::optional<double>& value);

// The document as the commands print it: indented by two, UTF-8 as it is
// (bytes that are not UTF-8, e.g. in a file name, replaced), a final newline.
std::string JsonText(const nlohmann::json& document);
