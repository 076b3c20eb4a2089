// The text form of numbers: every number written into a list or a results
// file comes from NumberToText, every number typed by the user is read by
// TextToNumber. Both use x87 extended arithmetic with fixed power-of-ten
// tables, so their digits are reproducible to the last place.
#pragma once

#include <string>

namespace model {

// General format with 15 significant digits: "200", "0.0001", "1E-5",
// "1.12952379978759E-20", "INF", "-INF", "NAN".
std::string NumberToText(double value);

// Reads a number typed by the user (spaces, optional sign, digits with an
// optional decimal separator, optional exponent, spaces). The result is
// extended; the caller rounds it to double (see StoreDouble in FloatEnvironment.h).
// Throws EConvertError "'<text>' は浮動小数点数ではありません".
long double TextToNumber(const std::string& text);

// The decimal separator both conversions use: the one-byte decimal point of
// LC_NUMERIC in the environment, "." when that is not a single byte.
char DecimalSeparator();
// Reads the separator again from the environment (after a locale change).
void ReloadDecimalSeparator();
// Sets the separator directly (tests, or a front end that knows better).
void SetDecimalSeparator(char separator);

}  // namespace model
