// The text layout of the result lines that the results list, the results
// file and the curve command all show.
#pragma once

#include <initializer_list>
#include <string>

namespace model {

// "    <T>      <I>": four spaces, the temperature, six spaces, the current,
// both numbers by NumberToText.
std::string FormatResultLine(double T, double I);

// The same layout for more columns: four spaces, then the numbers six spaces
// apart ("    T      a      b      c").
std::string FormatResultColumns(std::initializer_list<double> values);

}  // namespace model
