#include "ReleaseCurve.h"

#include <cmath>
#include <utility>

#include "Roots.h"
#include "kinetics/KineticsErrors.h"
#include "kinetics/Units.h"

namespace kinetics::detail {

namespace {

template <class Form>
bool FormUsesRelease(const Form& form)
{
    // OTOR and mixed order always take the release path and Gaussian never does, whatever its law;
    // first and general order take it only under a law that is not constant.
    if (form.Kinetics == TKinetics::Otor || form.Kinetics == TKinetics::MixedOrder)
        return true;
    return form.Kinetics != TKinetics::Gaussian && !IsConstantLaw(form.Law);
}

template <class Form>
TReleaseTrap MakeFrom(const Form& form, double T0)
{
    TReleaseTrap t;
    t.release = MakeRelease(form.Kinetics, form.b, form.R, form.Fill, form.Alpha);
    t.law = MakeLawSpec(form.E, form.Law.A, form.Law.TInfK, T0);
    return t;
}

// s and (ν/β)·φ at a point of the law.
double ScaledIntegral(double lnRate, const TLawPoint& p)
{
    // s = (ν/β)·ψ(T) is formed from logarithms, so neither factor has to be representable on its
    // own.
    return std::exp(lnRate + p.lnPsi);
}

double ScaledRate(double lnRate, const TLawPoint& p)
{
    return std::exp(lnRate + p.lnPhi);
}

}  // namespace

bool UsesRelease(const TTrap& trap)
{
    return FormUsesRelease(trap);
}

bool UsesRelease(const TPeak& peak)
{
    return FormUsesRelease(peak);
}

TReleaseTrap MakeReleaseTrap(const TTrap& trap, double T0)
{
    return MakeFrom(trap, T0);
}

TReleaseTrap MakeReleaseTrap(const TPeak& peak, double T0)
{
    return MakeFrom(peak, T0);
}

double ReleaseLnCurrent(const TReleaseTrap& trap, double lnRate, double T)
{
    const TLawPoint p = LawAt(trap.law, T, false);
    return p.lnPhi + Release(trap.release, ScaledIntegral(lnRate, p), false).G;
}

TSlope ReleaseSlope(const TReleaseTrap& trap, double lnRate, double T)
{
    const TLawPoint p = LawAt(trap.law, T, false);
    const double rate = ScaledRate(lnRate, p);
    const TReleaseValue v = Release(trap.release, ScaledIntegral(lnRate, p), true);
    if (std::isinf(v.G))  // emptied: past any peak
        return TSlope{-INFINITY, -INFINITY};
    // This is d/dT of ln φ + G(s), using ds/dT = (ν/β)·φ and d((ν/β)·φ)/dT = (ν/β)·φ·D: the value
    // is D + G′·rate and the derivative is D′ + G″·rate² + G′·rate·D.
    return TSlope{p.D + v.Gs * rate, p.dD + v.Gss * rate * rate + v.Gs * rate * p.D};
}

namespace {

[[noreturn]] void ThrowNoPeakAt()
{
    throw EKineticsRange("ピーク温度 Tm にピークをもつこの速度論のトラップがありません");
}

}  // namespace

TReleasePeak SolveReleasePeak(const TReleaseTrap& trap, double Tm)
{
    TReleasePeak peak;
    peak.Tm = Tm;
    peak.atPeak = LawAt(trap.law, Tm, true);
    const TLawPoint& at = peak.atPeak;
    // If φ is not rising at Tm, P is nowhere positive, so no rate can place a peak there.
    if (!(at.D > 0))
        ThrowNoPeakAt();
    // P(ln(ν/β)) falls from ∂ln φ/∂T > 0 (slow release) through its root:
    // faster release empties the trap before Tm.
    auto P = [&](double lnRate) {
        const double s = ScaledIntegral(lnRate, at);
        const double rate = ScaledRate(lnRate, at);
        const TReleaseValue v = Release(trap.release, s, true);
        if (std::isinf(v.G))
            return std::pair<double, double>(-1, 0);
        // s and (ν/β)·φ both scale with ν/β, so ∂P/∂ln(ν/β) = rate·(G″·s + G′).
        return std::pair<double, double>(at.D + v.Gs * rate, rate * (v.Gss * s + v.Gs));
    };
    const double start = std::log(at.D) - at.lnPhi;  // first order's, where s_m is negligible
    const TBracket bracket = BracketFallingRoot(P, start);
    if (!bracket.found)
        ThrowNoPeakAt();
    peak.lnRate = bracket.exact ? start
                                : BracketedNewton(P, bracket.lo, bracket.hi, 0.5 * (bracket.lo + bracket.hi),
                                                  [](double r) { return 1e-15 * std::fmax(1.0, std::fabs(r)); });
    peak.sM = ScaledIntegral(peak.lnRate, at);
    peak.rateM = ScaledRate(peak.lnRate, at);
    peak.gM = Release(trap.release, peak.sM, true);
    // d ln(ν/β)/dθ = −(∂P/∂θ)/(∂P/∂ln(ν/β)); s_m moves with Tm by (ν/β)·φ(Tm)
    // and with E by s_m·(∂ψ/∂E)/ψ, (ν/β)·φ(Tm) with both as φ does.
    const TReleaseValue& g = peak.gM;
    const double rate = peak.rateM, s = peak.sM;
    const double PRate = rate * (g.Gss * s + g.Gs);
    const double PTm = at.dD + g.Gss * rate * rate + g.Gs * rate * at.D;
    // ∂D/∂E = 1/kTeff²; s moves by s·∂ln ψ/∂E, and (ν/β)·φ moves by −x/E of itself.
    const double PE =
        1 / (core::kBoltzmannEv * at.Teff * at.Teff) + g.Gss * s * at.psiE * rate - g.Gs * rate * at.x / trap.law.E;
    // Only g depends on the kinetics' parameter p, so ∂P/∂p = (∂G′/∂p)·rate.
    const double PP = g.Gsp * rate;
    peak.rateTm = -PTm / PRate;
    peak.rateE = -PE / PRate;
    peak.rateP = -PP / PRate;
    return peak;
}

TReleaseShape ReleasePeakShape(const TReleaseTrap& trap, const TReleasePeak& peak, double T, bool withGradient)
{
    TReleaseShape r;
    const TLawPoint p = LawAt(trap.law, T, withGradient);
    const double s = ScaledIntegral(peak.lnRate, p);
    const TReleaseValue v = Release(trap.release, s, withGradient);
    r.lnShape = LawLnRatio(trap.law, T, peak.atPeak, peak.Tm) + v.G - peak.gM.G;
    // A shape that underflows is reported as −inf and gets no gradient, so its gradient fields
    // keep their defaults.
    if (!withGradient || !(std::exp(r.lnShape) > 0)) {
        if (!(std::exp(r.lnShape) > 0))
            r.lnShape = -INFINITY;
        return r;
    }
    const TReleaseValue& m = peak.gM;
    // x(Tm) − x(T) is formed as xm·(T − Tm)/Teff(T), which holds because T − T∞ and Tm − T∞ differ
    // by T − Tm. This avoids subtracting two large reduced energies.
    const double xOffset = peak.atPeak.x * ((T - peak.Tm) / p.Teff);  // x(Tm) − x(T)
    // −D(Tm) comes from ln φ(Tm); s(T) moves with Tm only through the rate, while s_m also moves
    // through its upper limit.
    r.dTm = -peak.atPeak.D + v.Gs * s * peak.rateTm - m.Gs * (peak.sM * peak.rateTm + peak.rateM);
    r.dE = xOffset / trap.law.E + v.Gs * s * (peak.rateE + p.psiE) - m.Gs * peak.sM * (peak.rateE + peak.atPeak.psiE);
    // p moves both G values directly and both s values through the rate.
    r.dP = (v.Gs * s - m.Gs * peak.sM) * peak.rateP + v.Gp - m.Gp;
    return r;
}

TReleaseTrapLogs ReleaseTrapLogs(const TReleasePeak& peak)
{
    // Im = q·S·β·Nt·(ν/β)·φ(Tm)·g(s_m).
    const TReleaseValue& m = peak.gM;
    const TLawPoint& at = peak.atPeak;
    TReleaseTrapLogs logs;
    logs.lnQSBetaNtOverIm = -peak.lnRate - at.lnPhi - m.G;
    // Each of the three terms at Tm moves with Tm: the rate, ln φ(Tm) and ln g(s_m), the last
    // through s_m.
    logs.ntTm = -peak.rateTm - at.D - m.Gs * (peak.sM * peak.rateTm + peak.rateM);
    // −∂ln φ(Tm)/∂E = x(Tm)/E = 1/k(Tm − T∞).
    logs.ntE = -peak.rateE + 1 / (core::kBoltzmannEv * at.Teff) - m.Gs * peak.sM * (peak.rateE + at.psiE);
    logs.ntP = -peak.rateP - m.Gs * peak.sM * peak.rateP - m.Gp;
    return logs;
}

}  // namespace kinetics::detail
