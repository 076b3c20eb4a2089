#include "analysis/SimulatedHeatingRate.h"

#include "Checks.h"
#include "kinetics/TrapCurve.h"

using namespace analysis_detail;

TSimulatedHeatingRate SimulateHeatingRates(const kinetics::TTrap& trap, const kinetics::THeating& heating,
                                           const std::vector<double>& betas, const std::vector<double>& temperatures)
{
    for (double beta : betas)
        CheckPositive(beta, "昇温速度", "K/min");
    TSimulatedHeatingRate result;
    std::vector<THeatingRatePoint> points;
    std::string missing;
    for (double beta : betas) {
        kinetics::THeating at = heating;
        at.Beta = beta;
        const kinetics::TTrapCurve curve(trap, at);
        const TPreparedCurve samples = PrepareCurve(temperatures, curve.Currents(temperatures));
        const TPeakSearch search = FindPeaks(samples);
        TSimulatedRun run;
        run.beta = beta;
        if (const TPeak* peak = MostProminentMaximum(search.peaks)) {
            run.Tm = peak->Tm;
            run.Im = peak->Im;
            points.push_back({beta, peak->Tm});
        } else {
            run.reason = "昇温速度 " + NumberText(beta) + " K/min の曲線には温度範囲内にピークがありません";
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
