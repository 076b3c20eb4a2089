#include "analysis/Analysis.h"

TCurveAnalysis AnalyzeCurve(const TPreparedCurve& curve, const TAnalysisSettings& settings)
{
    TCurveAnalysis a;
    a.search = FindPeaks(curve, settings.peaks);
    const TPeak* lowest = nullptr;
    const TPeak* mostProminent = nullptr;
    for (const TPeak& p : a.search.peaks) {
        a.shapes.push_back(PeakShapeEnergies(p));
        if (p.shoulder)
            continue;
        if (!lowest)
            lowest = &p;
        if (!mostProminent || p.prominence > mostProminent->prominence)
            mostProminent = &p;
    }
    if (lowest) {
        a.initialRise = InitialRise(curve, *lowest, settings.riseFraction);
        a.bucci = BucciAnalysis(curve, *mostProminent, settings.beta, settings.bucciFraction);
    } else {
        const std::string reason = a.search.reason.empty() ? "曲線に極大がありません" : a.search.reason;
        a.initialRise.reason = reason;
        a.bucci.reason = reason;
    }
    a.charge = ReleasedCharge(curve, settings.beta, settings.area);
    return a;
}
