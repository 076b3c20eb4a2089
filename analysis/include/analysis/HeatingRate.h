// The heating-rate method: one trap heated at several rates βᵢ peaks at Tmᵢ
// where βE/(kTm²) = ν·exp(−E/kTm) (first order), so ln(Tm²/β) against 1/kTm
// is a line of slope E and intercept ln(E/(kν)).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "analysis/LineFit.h"
#include "analysis/Peaks.h"

namespace analysis {

struct THeatingRatePoint {
    double betaKPerMin = 0;
    double Tm = 0;  // K
};

struct THeatingRate {
    double E = 0;                 // eV
    std::optional<double> E_err;  // needs three points
    double nu = 0;                // 1/s
    std::optional<double> nu_err;
    std::vector<THeatingRatePoint> points;  // the pairs fitted
    std::string reason;                     // why the method could not apply
    // (1/kTm, ln(Tm²/β)) of the pairs, β in K/s, and the line of slope E and
    // intercept ln(E/(kν)) where there is one.
    TLinePoints fitted;

    bool Applied() const { return reason.empty(); }
};

// From given pairs. Throws EAnalysisInput for a β or Tm that is not positive
// and finite; fewer than two heating rates, or Tm not rising with β, is a
// reason, not an error.
THeatingRate HeatingRateMethod(const std::vector<THeatingRatePoint>& points);

// From curves of one trap, curves[i] heated at betasKPerMin[i], each
// contributing the Tm of its most prominent maximum.
THeatingRate HeatingRateMethod(const std::vector<TPreparedCurve>& curves, const std::vector<double>& betasKPerMin,
                               const TPeakOptions& options = {});

}  // namespace analysis
