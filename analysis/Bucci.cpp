#include "analysis/Bucci.h"

#include <cmath>
#include <vector>

#include "Checks.h"
#include "Integration.h"
#include "LineFit.h"

using namespace analysis_detail;

TBucci BucciAnalysis(const TPreparedCurve& c, const TPeak& peak, std::optional<double> beta, double fraction)
{
    CheckFraction(fraction, "Bucci 法の割合");
    CheckPositive(beta, "昇温速度", "K/s");
    CheckPeak(c, peak.index);
    CheckPeak(c, peak.leftValley);
    CheckPeak(c, peak.rightValley);
    TBucci bucci;
    if (!(peak.Im > 0)) {
        bucci.reason = "ピークの高さが正ではありません";
        return bucci;
    }
    const double floor = fraction * peak.Im;
    std::size_t last = peak.index;
    while (last < peak.rightValley && c.smooth[last + 1] >= floor)
        ++last;
    if (last == peak.rightValley) {
        bucci.reason = "次のピークまたは曲線の終わりまでに電流が Im の " + NumberText(fraction) + " まで下がっていません";
        return bucci;
    }
    std::size_t first = peak.index;
    while (first > peak.leftValley && c.smooth[first - 1] >= floor)
        --first;

    // ∫[T_i, T_valley] I dT for i from last down to first.
    const std::vector<double> panels = PanelIntegrals(c);
    long double remaining = 0;
    for (std::size_t k = last; k < peak.rightValley; ++k)
        remaining += panels[k];
    std::vector<double> x, y;
    const double rate = beta.value_or(1.0);
    for (std::size_t i = last + 1; i-- > first;) {
        if (i < last)
            remaining += panels[i];
        if (!(remaining > 0) || !(c.smooth[i] > 0))
            continue;
        x.push_back(1 / (kBoltzmannEv * c.T[i]));
        y.push_back(std::log(static_cast<double>(remaining) / (rate * c.smooth[i])));
        if (x.size() == 1)
            bucci.T_to = c.T[i];
        bucci.T_from = c.T[i];
    }
    bucci.points = x.size();
    const auto fit = FitLine(x, y);
    if (x.size() < 3 || !fit || !fit->slopeError) {
        bucci.reason = "Bucci 法に使える点が " + NumberText(x.size()) + " 点しかありません（3 点以上必要です）";
        return bucci;
    }
    bucci.E = fit->slope;
    bucci.E_err = *fit->slopeError;
    if (beta) {
        bucci.nu = std::exp(-fit->intercept);
        bucci.nu_err = *bucci.nu * *fit->interceptError;
    }
    if (!(bucci.E > 0))
        bucci.reason = "ln τ が 1/kT とともに増えていません";
    return bucci;
}
