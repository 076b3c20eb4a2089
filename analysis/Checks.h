// The checks the methods share on their scalar inputs, with the user's
// message when one fails.
#pragma once

#include <cmath>
#include <optional>
#include <string>

#include "analysis/Curve.h"
#include "core/Numbers.h"

namespace analysis::detail {

inline void CheckFraction(double value, const char* what)
{
    if (!(value > 0 && value < 1))
        throw EAnalysisInput(std::string(what) + "は 0 より大きく 1 より小さくしてください（" + core::ValueText(value) +
                             "）");
}

inline void CheckPositive(std::optional<double> value, const char* what, const char* unit)
{
    if (value && !(std::isfinite(*value) && *value > 0))
        throw EAnalysisInput(std::string(what) + "は正の有限の値にしてください（" + core::ValueText(*value) + " " +
                             unit + "）");
}

inline void CheckPeak(const TPreparedCurve& c, std::size_t index)
{
    if (index >= c.size())
        throw EAnalysisInput("ピークがこの曲線のものではありません");
}

}  // namespace analysis::detail
