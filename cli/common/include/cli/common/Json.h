// JSON output of the commands (nlohmann-json): objects keep the order their
// keys are added in, numbers are JSON numbers with "." whatever the locale,
// and a value that does not exist or is not finite is null.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace cli {

using TJson = nlohmann::ordered_json;

TJson JsonNumber(double value);
TJson JsonNumber(const std::optional<double>& value);

// The document as the commands print it: indented by two, UTF-8 as it is
// (bytes that are not UTF-8, e.g. in a file name, replaced), a final newline.
std::string JsonText(const TJson& document);

}  // namespace cli
