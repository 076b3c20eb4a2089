// The analysis methods for a measured or simulated glow curve, without Qt.
//
//   Curve.h        PrepareCurve: check, sort and smooth a curve (T in K, I in A or counts)
//   Peaks.h        FindPeaks: maxima and shoulders, Tm, Im, T1, T2, τ, δ, ω, μg; MostProminent
//   PeakShape.h    Chen's E_τ, E_δ, E_ω (first, second and general order) and the order from μg
//   InitialRise.h  E from the rising edge
//   Bucci.h        E and ν from ln τ(T)
//   HeatingRate.h  E and ν from Tm at several heating rates
//   Charge.h       Q and Nt
//   SimulatedHeatingRate.h  the heating-rate method on one trap's exact curves
//   LegacyWalkError.h       the legacy walk against the exact curve, for the seven inputs
//
// Units throughout are the window's, as in kinetics/: T in K, β in K/min, S in
// m², energies in eV, ν in 1/s, Nt in 1/cm². A method that cannot
// apply to a valid curve says why in its result's reason; invalid input
// throws EAnalysisInput with the user's message.
//
// AnalyzeCurve runs every single-curve method the way the analysis command
// and window report them.
#pragma once

#include <optional>
#include <vector>

#include "analysis/Bucci.h"
#include "analysis/Charge.h"
#include "analysis/Curve.h"
#include "analysis/HeatingRate.h"
#include "analysis/InitialRise.h"
#include "analysis/PeakShape.h"
#include "analysis/Peaks.h"

namespace analysis {

struct TAnalysisSettings {
    std::optional<double> betaKPerMin;
    std::optional<double> area;  // m²
    TPeakOptions peaks;
    double riseFraction = kDefaultRiseFraction;
    double bucciFraction = kDefaultBucciFraction;
};

struct TCurveAnalysis {
    TPeakSearch search;
    std::vector<TPeakShape> shapes;  // one for each of search.peaks
    TInitialRise initialRise;        // on the lowest-temperature maximum
    TBucci bucci;                    // on the most prominent maximum
    TCharge charge;                  // over the whole curve
};

TCurveAnalysis AnalyzeCurve(const TPreparedCurve& curve, const TAnalysisSettings& settings = {});

}  // namespace analysis
