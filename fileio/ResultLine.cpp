#include "fileio/ResultLine.h"

#include "model/NumberText.h"

std::string FormatResultLine(double T, double I)
{
    return "    " + NumberToText(T) + "      " + NumberToText(I);
}
