// Bucci's whole-curve method: for a first-order trap the relaxation time
//   τ(T) = ∫[T,∞) I dT′ / (β·I(T)) = exp(E/kT)/ν,
// so ln τ against 1/kT is a line of slope E and intercept −ln ν.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "analysis/LineFit.h"
#include "analysis/Peaks.h"

namespace analysis {

struct TBucci {
    double E = 0, E_err = 0;           // eV, and its standard error
    std::optional<double> nu, nu_err;  // 1/s; need β
    double T_from = 0, T_to = 0;       // K, the range fitted
    std::size_t points = 0;
    std::string reason;  // why the method could not apply
    // (1/kT, ln τ) of the points fitted, τ in s (with β; without it τ·β in
    // K), and the line of slope E and intercept −ln ν where there is one.
    TLinePoints fitted;

    bool Applied() const { return reason.empty(); }
};

constexpr double kDefaultBucciFraction = 0.05;

// Over the samples around the peak where the smoothed current is at least
// fraction·Im, τ from the measured current and its integral up to the peak's
// right valley (the current beyond it being another trap's, or the curve's
// end). betaKPerMin (without it E only). The standard errors are the larger
// of the scatter about the line and the curve's noise carried through τ.
// Refused when the peak has not fallen to fraction·Im by its right valley,
// since τ would then miss the peak's own tail. Needs three points.
// Throws EAnalysisInput for a fraction outside (0, 1) or a β that is not
// positive and finite.
TBucci BucciAnalysis(const TPreparedCurve& curve, const TPeak& peak, std::optional<double> betaKPerMin,
                     double fraction = kDefaultBucciFraction);

}  // namespace analysis
