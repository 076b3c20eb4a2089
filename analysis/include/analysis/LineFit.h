// The straight line y = a + b·x by least squares, with the standard errors of
// a and b from the scatter about it: the one fit behind the initial rise,
// Bucci's method and the heating-rate method, and the points and line each of
// them hands to a plot.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

namespace analysis {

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

// A method's line as a plot draws it: over the extent of the points fitted.
struct TPlottedLine {
    double intercept = 0, slope = 0;
    double xFrom = 0, xTo = 0;  // xFrom ≤ xTo

    double YAt(double x) const { return intercept + slope * x; }
};

// The points a method fitted its line to (x and y of the same length, in the
// method's own order) and the line, missing where the method found none.
struct TLinePoints {
    std::vector<double> x, y;
    std::optional<TPlottedLine> line;
};

// The points with the fit's line over their extent (no line without a fit).
TLinePoints LinePoints(std::vector<double> x, std::vector<double> y, const std::optional<TLineFit>& fit);

// The abscissa of every method's Arrhenius plot, 1/kT in 1/eV, and back.
double InverseKT(double T);
double TemperatureOfInverseKT(double x);

}  // namespace analysis
