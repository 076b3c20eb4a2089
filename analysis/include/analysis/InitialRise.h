// The initial-rise method: on the low-temperature side of a peak, before the
// traps are noticeably emptied, I ∝ exp(−E/kT) whatever the kinetics, so
// ln I against 1/kT is a line of slope −E.
#pragma once

#include <cstddef>
#include <string>

#include "analysis/LineFit.h"
#include "analysis/Peaks.h"

namespace analysis {

struct TInitialRise {
    double E = 0, E_err = 0;      // eV, and its standard error
    double T_from = 0, T_to = 0;  // K, the range fitted
    std::size_t points = 0;
    std::string reason;  // why the method could not apply; then the numbers mean nothing
    // (1/kT, ln I) of the points fitted, with the line (slope −E) where there
    // is one; and of every measured point of the rising edge, from the valley
    // before the peak up to it, that a range can be chosen from.
    TLinePoints fitted;
    TLinePoints edge;

    bool Applied() const { return reason.empty(); }
};

constexpr double kDefaultRiseFraction = 0.1;
// Points whose current is below this many deviations of the curve's noise
// are left out.
constexpr double kRiseNoiseFloor = 10;

// Least squares of ln I on 1/kT over the measured points of the rising edge
// from the valley before the peak up to the last sample whose smoothed current
// is at most fraction·Im, leaving out those whose smoothed current is below
// kRiseNoiseFloor noise deviations (and any measured current ≤ 0). Needs
// three points.
// Throws EAnalysisInput for a fraction outside (0, 1).
TInitialRise InitialRise(const TPreparedCurve& curve, const TPeak& peak, double fraction = kDefaultRiseFraction);

// A range of the rising edge chosen by the user (K, either way round).
struct TRiseRange {
    double T_from = 0, T_to = 0;
};

// The same least squares over the measured points of the rising edge whose
// temperature lies in the range (both ends included, to a relative 1e-12 so
// that an end converted to 1/kT and back keeps its sample), every one with a
// positive current: the user chose them, noise or not. Needs three points.
// Throws EAnalysisInput for a range end that is not finite.
TInitialRise InitialRise(const TPreparedCurve& curve, const TPeak& peak, const TRiseRange& range);

}  // namespace analysis
