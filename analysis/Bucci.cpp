#include "analysis/Bucci.h"

#include <cmath>
#include <vector>

#include "Checks.h"
#include "Integration.h"
#include "core/Units.h"

namespace analysis {

using namespace detail;

namespace {

struct TNoiseErrors {
    double slope = 0, intercept = 0;
};

// The deviations of the line's slope and intercept that white noise of the
// curve's estimated σ gives through y_i = ln R_i − ln I_i: each measured
// current I_j enters its own point's ln I and, by the trapezoid weight of the
// panels beside it, every R_i with i ≤ j up to the valley V. So the slope
// b = Σ a_i·y_i (a_i its least-squares weights) moves by Σ_j c_j·ε_j with
//   c_j = w_j·Σ_{i≤j} a_i/R_i − a_j/I_j,
// w_j being I_j's trapezoid weight in R (half a panel at i = j and at V).
TNoiseErrors PropagatedNoise(const TPreparedCurve& c, const std::vector<std::size_t>& used,
                             const std::vector<double>& x, const std::vector<double>& R, std::size_t valley)
{
    TNoiseErrors errors;
    if (!(c.noise > 0))
        return errors;
    const std::size_t m = used.size();
    long double mx = 0;
    for (double xi : x)
        mx += xi;
    mx /= static_cast<long double>(m);
    long double sxx = 0;
    for (double xi : x)
        sxx += (xi - mx) * (xi - mx);
    auto variance = [&](auto weight) {
        // used[] runs from high to low temperature: walk it upwards, adding
        // each point's a_i/R_i to the running sum before the samples after it.
        long double sum = 0, total = 0;
        std::size_t k = m;  // next point of used[] to enter, from the end
        const std::size_t from = used.back();
        for (std::size_t j = from; j <= valley; ++j) {
            long double cj = 0;
            const double left = j > 0 ? c.T[j] - c.T[j - 1] : 0;
            const double right = j + 1 < c.size() ? c.T[j + 1] - c.T[j] : 0;
            bool here = false;
            long double own = 0;
            if (k > 0 && used[k - 1] == j) {
                --k;
                const long double a = weight(k);
                own = a / R[k];
                here = true;
                // I_j's own point: half the panel to its right, and its ln I.
                cj += own * 0.5L * right - a / c.I[j];
            }
            // The points before j: the panels on both sides of j (only the
            // left one at the valley).
            cj += sum * (j == valley ? 0.5L * left : 0.5L * (left + right));
            if (here)
                sum += own;
            total += cj * cj;
        }
        return static_cast<double>(total) * c.noise * c.noise;
    };
    errors.slope = std::sqrt(variance([&](std::size_t i) { return (x[i] - mx) / sxx; }));
    errors.intercept =
        std::sqrt(variance([&](std::size_t i) { return 1 / static_cast<long double>(m) - mx * (x[i] - mx) / sxx; }));
    return errors;
}

}  // namespace

TBucci BucciAnalysis(const TPreparedCurve& c, const TPeak& peak, std::optional<double> betaKPerMin, double fraction)
{
    CheckFraction(fraction, "Bucci 法の割合");
    CheckPositive(betaKPerMin, "昇温速度", "K/min");
    CheckPeak(c, peak.index);
    CheckPeak(c, peak.leftValley);
    CheckPeak(c, peak.rightValley);
    TBucci bucci;
    if (!(peak.Im > 0)) {
        bucci.reason = "ピークの高さが正ではありません";
        return bucci;
    }
    const double floor = fraction * peak.Im;
    std::size_t last = peak.index;
    while (last < peak.rightValley && c.smooth[last + 1] >= floor)
        ++last;
    if (last == peak.rightValley) {
        bucci.reason =
            "次のピークまたは曲線の終わりまでに電流が Im の " + core::ValueText(fraction) + " まで下がっていません";
        return bucci;
    }
    std::size_t first = peak.index;
    while (first > peak.leftValley && c.smooth[first - 1] >= floor)
        --first;

    // τ_i from R_i = ∫[T_i, T_valley] I dT and the measured I_i, for i from
    // last down to first.
    const std::vector<double> panels = PanelIntegrals(c);
    long double remaining = 0;
    for (std::size_t k = last; k < peak.rightValley; ++k)
        remaining += panels[k];
    std::vector<std::size_t> used;
    std::vector<double> x, y, R;
    const double rate = betaKPerMin ? core::KPerSFromKPerMin(*betaKPerMin) : 1.0;
    for (std::size_t i = last + 1; i-- > first;) {
        if (i < last)
            remaining += panels[i];
        if (!(remaining > 0) || !(c.I[i] > 0))
            continue;
        used.push_back(i);
        R.push_back(static_cast<double>(remaining));
        x.push_back(InverseKT(c.T[i]));
        y.push_back(std::log(static_cast<double>(remaining) / (rate * c.I[i])));
    }
    bucci.points = x.size();
    const auto fit = FitLine(x, y);
    bucci.fitted = LinePoints(x, y, fit);
    if (x.size() < 3 || !fit || !fit->slopeError) {
        bucci.fitted.line.reset();
        bucci.reason = "Bucci 法に使える点が " + std::to_string(x.size()) + " 点しかありません（3 点以上必要です）";
        return bucci;
    }
    bucci.T_to = c.T[used.front()];
    bucci.T_from = c.T[used.back()];
    bucci.E = fit->slope;
    const TNoiseErrors noise = PropagatedNoise(c, used, x, R, peak.rightValley);
    // The scatter about the line says how far the curve is from Bucci's
    // straight line, the propagated noise how far the noise moves it (the
    // scatter alone misses that: τ's integral carries the same noise into
    // every point after it); the larger of the two.
    bucci.E_err = std::fmax(*fit->slopeError, noise.slope);
    if (betaKPerMin) {
        bucci.nu = std::exp(-fit->intercept);
        bucci.nu_err = *bucci.nu * std::fmax(*fit->interceptError, noise.intercept);
    }
    if (!(bucci.E > 0))
        bucci.reason = "ln τ が 1/kT とともに増えていません";
    return bucci;
}

}  // namespace analysis
