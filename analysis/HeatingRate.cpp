/*
 * Heating-rate method: each (β, Tm) pair becomes the point (1/kTm, ln(Tm²/β)), with β converted to
 * K/s. The line through these points gives E as its slope and ν from E and its intercept. The
 * second overload finds the most prominent maximum of each prepared curve and then runs the first.
 */
#include "analysis/HeatingRate.h"

#include <cmath>
#include <set>

#include "Checks.h"
#include "core/Units.h"

namespace analysis {

using namespace detail;

THeatingRate HeatingRateMethod(const std::vector<THeatingRatePoint>& points)
{
    for (const THeatingRatePoint& p : points) {
        CheckPositive(p.betaKPerMin, "昇温速度", "K/min");
        CheckPositive(p.Tm, "ピーク温度", "K");
    }
    THeatingRate result;
    result.points = points;
    // Rates held in a set, so repeated runs at one rate count once.
    std::set<double> rates;
    std::vector<double> x, y;
    for (const THeatingRatePoint& p : points) {
        rates.insert(p.betaKPerMin);
        x.push_back(InverseKT(p.Tm));
        y.push_back(std::log(p.Tm * p.Tm / core::KPerSFromKPerMin(p.betaKPerMin)));
    }
    // With a single distinct rate, the points are still returned for plotting, but without a line.
    if (rates.size() < 2) {
        result.fitted = LinePoints(x, y, std::nullopt);
        result.reason = "昇温速度の違う曲線が 2 つ以上必要です";
        return result;
    }
    const auto fit = FitLine(x, y);
    result.fitted = LinePoints(x, y, fit);
    // With two or more distinct rates, FitLine fails only when every 1/kTm is equal, meaning all
    // peaks sit at one temperature, or when the coefficients are not finite.
    if (!fit) {
        result.reason = "ピーク温度が昇温速度で変わっていません";
        return result;
    }
    // ln(Tm²/β) = E/kTm + ln(E/(kν)), β in K/s: ν = (E/k)·exp(−intercept).
    result.E = fit->slope;
    result.nu = result.E / core::kBoltzmannEv * std::exp(-fit->intercept);
    if (fit->slopeError) {
        result.E_err = fit->slopeError;
        // ln ν = ln(E/k) − intercept depends on both coefficients, which are
        // strongly correlated (1/kTm lies far from zero): their covariance
        // counts.
        const double b = result.E, sb = *fit->slopeError, sa = *fit->interceptError;
        // Var(ln ν) = Var(ln b) + Var(a) − 2·Cov(b, a)/b, with Var(ln b) ≈ sb²/b². The fmax clamps
        // any rounding below zero before the square root.
        const double variance = sb * sb / (b * b) + sa * sa - 2 * *fit->covariance / b;
        result.nu_err = result.nu * std::sqrt(std::fmax(variance, 0.0));
    }
    if (!(result.E > 0))
        result.reason = "ピーク温度が昇温速度とともに上がっていません";
    return result;
}

THeatingRate HeatingRateMethod(const std::vector<TPreparedCurve>& curves, const std::vector<double>& betasKPerMin,
                               const TPeakOptions& options)
{
    if (curves.size() != betasKPerMin.size())
        throw EAnalysisInput("曲線の数と昇温速度の数が違います（曲線 " + std::to_string(curves.size()) + "、昇温速度 " +
                             std::to_string(betasKPerMin.size()) + "）");
    std::vector<THeatingRatePoint> points;
    for (std::size_t i = 0; i < curves.size(); ++i) {
        CheckPositive(betasKPerMin[i], "昇温速度", "K/min");
        const TPeakSearch search = FindPeaks(curves[i], options);
        const TPeak* best = MostProminentMaximum(search.peaks);
        // The first curve without a maximum ends the whole method, returning a result that has
        // only a reason.
        if (!best) {
            THeatingRate result;
            result.reason = std::to_string(i + 1) + " 番目の曲線にピークがありません";
            return result;
        }
        points.push_back({betasKPerMin[i], best->Tm});
    }
    return HeatingRateMethod(points);
}

}  // namespace analysis
