// The text of numbers everywhere but the legacy walk's lists and files (which
// have model/NumberText.h): messages, reports, tables, CSV and JSON. Every
// text has "." as its decimal point whatever the process's locale, and every
// number is correctly rounded from its binary value.
#pragma once

#include <string>

namespace core {

// The shortest text that reads back to exactly `value` ("0.1", "1e-12",
// "417.21245"); "nan", "inf", "-inf" for what is not finite. For files and
// tables whose numbers are read again.
std::string ShortestText(double value);

// The same digits for a message that quotes a value as it was given
// ("温度 417.5 K は…"); "NaN", "∞", "−∞" for what is not finite.
std::string ValueText(double value);

// `digits` significant digits (1 to 17), trailing zeros dropped, scientific
// notation where the exponent is below −4 or at least `digits` ("417.212",
// "1e-12"); "NaN", "∞", "−∞" for what is not finite. For messages and
// reports.
std::string SignificantText(double value, int digits = 6);
// "lower–upper", each by SignificantText: a range in a message.
std::string RangeText(double lower, double upper, int digits = 6);

// `decimals` digits after the point in fixed ("417.21") or scientific
// ("4.17e+02") notation, for tables that align numbers; not finite as in
// ShortestText.
std::string FixedText(double value, int decimals);
std::string ScientificText(double value, int decimals);

}  // namespace core
