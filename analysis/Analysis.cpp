/*
 * Runs every analysis on one prepared curve and gathers the results. All settings are validated
 * first, then the peak search runs once. Each found peak gets its shape energies. The initial-rise
 * method uses the first non-shoulder peak in search order, Bucci's method uses the most prominent
 * maximum, and the released charge is computed in every case.
 */
#include "analysis/Analysis.h"

#include "Checks.h"

namespace analysis {

using namespace detail;

TCurveAnalysis AnalyzeCurve(const TPreparedCurve& curve, const TAnalysisSettings& settings)
{
    // Every setting is checked, whether or not the curve gets as far as the
    // method that uses it.
    CheckFraction(settings.riseFraction, "初期上昇法の割合");
    CheckFraction(settings.bucciFraction, "Bucci 法の割合");
    CheckPositive(settings.betaKPerMin, "昇温速度", "K/min");
    CheckPositive(settings.area, "電極面積", "m²");
    TCurveAnalysis a;
    a.search = FindPeaks(curve, settings.peaks);
    const TPeak* lowest = nullptr;
    for (const TPeak& p : a.search.peaks) {
        a.shapes.push_back(PeakShapeEnergies(p));
        if (!p.shoulder && !lowest)
            lowest = &p;
    }
    // Both peak methods run only when a maximum exists.
    if (const TPeak* mostProminent = MostProminentMaximum(a.search.peaks)) {
        a.initialRise = InitialRise(curve, *lowest, settings.riseFraction);
        a.bucci = BucciAnalysis(curve, *mostProminent, settings.betaKPerMin, settings.bucciFraction);
    } else {
        // Without a maximum, both methods carry the search's own reason, or a default message when
        // the search gave none.
        const std::string reason = a.search.reason.empty() ? "曲線に極大がありません" : a.search.reason;
        a.initialRise.reason = reason;
        a.bucci.reason = reason;
    }
    a.charge = ReleasedCharge(curve, settings.betaKPerMin, settings.area);
    return a;
}

}  // namespace analysis
