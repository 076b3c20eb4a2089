// The straight line y = a + b·x by least squares, with the standard errors of
// a and b from the scatter about it: the fit behind the initial rise, Bucci's
// method and the heating-rate method.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

namespace analysis::detail {

struct TLineFit {
    double intercept = 0, slope = 0;
    // From the residuals: need three points or more.
    std::optional<double> interceptError, slopeError;
    std::optional<double> covariance;  // of intercept and slope
    std::size_t points = 0;
};

// Needs at least two points with different x; returns nothing otherwise.
// weights (none: all equal) are in proportion to 1/variance of each y; the
// standard errors scale them by the scatter found, so only their ratios
// matter.
std::optional<TLineFit> FitLine(const std::vector<double>& x, const std::vector<double>& y,
                                const std::vector<double>& weights = {});

}  // namespace analysis::detail
