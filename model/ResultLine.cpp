/*
 * Builds the result lines from NumberToText texts; FormatResultColumns starts at three spaces and
 * adds one before its first value, six before each later one.
 */
#include "model/ResultLine.h"

#include "model/NumberText.h"

namespace model {

std::string FormatResultLine(double T, double I)
{
    return "    " + NumberToText(T) + "      " + NumberToText(I);
}

std::string FormatResultColumns(std::initializer_list<double> values)
{
    std::string line = "   ";
    for (double value : values)
        line += (line.size() == 3 ? " " : "      ") + NumberToText(value);
    return line;
}

}  // namespace model
