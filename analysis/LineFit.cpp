/*
 * Weighted least-squares line fitting in extended precision. It also gives the slope and intercept
 * errors and their covariance when the points allow them. LinePoints packages the points with the
 * fitted line's span for plotting, and InverseKT and TemperatureOfInverseKT convert between T and
 * 1/kT in eV⁻¹.
 */
#include "analysis/LineFit.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/PhysicalConstants.h"

namespace analysis {

std::optional<TLineFit> FitLine(const std::vector<double>& x, const std::vector<double>& y,
                                const std::vector<double>& weights)
{
    const std::size_t n = x.size();
    // An empty weights vector means every weight is 1.
    if (n < 2 || y.size() != n || (!weights.empty() && weights.size() != n))
        return std::nullopt;
    auto w = [&](std::size_t i) -> long double { return weights.empty() ? 1.0L : weights[i]; };
    // Centred sums in extended precision: the abscissae (1/kT) sit far from
    // zero compared with their spread.
    long double sw = 0, mx = 0, my = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // Negative, NaN or infinite weights reject the whole fit.
        if (!(w(i) >= 0) || !std::isfinite(static_cast<double>(w(i))))
            return std::nullopt;
        sw += w(i);
        mx += w(i) * x[i];
        my += w(i) * y[i];
    }
    if (!(sw > 0))
        return std::nullopt;
    mx /= sw;
    my /= sw;
    long double sxx = 0, sxy = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const long double dx = x[i] - mx;
        sxx += w(i) * dx * dx;
        sxy += w(i) * dx * (y[i] - my);
    }
    // sxx is zero when all weighted x are equal, which leaves the slope undefined.
    if (!(sxx > 0))
        return std::nullopt;
    TLineFit fit;
    fit.points = n;
    const long double slope = sxy / sxx, intercept = my - slope * mx;
    fit.slope = static_cast<double>(slope);
    fit.intercept = static_cast<double>(intercept);
    if (!std::isfinite(fit.slope) || !std::isfinite(fit.intercept))
        return std::nullopt;
    // With n − 2 degrees of freedom, errors need at least three points. Two points give a line
    // with no error fields.
    if (n >= 3) {
        long double ssr = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const long double r = (y[i] - my) - slope * (x[i] - mx);
            ssr += w(i) * r * r;
        }
        const long double s2 = ssr / static_cast<long double>(n - 2);
        fit.slopeError = static_cast<double>(std::sqrt(s2 / sxx));
        // The intercept's variance is s²(1/Σw + x̄²/Sxx), and its covariance with the slope,
        // −x̄·s²/Sxx, grows with the mean's distance from zero.
        fit.interceptError = static_cast<double>(std::sqrt(s2 * (1 / sw + mx * mx / sxx)));
        fit.covariance = static_cast<double>(-mx * s2 / sxx);
    }
    return fit;
}

TLinePoints LinePoints(std::vector<double> x, std::vector<double> y, const std::optional<TLineFit>& fit)
{
    TLinePoints points;
    if (fit && !x.empty()) {
        const auto [lo, hi] = std::minmax_element(x.begin(), x.end());
        // The line is drawn only across the fitted x range.
        points.line = TPlottedLine{fit->intercept, fit->slope, *lo, *hi};
    }
    points.x = std::move(x);
    points.y = std::move(y);
    return points;
}

double InverseKT(double T)
{
    return 1 / (core::kBoltzmannEv * T);
}

double TemperatureOfInverseKT(double x)
{
    // Both conversions are 1/(k·value), so each one inverts the other.
    return 1 / (core::kBoltzmannEv * x);
}

}  // namespace analysis
