// The two forms of a trap, one into the other.
#include <cmath>
#include <utility>

#include <boost/math/special_functions/lambert_w.hpp>

#include "Checks.h"
#include "ExpIntegrals.h"
#include "GaussianKinetics.h"
#include "OrderKinetics.h"
#include "ReleaseCurve.h"
#include "Roots.h"
#include "kinetics/KineticsErrors.h"
#include "kinetics/PeakCurve.h"
#include "kinetics/Trap.h"
#include "kinetics/TrapCurve.h"
#include "kinetics/Units.h"

namespace kinetics {

namespace {

constexpr int kMaxBracketSteps = 200;
// Steps of a peak's width from 1 K cover 1e7 K in about 2000.
constexpr int kMaxRisingEdgeSteps = 4000;

// Tm to 1e-12 K, or to 4 units in its last place where that is coarser.
double PeakTolerance(double T)
{
    return std::fmax(1e-12, 4 * (std::nextafter(T, INFINITY) - T));
}

[[noreturn]] void ThrowNoPeak()
{
    throw EKineticsRange("この準位の電流は昇温開始温度 T0 から減るだけで、T0 より上にピークがありません");
}

// The temperature where a first-order level with ln(ν/β) = lnRate peaks:
// E/kT² = (ν/β)·e^(−E/kT), i.e. x²·e^x = (ν/β)·E/k for x = E/kT, so
// x = 2·W(√((ν/β)·E/k)/2).
double FirstOrderPeakTemperature(double E, double lnRate)
{
    const double lnC = lnRate + std::log(E) - std::log(core::kBoltzmannEv);
    const double z = 0.5 * lnC - std::log(2.0);
    const double w = z < 700 ? boost::math::lambert_w0(std::exp(z)) : z - std::log(z) + std::log(z) / z;
    const double T = E / (core::kBoltzmannEv * 2 * w);
    if (!std::isfinite(T))
        throw EKineticsRange("ピーク温度が倍精度の範囲を超えます");
    return T;
}

// The kinetics and its parameters, which both forms share.
template <class From, class To>
To WithKineticsOf(const From& from, To to)
{
    to.Kinetics = from.Kinetics;
    to.E = from.E;
    to.b = from.b;
    to.Sigma = from.Sigma;
    to.R = from.R;
    to.Fill = from.Fill;
    to.Alpha = from.Alpha;
    to.Law = from.Law;
    return to;
}

// The peak Im at Tm of a trap.
TPeak PeakWith(const TTrap& trap, double Im, double Tm)
{
    TPeak peak;
    peak.Im = Im;
    peak.Tm = Tm;
    return WithKineticsOf(trap, peak);
}

// Brackets the sign change of a slope that is positive at lo and turns
// negative above it: steps up from start by widths that double.
template <class Slope>
std::pair<double, double> BracketAbove(Slope slope, double lo, double start, double width)
{
    double hi = start;
    for (int i = 0; i < kMaxBracketSteps; ++i) {
        if (hi > lo && slope(hi).first < 0)
            return {lo, hi};
        if (hi > lo)
            lo = hi;
        hi = lo + width;
        width *= 2;
    }
    ThrowNoPeak();
}

TPeak OrderPeakOf(const TTrap& trap, const THeating& heating, const TTrapCurve& curve)
{
    const bool general = trap.Kinetics == TKinetics::GeneralOrder;
    const double b = general ? trap.b : 1;
    const double lnRate = std::log(trap.Nu) - std::log(core::KPerSFromKPerMin(heating.BetaKPerMin));
    const double T0 = heating.T0;
    const double Ek = trap.E / core::kBoltzmannEv;
    // h(T) = ln(E/kT²) − ln(b·ν/β) + E/kT + ln(1 + (b−1)·A(T)): the slope of
    // ln I up to a positive factor, falling through its one root.
    auto h = [&](double T) {
        const double x = detail::Reduced(trap.E, T);
        double value = std::log(x / T) + x - lnRate - std::log(b);
        double slope = -(2 + x) / T;
        if (general && T > T0) {
            const double A =
                std::exp(lnRate + std::log(Ek) - x + std::log(detail::ScaledKernel2(x, x * ((T - T0) / T0))));
            const double w = 1 + (b - 1) * A;
            if (!(w > 0))
                return std::pair<double, double>(-INFINITY, -INFINITY);
            value += std::log(w);
            slope += (b - 1) * std::exp(lnRate - x) / w;
        }
        return std::pair<double, double>(value, slope);
    };
    const double atT0 = h(T0).first;
    if (atT0 == 0)
        return PeakWith(trap, curve.Current(T0), T0);
    if (!(atT0 > 0))
        ThrowNoPeak();
    // Started at the first-order peak of rate b·ν/β, where h is exact for b = 1.
    const double start = FirstOrderPeakTemperature(trap.E, lnRate + std::log(b));
    const double width = start / (2 + Ek / start);
    const std::pair<double, double> bracket = BracketAbove(h, T0, start, width);
    const double Tm = detail::BracketedNewton(h, bracket.first, bracket.second, start, PeakTolerance);
    return PeakWith(trap, curve.Current(Tm), Tm);
}

// OTOR and mixed order: the same from the slope of the release kinetics,
// started at the first-order peak of the initial escape rate −G′(0)·ν/β.
// The peak is the first maximum above T0.
TPeak ReleasePeakOf(const TTrap& trap, const THeating& heating, const TTrapCurve& curve)
{
    const double lnRate = std::log(trap.Nu) - std::log(core::KPerSFromKPerMin(heating.BetaKPerMin));
    const double T0 = heating.T0;
    const detail::TReleaseTrap release = detail::MakeReleaseTrap(trap, T0);
    auto h = [&](double T) {
        const detail::TSlope s = detail::ReleaseSlope(release, lnRate, T);
        return std::pair<double, double>(s.value, s.derivative);
    };
    const double atT0 = h(T0).first;
    if (atT0 == 0)
        return PeakWith(trap, curve.Current(T0), T0);
    // About a peak's width at T.
    auto width = [&](double T) { return T / (2 + trap.E / core::kBoltzmannEv / T); };
    double lo = T0;
    if (!(atT0 > 0)) {
        // Strong retrapping can make the first traps to empty slow the
        // release at once (g′(1) = 1 + R), so that the current falls from T0
        // before its peak rises: the rising edge is looked for above T0, in
        // steps that double from a nanokelvin up to a peak's width.
        double step = 1e-9 * T0;
        int i = 0;
        for (; i < kMaxRisingEdgeSteps && std::isfinite(lo) && !(h(lo).first > 0); ++i) {
            step = std::fmin(2 * step, width(lo));
            lo += step;
        }
        if (i == kMaxRisingEdgeSteps || !std::isfinite(lo))
            ThrowNoPeak();
    }
    const double initial = -detail::Release(release.release, 0, true).Gs;
    const double start = std::fmax(FirstOrderPeakTemperature(trap.E, lnRate + std::log(initial)), lo);
    const std::pair<double, double> bracket = BracketAbove(h, lo, start, width(start));
    const double Tm = detail::BracketedNewton(h, bracket.first, bracket.second, start, PeakTolerance);
    return PeakWith(trap, curve.Current(Tm), Tm);
}

TPeak GaussianPeakOf(const TTrap& trap, const THeating& heating, const TTrapCurve& curve)
{
    const double lnRate = std::log(trap.Nu) - std::log(core::KPerSFromKPerMin(heating.BetaKPerMin));
    const detail::TLevels levels{trap.E, trap.Sigma, lnRate, heating.T0};
    // d ln U/dT, falling through the peak.
    auto slope = [&](double T) {
        const detail::TLevelIntegrals u =
            detail::IntegrateLevels(levels, T, detail::kLevelSlope, detail::kPeakTolerance);
        if (!(u.U > 0))
            return std::pair<double, double>(-1, 0);
        const double s = u.UT / u.U;
        return std::pair<double, double>(s, u.UTT / u.U - s * s);
    };
    const double T0 = heating.T0;
    const double start = std::fmax(FirstOrderPeakTemperature(trap.E, lnRate), T0);
    const double width = start / (2 + trap.E / (core::kBoltzmannEv * start));
    // A wide distribution's shallowest levels may empty as heating starts, so
    // that the current falls from T0 before the main peak rises: its rising
    // edge is looked for below the first-order peak of E0, in steps of about
    // a peak's width, before the sign change is bracketed above it.
    double lo = T0;
    if (!(slope(T0).first > 0)) {
        lo = start;
        for (int i = 0; i < 1000 && lo > T0 && !(slope(lo).first > 0); ++i)
            lo -= width;
        if (!(lo > T0))
            ThrowNoPeak();
    }
    const std::pair<double, double> bracket = BracketAbove(slope, lo, std::fmax(start, lo), width);
    const double Tm = detail::BracketedNewton(slope, bracket.first, bracket.second, start, PeakTolerance);
    return PeakWith(trap, curve.Current(Tm), Tm);
}

}  // namespace

TPeak PeakOf(const TTrap& trap, const THeating& heating)
{
    const TTrapCurve curve(trap, heating);  // checks both
    if (trap.Kinetics == TKinetics::Gaussian && trap.Sigma > 0)
        return GaussianPeakOf(trap, heating, curve);
    if (detail::UsesRelease(trap))
        return ReleasePeakOf(trap, heating, curve);
    return OrderPeakOf(trap, heating, curve);
}

TTrap TrapOf(const TPeak& peak, const THeating& heating)
{
    CheckHeating(heating);
    const TPeakCurve curve(peak, heating.T0);
    TTrap trap;
    trap.Nu = curve.FrequencyFactor(heating.BetaKPerMin);
    trap.Nt = curve.TrapDensity(heating);
    return WithKineticsOf(peak, trap);
}

}  // namespace kinetics
