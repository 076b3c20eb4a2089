#include "analysis/InitialRise.h"

#include <cmath>
#include <vector>

#include "Checks.h"
#include "LineFit.h"
#include "core/PhysicalConstants.h"

namespace analysis {

using namespace detail;

TInitialRise InitialRise(const TPreparedCurve& c, const TPeak& peak, double fraction)
{
    CheckFraction(fraction, "初期上昇法の割合");
    CheckPeak(c, peak.index);
    CheckPeak(c, peak.leftValley);
    TInitialRise rise;
    if (!(peak.Im > 0)) {
        rise.reason = "ピークの高さが正ではありません";
        return rise;
    }
    // The last sample of the rising edge at or below fraction·Im.
    const double ceiling = fraction * peak.Im;
    std::size_t top = peak.index;
    while (top > peak.leftValley && c.smooth[top] > ceiling)
        --top;
    if (c.smooth[top] > ceiling) {
        rise.reason = "ピークの前で電流が Im の " + core::ValueText(fraction) + " 以下に下がっていません";
        return rise;
    }
    // ln I of a current with noise σ scatters by σ/I, and is biased low by
    // σ²/2I²: points below ten deviations, where that exceeds 0.1 and the
    // noise swamps the rise, are left out. (Weighting by I² instead would
    // lean on the upper points, which depletion bends most.) The choice goes
    // by the smoothed current: choosing by the measured one would keep the
    // points the noise raised and drop those it lowered.
    const double floor = kRiseNoiseFloor * c.noise;
    std::vector<double> x, y;
    for (std::size_t i = peak.leftValley; i <= top; ++i) {
        if (!(c.smooth[i] > floor) || !(c.I[i] > 0))
            continue;
        x.push_back(1 / (core::kBoltzmannEv * c.T[i]));
        y.push_back(std::log(c.I[i]));
        if (x.size() == 1)
            rise.T_from = c.T[i];
        rise.T_to = c.T[i];
    }
    rise.points = x.size();
    const auto fit = FitLine(x, y);
    if (x.size() < 3 || !fit || !fit->slopeError) {
        rise.reason = "立ち上がりに使える点が " + std::to_string(x.size()) + " 点しかありません（3 点以上必要です）";
        return rise;
    }
    rise.E = -fit->slope;
    rise.E_err = *fit->slopeError;
    if (!(rise.E > 0))
        rise.reason = "立ち上がりで電流が温度とともに増えていません";
    return rise;
}

}  // namespace analysis
