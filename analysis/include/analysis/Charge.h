// The charge a curve releases, Q = ∫I dt = (1/β)·∫I dT, and the areal
// density of the traps that held it, Nt = Q/(q·S).
#pragma once

#include <optional>
#include <string>

#include "analysis/Curve.h"

namespace analysis {

struct TCharge {
    double integral = 0;       // ∫I dT over the whole curve (A·K)
    std::optional<double> Q;   // C; needs β
    std::optional<double> Nt;  // 1/cm²; needs β and S
    std::string reason;        // why Q or Nt is missing
};

// betaKPerMin, area in m². Throws EAnalysisInput for a β or S that is not
// positive and finite.
TCharge ReleasedCharge(const TPreparedCurve& curve, std::optional<double> betaKPerMin, std::optional<double> area);

}  // namespace analysis
