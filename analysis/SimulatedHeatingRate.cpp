#include "analysis/SimulatedHeatingRate.h"

#include "Checks.h"
#include "kinetics/TrapCurve.h"

namespace analysis {

using namespace detail;

TSimulatedHeatingRate SimulateHeatingRates(const kinetics::TTrap& trap, const kinetics::THeating& heating,
                                           const std::vector<double>& betasKPerMin,
                                           const std::vector<double>& temperatures)
{
    for (double betaKPerMin : betasKPerMin)
        CheckPositive(betaKPerMin, "昇温速度", "K/min");
    TSimulatedHeatingRate result;
    std::vector<THeatingRatePoint> points;
    std::string missing;
    for (double betaKPerMin : betasKPerMin) {
        kinetics::THeating at = heating;
        at.BetaKPerMin = betaKPerMin;
        const kinetics::TTrapCurve curve(trap, at);
        const TPreparedCurve samples = PrepareCurve(temperatures, curve.Currents(temperatures));
        const TPeakSearch search = FindPeaks(samples);
        TSimulatedRun run;
        run.betaKPerMin = betaKPerMin;
        if (const TPeak* peak = MostProminentMaximum(search.peaks)) {
            run.Tm = peak->Tm;
            run.Im = peak->Im;
            points.push_back({betaKPerMin, peak->Tm});
        } else {
            run.reason = "昇温速度 " + core::ValueText(betaKPerMin) + " K/min の曲線には温度範囲内にピークがありません";
            if (missing.empty())
                missing = run.reason;
        }
        result.runs.push_back(run);
    }
    if (!missing.empty())
        result.method.reason = missing;
    else
        result.method = HeatingRateMethod(points);
    return result;
}

}  // namespace analysis
