#include "analysis/InitialRise.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Checks.h"
#include "core/Numbers.h"

namespace analysis {

using namespace detail;

namespace {

constexpr double kRangeEndSlack = 1e-12;

// The rising edge's points with a positive measured current (ln I needs it).
std::vector<std::size_t> EdgeSamples(const TPreparedCurve& c, const TPeak& peak)
{
    std::vector<std::size_t> samples;
    for (std::size_t i = peak.leftValley; i <= peak.index; ++i)
        if (c.I[i] > 0)
            samples.push_back(i);
    return samples;
}

TLinePoints ArrheniusPoints(const TPreparedCurve& c, const std::vector<std::size_t>& samples,
                            std::optional<TLineFit>* fit = nullptr)
{
    std::vector<double> x, y;
    for (std::size_t i : samples) {
        x.push_back(InverseKT(c.T[i]));
        y.push_back(std::log(c.I[i]));
    }
    std::optional<TLineFit> line;
    if (fit)
        line = *fit = FitLine(x, y);
    return LinePoints(std::move(x), std::move(y), line);
}

// The line through the chosen samples (in temperature order) and what it says.
TInitialRise FitRise(const TPreparedCurve& c, const TPeak& peak, const std::vector<std::size_t>& chosen)
{
    TInitialRise rise;
    rise.edge = ArrheniusPoints(c, EdgeSamples(c, peak));
    std::optional<TLineFit> fit;
    rise.fitted = ArrheniusPoints(c, chosen, &fit);
    rise.points = chosen.size();
    if (!chosen.empty()) {
        rise.T_from = c.T[chosen.front()];
        rise.T_to = c.T[chosen.back()];
    }
    if (chosen.size() < 3 || !fit || !fit->slopeError) {
        rise.fitted.line.reset();
        rise.reason =
            "立ち上がりに使える点が " + std::to_string(chosen.size()) + " 点しかありません（3 点以上必要です）";
        return rise;
    }
    rise.E = -fit->slope;
    rise.E_err = *fit->slopeError;
    if (!(rise.E > 0))
        rise.reason = "立ち上がりで電流が温度とともに増えていません";
    return rise;
}

// What no range can mend: a peak of this curve that rises.
bool CheckRisingPeak(const TPreparedCurve& c, const TPeak& peak, TInitialRise& refused)
{
    CheckPeak(c, peak.index);
    CheckPeak(c, peak.leftValley);
    if (!(peak.Im > 0)) {
        refused.reason = "ピークの高さが正ではありません";
        refused.edge = ArrheniusPoints(c, EdgeSamples(c, peak));
        return false;
    }
    return true;
}

}  // namespace

TInitialRise InitialRise(const TPreparedCurve& c, const TPeak& peak, double fraction)
{
    CheckFraction(fraction, "初期上昇法の割合");
    TInitialRise refused;
    if (!CheckRisingPeak(c, peak, refused))
        return refused;
    // The last sample of the rising edge at or below fraction·Im.
    const double ceiling = fraction * peak.Im;
    std::size_t top = peak.index;
    while (top > peak.leftValley && c.smooth[top] > ceiling)
        --top;
    if (c.smooth[top] > ceiling) {
        refused.edge = ArrheniusPoints(c, EdgeSamples(c, peak));
        refused.reason = "ピークの前で電流が Im の " + core::ValueText(fraction) + " 以下に下がっていません";
        return refused;
    }
    // ln I of a current with noise σ scatters by σ/I, and is biased low by
    // σ²/2I²: points below ten deviations, where that exceeds 0.1 and the
    // noise swamps the rise, are left out. (Weighting by I² instead would
    // lean on the upper points, which depletion bends most.) The choice goes
    // by the smoothed current: choosing by the measured one would keep the
    // points the noise raised and drop those it lowered.
    const double floor = kRiseNoiseFloor * c.noise;
    std::vector<std::size_t> chosen;
    for (std::size_t i = peak.leftValley; i <= top; ++i)
        if (c.smooth[i] > floor && c.I[i] > 0)
            chosen.push_back(i);
    return FitRise(c, peak, chosen);
}

TInitialRise InitialRise(const TPreparedCurve& c, const TPeak& peak, const TRiseRange& range)
{
    if (!std::isfinite(range.T_from) || !std::isfinite(range.T_to))
        throw EAnalysisInput("初期上昇法の範囲は有限の温度にしてください（" + core::ValueText(range.T_from) + "–" +
                             core::ValueText(range.T_to) + " K）");
    TInitialRise refused;
    if (!CheckRisingPeak(c, peak, refused))
        return refused;
    // Ends a hair wide, so that a range drawn on the plot's 1/kT axis and
    // read back still takes the samples it was set on.
    const double lo = std::min(range.T_from, range.T_to) * (1 - kRangeEndSlack);
    const double hi = std::max(range.T_from, range.T_to) * (1 + kRangeEndSlack);
    std::vector<std::size_t> chosen;
    for (std::size_t i : EdgeSamples(c, peak))
        if (c.T[i] >= lo && c.T[i] <= hi)
            chosen.push_back(i);
    return FitRise(c, peak, chosen);
}

}  // namespace analysis
