// The fields of a line of a table and the numbers in them, split and read as
// the measured-curve and number-table readers do: for the readers of other
// tables (a series of curves) that hold names as well as numbers.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace fileio {

// The separator of a line: a semicolon (decimal comma allowed), a tab
// (decimal comma allowed), a comma, or runs of spaces; the first that
// occurs in this order.
struct TFieldLayout {
    char separator = ' ';  // ' ' for runs of spaces and tabs
    bool decimalComma = false;
};
TFieldLayout FieldLayoutOf(std::string_view line);

// Every field of a line, blanks around each trimmed (at most `limit`).
std::vector<std::string_view> SplitLineFields(std::string_view line, TFieldLayout layout, std::size_t limit = 1000);

// A field as a finite number (core/NumberReading.h, with a decimal comma
// where the layout allows it); empty for anything else.
std::optional<double> ReadFieldNumber(std::string_view field, TFieldLayout layout);

}  // namespace fileio
