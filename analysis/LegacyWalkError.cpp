/*
 * Runs the TSC model's step-by-step computation from the input texts. At each step's temperature,
 * it evaluates the trap-curve current read from the same texts. Every step goes to the optional
 * callback with both currents and their relative difference. The summary holds the difference at
 * the exact curve's largest sample and the largest difference above a fraction of that current.
 * Both curves are then prepared and searched like measured curves, and their peaks' temperature
 * and height are compared.
 */
#include "analysis/LegacyWalkError.h"

#include <cmath>
#include <limits>
#include <vector>

#include "Checks.h"
#include "analysis/Peaks.h"
#include "analysis/WindowInputs.h"
#include "kinetics/TrapCurve.h"
#include "model/GlowCurve.h"

namespace analysis {

using namespace detail;

namespace {

// Example: legacy 1.02 against exact 1 gives 0.02. An exact 0 gives 0 when both are 0, and
// otherwise ±infinity with legacy's sign.
double Relative(double legacy, double exact)
{
    if (exact == 0)
        return legacy == 0 ? 0 : std::copysign(std::numeric_limits<double>::infinity(), legacy);
    return legacy / exact - 1;
}

// The most prominent maximum of a curve on the steps, as the analysis reads
// a measured one.
const TPeak* PeakOn(const std::vector<double>& T, const std::vector<double>& I, TPeakSearch& search)
{
    // Default smoothing and peak options are used, the same for both curves.
    search = FindPeaks(PrepareCurve(T, I));
    return MostProminentMaximum(search.peaks);
}

}  // namespace

TLegacyWalkError CompareLegacyWalk(const model::TTscInputTexts& texts, double fraction,
                                   const std::function<void(const TLegacyStep&)>& onStep)
{
    CheckFraction(fraction, "比較する電流の Im に対する割合");
    model::TTscParameters p;
    model::ReadTscInputs(texts, p);
    const TWindowTrap window = ReadWindowTrap(texts);
    const kinetics::TTrapCurve exact(window.Trap, window.Heating);

    std::vector<double> T, legacy, exactI;
    model::ComputeTscCurve(p, [&](const model::TTscPoint& point) {
        TLegacyStep step;
        step.T = point.T;
        step.legacy = point.I;
        step.exact = exact.Current(point.T);
        step.relative = Relative(step.legacy, step.exact);
        T.push_back(step.T);
        legacy.push_back(step.legacy);
        exactI.push_back(step.exact);
        if (onStep)
            onStep(step);
    });

    TLegacyWalkError error;
    error.fraction = fraction;
    // The index of the first largest exact current.
    std::size_t top = 0;
    for (std::size_t i = 0; i < T.size(); ++i)
        if (exactI[i] > exactI[top])
            top = i;
    if (!T.empty()) {
        error.peakRelative = Relative(legacy[top], exactI[top]);
        // Only steps where the exact current exceeds fraction·peak count toward the maximum, so
        // the tails' tiny currents cannot dominate.
        const double floor = fraction * exactI[top];
        for (std::size_t i = 0; i < T.size(); ++i) {
            const double r = std::fabs(Relative(legacy[i], exactI[i]));
            if (exactI[i] > floor && r > error.maxRelative) {
                error.maxRelative = r;
                error.maxRelativeT = T[i];
            }
        }
    }

    // The step statistics are kept even when there are too few steps for a peak search.
    if (T.size() < kMinAnalysisPoints) {
        error.reason = "ピークを補間するには " + std::to_string(kMinAnalysisPoints) + " 点以上必要です";
        return error;
    }
    TPeakSearch legacySearch, exactSearch;
    const TPeak* legacyPeak = PeakOn(T, legacy, legacySearch);
    const TPeak* exactPeak = PeakOn(T, exactI, exactSearch);
    if (legacyPeak) {
        error.legacyTm = legacyPeak->Tm;
        error.legacyIm = legacyPeak->Im;
    }
    if (exactPeak) {
        error.exactTm = exactPeak->Tm;
        error.exactIm = exactPeak->Im;
    }
    // Both shift and relative height need a peak on each curve.
    if (legacyPeak && exactPeak) {
        error.TmShift = legacyPeak->Tm - exactPeak->Tm;
        error.ImRelative = Relative(legacyPeak->Im, exactPeak->Im);
    } else {
        error.reason = "温度範囲内にピークがありません";
    }
    return error;
}

}  // namespace analysis
