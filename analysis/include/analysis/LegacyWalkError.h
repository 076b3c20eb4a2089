// How far the legacy walk's curve is from the physics it stands for: for the
// window's seven inputs, the walk's current at every step against the exact
// first-order curve of the same inputs at the same temperatures (the same
// constants and units, so they differ by the method alone).
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "model/Inputs.h"

namespace analysis {

struct TLegacyStep {
    double T = 0;       // K
    double legacy = 0;  // A, the walk's current
    double exact = 0;   // A
    // legacy/exact − 1; 0 where both are 0, ±infinity where only the exact
    // current is 0.
    double relative = 0;
};

constexpr double kDefaultLegacyErrorFraction = 1e-3;

struct TLegacyWalkError {
    double fraction = kDefaultLegacyErrorFraction;
    // The largest |relative| over the steps where the exact current exceeds
    // fraction times the largest exact current of the steps, and its step.
    double maxRelative = 0;
    double maxRelativeT = 0;
    // relative at the step of the largest exact current.
    double peakRelative = 0;
    // Both curves' peaks, interpolated between the steps the same way (so
    // the shift is the methods', not the steps'), and their differences.
    std::optional<double> legacyTm, legacyIm, exactTm, exactIm;
    std::optional<double> TmShift;     // legacyTm − exactTm (K)
    std::optional<double> ImRelative;  // legacyIm/exactIm − 1
    std::string reason;                // why a peak is missing
};

// Walks the inputs' steps, calling onStep (when given) at each as it is
// computed. Throws what ReadTscInputs and ComputeTscCurve throw (steps
// already delivered stay delivered), EKineticsInput when the exact curve
// refuses the inputs (before any step), EAnalysisInput for a fraction
// outside (0, 1).
TLegacyWalkError CompareLegacyWalk(const model::TTscInputTexts& texts, double fraction = kDefaultLegacyErrorFraction,
                                   const std::function<void(const TLegacyStep&)>& onStep = {});

}  // namespace analysis
