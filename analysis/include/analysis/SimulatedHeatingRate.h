// The heating-rate method as a simulation: one trap's exact curve at each of
// several heating rates, each curve's Tm and Im read from its samples as
// from a measured curve, and E and ν from the line ln(Tm²/β) against 1/kTm.
// What a researcher checks before heating a sample at those rates: where the
// peaks will lie, and how well the method recovers the trap from them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "analysis/HeatingRate.h"
#include "kinetics/Trap.h"

namespace analysis {

struct TSimulatedRun {
    double betaKPerMin = 0;
    std::optional<double> Tm, Im;  // K, A: interpolated from the samples
    std::string reason;            // why there is no peak on the samples
};

struct TSimulatedHeatingRate {
    std::vector<TSimulatedRun> runs;  // in the order of the rates given
    THeatingRate method;              // from the runs' Tm
};

// The trap (any kinetics) heated from heating.T0 on electrodes of area
// heating.S (heating.BetaKPerMin is not used) at each of betasKPerMin, sampled at
// temperatures (K, increasing, at least kMinAnalysisPoints). A curve whose
// peak lies outside the samples has no Tm, and the method says which.
// Throws EAnalysisInput for a β that is not positive and finite or samples
// that are not a curve, EKineticsInput for an invalid trap or heating.
TSimulatedHeatingRate SimulateHeatingRates(const kinetics::TTrap& trap, const kinetics::THeating& heating,
                                           const std::vector<double>& betasKPerMin,
                                           const std::vector<double>& temperatures);

}  // namespace analysis
