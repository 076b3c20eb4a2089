/*
 * Rebuilds a trap's current curve from its peak (Im at Tm, with E and the kinetics' parameters)
 * and the start temperature T0, and converts that peak into ν and Nt. The constructor takes one of
 * three paths and solves ln(ν/β) once. Release kinetics go through SolveReleasePeak. First and
 * general order use closed-form trap logs. A Gaussian distribution with σ > 0 gets a root search
 * on its slope at Tm, while a Gaussian with σ = 0 takes the order path as first order. Every later
 * call reads only what the constructor cached, and each shape is a ratio to its value at Tm, so Im
 * scales the whole curve.
 */
#include "kinetics/PeakCurve.h"

#include <cfloat>
#include <cmath>
#include <utility>

#include "Checks.h"
#include "ExpIntegrals.h"
#include "GaussianKinetics.h"
#include "OrderKinetics.h"
#include "ReleaseCurve.h"
#include "Roots.h"
#include "kinetics/KineticsErrors.h"
#include "kinetics/Units.h"

namespace kinetics {

namespace {

// b is used only for general order; any other kinetics reaching here, including a Gaussian of σ =
// 0, is treated as first order.
detail::TOrderPeak OrderPeak(const TPeak& peak)
{
    return detail::MakeOrderPeak(peak.Tm, peak.E, peak.b, peak.Kinetics == TKinetics::GeneralOrder);
}

detail::TLevels Levels(const TPeak& peak, double lnRate, double T0)
{
    return detail::TLevels{peak.E, peak.Sigma, lnRate, T0};
}

// Where a gradient keeps the derivative by the kinetics' own parameter of
// the release kinetics (b, R or α).
template <class Gradient>
double& ShapeSlot(TKinetics kinetics, Gradient& g)
{
    if (kinetics == TKinetics::Otor)
        return g.dR;
    if (kinetics == TKinetics::MixedOrder)
        return g.dAlpha;
    // Anything else, general order included, takes db; the callers skip first order, which has no
    // parameter of its own.
    return g.db;
}

// Im·e^(ln shape) and its gradient, from the derivatives of ln shape by Tm,
// E and the kinetics' own parameter (b, R or α; none for first order).
TCurrentGradient GradientOfShape(const TPeak& peak, double lnShape, double dTm, double dE, double dShape)
{
    TCurrentGradient g;
    const double shape = std::exp(lnShape);
    // A shape that underflows to 0 leaves every field at its default, including the slope by Im.
    if (shape == 0)
        return g;
    g.dIm = shape;
    g.I = peak.Im * shape;
    g.dTm = g.I * dTm;
    g.dE = g.I * dE;
    if (peak.Kinetics != TKinetics::FirstOrder)
        ShapeSlot(peak.Kinetics, g) = g.I * dShape;
    return g;
}

// The rate solve and the constructor need U, UT and UTT together with their derivatives by
// ln(ν/β), E0 and σ, so they request every integral at once.
constexpr unsigned kAllLevelIntegrals = detail::kLevelGradient | detail::kLevelSlope | detail::kLevelSlopeGradient;

// ln(ν/β) of the distribution that peaks at Tm: the root of the slope of the
// current at Tm, d ln U/dT = UT/U, which falls as ν/β grows (faster release
// empties the levels before Tm). Started from the first-order value at E0.
double SolveGaussianRate(const TPeak& peak, double T0)
{
    auto slope = [&](double lnRate) {
        const detail::TLevelIntegrals u =
            detail::IntegrateLevels(Levels(peak, lnRate, T0), peak.Tm, kAllLevelIntegrals, detail::kPeakTolerance);
        if (!(u.U > 0))
            return std::pair<double, double>(-1, 0);  // nothing left at Tm: past any peak
        const double s = u.UT / u.U;
        // The Newton slope is d(UT/U)/d ln(ν/β) = UTRate/U − (UT/U)·(URate/U).
        return std::pair<double, double>(s, u.UTRate / u.U - s * u.URate / u.U);
    };
    const double xm = detail::Reduced(peak.E, peak.Tm);
    // The first-order root: E/kTm² = (ν/β)·e^(−xm) gives ln(ν/β) = ln(xm/Tm) + xm.
    const double start = std::log(xm / peak.Tm) + xm;
    const detail::TBracket bracket = detail::BracketFallingRoot(slope, start);
    if (bracket.exact)
        return start;
    if (!bracket.found)
        throw EKineticsRange("ピーク温度 Tm にピークをもつエネルギー分布がありません");
    // Newton runs inside the bracket from its midpoint, to a relative 1e-13 of ln(ν/β), or an
    // absolute 1e-13 while |ln(ν/β)| < 1.
    return detail::BracketedNewton(slope, bracket.lo, bracket.hi, 0.5 * (bracket.lo + bracket.hi),
                                   [](double r) { return 1e-13 * std::fmax(1.0, std::fabs(r)); });
}

}  // namespace

bool TPeakCurve::IsGaussian() const
{
    return peak_.Kinetics == TKinetics::Gaussian && peak_.Sigma > 0;
}

detail::TOrderPeak TPeakCurve::OrderCurvePeak() const
{
    // The e^xm·E1(xm) and e^xm·E2(xm) cached by the constructor go in, so OrderLnShape does not
    // recompute them at each T.
    detail::TOrderPeak p = OrderPeak(peak_);
    p.atPeak = detail::TScaledE12{peakE1s_, peakE2s_};
    p.knowsPeakIntegrals = true;
    return p;
}

TPeakCurve::TPeakCurve(const TPeak& peak, double T0)
    : peak_(peak)
    , T0_(T0)
{
    CheckPeak(peak);
    detail::RequirePositive(T0, "昇温開始温度 T0");
    detail::RequireAboveVogel(peak.Law, T0);
    if (peak.Tm < T0)
        throw EKineticsInput("ピーク温度 Tm は昇温開始温度 T0 以上にしてください");
    if (detail::UsesRelease(peak)) {
        // The solved release peak (ln(ν/β), s_m, g at Tm and the implicit derivatives) is kept
        // whole, since every point's shape and gradient read it.
        auto state = std::make_shared<detail::TReleasePeakCurve>();
        state->trap = detail::MakeReleaseTrap(peak, T0);
        state->peak = detail::SolveReleasePeak(state->trap, peak.Tm);
        lnRate_ = state->peak.lnRate;
        // This is ln(q·S·β·Nt/Im); TrapDensity turns it into Nt with the heating's S and β.
        lnNtFactor_ = detail::ReleaseTrapLogs(state->peak).lnQSBetaNtOverIm;
        release_ = std::move(state);
        return;
    }
    if (!IsGaussian()) {
        const detail::TOrderTrapLogs logs = detail::OrderTrapLogs(OrderPeak(peak), T0);
        lnRate_ = logs.lnRate;
        lnNtFactor_ = logs.lnQSBetaNtOverIm;
        // Every kernel of the curve runs to or from E/kTm: its exponential
        // integrals there, once, are half the work of each point.
        const detail::TScaledE12 atPeak = detail::ScaledExpIntegrals(detail::Reduced(peak.E, peak.Tm));
        peakE1s_ = atPeak.e1;
        peakE2s_ = atPeak.e2;
        return;
    }
    // The Gaussian rate has no closed form, so it is solved at Tm before the integrals there are
    // taken with it.
    lnRate_ = SolveGaussianRate(peak, T0);
    const detail::TLevelIntegrals m =
        detail::IntegrateLevels(Levels(peak, lnRate_, T0), peak.Tm, kAllLevelIntegrals, detail::kPeakTolerance);
    if (!(m.U > 0))
        throw EKineticsRange("ピーク温度 Tm にピークをもつエネルギー分布がありません");
    // These values at Tm are the denominators of every later shape and log-derivative.
    logScaleM_ = m.logScale;
    uM_ = m.U;
    uRateM_ = m.URate;
    uE0M_ = m.UE0;
    uSigmaM_ = m.USigma;
    // The peak condition P = ∂U/∂T(Tm) = 0 holds ln(ν/β) to Tm, E0 and σ:
    // d ln(ν/β)/dθ = −(∂P/∂θ)/(∂P/∂ln(ν/β)).
    dRateDTm_ = -m.UTT / m.UTRate;
    dRateDE0_ = -m.UTE0 / m.UTRate;
    dRateDSigma_ = -m.UTSigma / m.UTRate;
}

double TPeakCurve::Current(double T) const
{
    detail::CheckTemperature(T);
    // Below T0 no current flows; with Im = 0 the current is 0 without evaluating any shape.
    if (T < T0_ || peak_.Im == 0)
        return 0;
    if (release_)
        return peak_.Im * std::exp(detail::ReleasePeakShape(release_->trap, release_->peak, T, false).lnShape);
    if (!IsGaussian())
        return peak_.Im * std::exp(detail::OrderLnShape(OrderCurvePeak(), T));
    // Flags 0 request U alone with its log scale, which is all the current needs.
    const detail::TLevelIntegrals u = detail::IntegrateLevels(Levels(peak_, lnRate_, T0_), T, 0);
    if (!(u.U > 0))
        return 0;
    // U comes as a log scale and a mantissa, and the scales are subtracted before exponentiating,
    // so the shape is 1 at Tm and the current there is Im.
    return peak_.Im * std::exp(u.logScale - logScaleM_ + std::log(u.U / uM_));
}

TCurrentGradient TPeakCurve::CurrentAndGradient(double T) const
{
    detail::CheckTemperature(T);
    TCurrentGradient g;
    if (T < T0_)
        return g;
    if (release_) {
        const detail::TReleaseShape s = detail::ReleasePeakShape(release_->trap, release_->peak, T, true);
        return GradientOfShape(peak_, s.lnShape, s.dTm, s.dE, s.dP);
    }
    if (!IsGaussian()) {
        const detail::TOrderShapeGradient s = detail::OrderLnShapeAndGradient(OrderCurvePeak(), T);
        return GradientOfShape(peak_, s.lnShape, s.dTm, s.dE, s.db);
    }
    const detail::TLevelIntegrals u = detail::IntegrateLevels(Levels(peak_, lnRate_, T0_), T, detail::kLevelGradient);
    if (!(u.U > 0))
        return g;
    const double shape = std::exp(u.logScale - logScaleM_ + std::log(u.U / uM_));
    if (shape == 0)
        return g;
    g.dIm = shape;
    g.I = peak_.Im * shape;
    // ln I = ln Im + ln U(T) − ln U(Tm), with ln(ν/β) held to the peak by Tm, E0 and σ. Tm enters
    // only through the rate, because the direct term ∂ln U(Tm)/∂Tm is UT/U at Tm, which the peak
    // condition makes 0.
    const double byRate = u.URate / u.U - uRateM_ / uM_;
    g.dTm = g.I * byRate * dRateDTm_;
    // E0 and σ also move both integrals directly, besides acting through the rate.
    g.dE = g.I * (u.UE0 / u.U - uE0M_ / uM_ + byRate * dRateDE0_);
    g.dSigma = g.I * (u.USigma / u.U - uSigmaM_ / uM_ + byRate * dRateDSigma_);
    return g;
}

void TPeakCurve::Currents(const double* T, std::size_t count, double* I) const
{
    for (std::size_t i = 0; i < count; ++i)
        I[i] = Current(T[i]);
}

std::vector<double> TPeakCurve::Currents(const std::vector<double>& T) const
{
    std::vector<double> I(T.size());
    Currents(T.data(), T.size(), I.data());
    return I;
}

void TPeakCurve::CurrentsAndGradients(const double* T, std::size_t count, TCurrentGradient* out) const
{
    for (std::size_t i = 0; i < count; ++i)
        out[i] = CurrentAndGradient(T[i]);
}

std::vector<TCurrentGradient> TPeakCurve::CurrentsAndGradients(const std::vector<double>& T) const
{
    std::vector<TCurrentGradient> out(T.size());
    CurrentsAndGradients(T.data(), T.size(), out.data());
    return out;
}

namespace {

// The natural log of the largest double: any ln ν or ln Nt at or above it would overflow exp.
const double kLnMax = std::log(DBL_MAX);

}  // namespace

double TPeakCurve::FrequencyFactor(double betaKPerMin) const
{
    detail::RequirePositive(betaKPerMin, "昇温速度 β");
    // ν = (ν/β)·β, with β converted to K/s; a NaN also fails the test below and throws.
    const double lnNu = lnRate_ + std::log(core::KPerSFromKPerMin(betaKPerMin));
    if (!(lnNu < kLnMax))
        throw EKineticsRange("頻度因子 ν が倍精度の範囲 (1.8E308 Hz) を超えます");
    return std::exp(lnNu);
}

double TPeakCurve::TrapDensity(const THeating& heating) const
{
    CheckHeating(heating);
    const double lnQSBeta =
        std::log(core::kElementaryCharge) + std::log(heating.S) + std::log(core::KPerSFromKPerMin(heating.BetaKPerMin));
    // For order and release kinetics the constructor's ln(q·S·β·Nt/Im) is used as it stands; the
    // Gaussian factor is built here from the integrals at Tm.
    double lnFactor = lnNtFactor_;
    if (IsGaussian()) {
        // Im = q·S·ν·Nt·exp(logScale − lnNorm)·U at Tm (TrapCurve's current).
        lnFactor = detail::LevelsLnNorm(peak_.E, peak_.Sigma) - logScaleM_ - std::log(uM_) - lnRate_;
    }
    // Im = 0 gives ln Im = −inf and so Nt = 0; the last term converts per m² into per cm².
    const double lnNt = std::log(peak_.Im) + lnFactor - lnQSBeta - std::log(core::kSquareCentimetresPerSquareMetre);
    if (!(lnNt < kLnMax))
        throw EKineticsRange("トラップ密度 Nt が倍精度の範囲 (1.8E308 /cm²) を超えます");
    return std::exp(lnNt);
}

TLogGradient TPeakCurve::FrequencyFactorLogGradient() const
{
    // ln ν differs from ln(ν/β) only by ln β, so the solve's implicit rate derivatives are its
    // gradient.
    TLogGradient g;
    if (release_) {
        g.dTm = release_->peak.rateTm;
        g.dE = release_->peak.rateE;
        if (peak_.Kinetics != TKinetics::FirstOrder)
            ShapeSlot(peak_.Kinetics, g) = release_->peak.rateP;
        return g;
    }
    if (IsGaussian()) {
        g.dTm = dRateDTm_;
        g.dE = dRateDE0_;
        g.dSigma = dRateDSigma_;
        return g;
    }
    const detail::TOrderTrapLogGradient o = detail::OrderTrapLogGradient(OrderPeak(peak_), T0_);
    g.dTm = o.rateTm;
    g.dE = o.rateE;
    g.db = o.rateB;
    return g;
}

TLogGradient TPeakCurve::TrapDensityLogGradient() const
{
    // The gradient of ln Nt by Im is 1/Im, which has no value at 0.
    if (!(peak_.Im > 0))
        throw EKineticsRange("ピーク電流 Im が 0 のトラップ密度は対数の勾配をもちません");
    TLogGradient g;
    g.dIm = 1 / peak_.Im;
    if (release_) {
        const detail::TReleaseTrapLogs logs = detail::ReleaseTrapLogs(release_->peak);
        g.dTm = logs.ntTm;
        g.dE = logs.ntE;
        if (peak_.Kinetics != TKinetics::FirstOrder)
            ShapeSlot(peak_.Kinetics, g) = logs.ntP;
        return g;
    }
    if (!IsGaussian()) {
        const detail::TOrderTrapLogGradient o = detail::OrderTrapLogGradient(OrderPeak(peak_), T0_);
        g.dTm = o.ntTm;
        g.dE = o.ntE;
        g.db = o.ntB;
        return g;
    }
    // ln Nt = ln Im + ln norm − ln ∫exp(φ) dE at Tm − ln(ν/β) + const, the
    // integral moving with ν/β as the peak condition holds it; the norm is
    // σ·√(2π)·Φ(z), z = E0/σ, and ∂ln Φ(z)/∂z = φ(z)/Φ(z) ("hazard").
    const double z = peak_.E / peak_.Sigma;
    // Φ(z) is computed as ½·erfc(−z/√2), which stays accurate where Φ is tiny for very negative z.
    const double hazard = std::exp(-0.5 * z * z) / (detail::kSqrtTwoPi * 0.5 * std::erfc(-z / std::sqrt(2.0)));
    const double byRate = uRateM_ / uM_;
    // ln uM moves with Tm only through the rate, since UT = 0 at the peak, and −ln(ν/β) adds
    // −dRate/dTm.
    g.dTm = -byRate * dRateDTm_ - dRateDTm_;
    g.dE = hazard / peak_.Sigma - (uE0M_ / uM_ + byRate * dRateDE0_) - dRateDE0_;
    g.dSigma = (1 - z * hazard) / peak_.Sigma - (uSigmaM_ / uM_ + byRate * dRateDSigma_) - dRateDSigma_;
    return g;
}

}  // namespace kinetics
