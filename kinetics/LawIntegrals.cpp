/*
 * Evaluates one trap's frequency law at a temperature: ln φ, its first two T-derivatives, and ln ψ
 * with optionally its E-derivative. It also gives the log ratio of φ to its value at a peak
 * temperature. MakeLawSpec precomputes ln(E/k) once for the a = 0 path.
 */
#include "LawIntegrals.h"

#include <cmath>

#include "ExpIntegrals.h"
#include "kinetics/Units.h"

namespace kinetics::detail {

TLawSpec MakeLawSpec(double E, double a, double TInf, double T0)
{
    return TLawSpec{E, a, TInf, T0, std::log(E / core::kBoltzmannEv)};
}

TLawPoint LawAt(const TLawSpec& law, double T, bool withE)
{
    TLawPoint p;
    p.Teff = T - law.TInf;
    p.x = Reduced(law.E, p.Teff);
    const double lnScale = law.a == 0 ? 0 : law.a * std::log(T / kLawReferenceK);
    p.lnPhi = lnScale - p.x;
    p.D = law.a / T + p.x / p.Teff;
    p.dD = -law.a / (T * T) - 2 * p.x / (p.Teff * p.Teff);
    // At or below T0, or where x overflowed to +inf, lnPsi stays −inf and psiE stays 0.
    if (!(T > law.T0) || std::isinf(p.x))
        return p;
    // The gap in u from T back to T0, from T − T0 (exact) rather than from
    // two rounded u.
    const double gap = p.x * ((T - law.T0) / (law.T0 - law.TInf));
    if (law.a != 0) {
        // ψ = (T/300 K)^a·(kT²/E)·e^(−x)·H_(2+a), (∂ψ/∂E)/ψ = −x·H_(1+a)/(E·H_(2+a)).
        const TKernels k = ScaledPowerKernels(law.a, p.x, gap);
        p.lnPsi = lnScale + std::log(core::kBoltzmannEv * T * T / law.E) - p.x + std::log(k.k2);
        if (withE)
            p.psiE = -p.x * k.k1 / (law.E * k.k2);
        return p;
    }
    if (withE) {
        // With a = 0, H_2 = x²·K_2, and (kTeff²/E)·x² reduces to E/k, hence lnEOverK.
        const TKernels k = ScaledKernels(p.x, gap);
        p.lnPsi = law.lnEOverK - p.x + std::log(k.k2);
        p.psiE = -k.k1 / (law.E * k.k2);
    } else {
        p.lnPsi = law.lnEOverK - p.x + std::log(ScaledKernel2(p.x, gap));
    }
    return p;
}

double LawLnRatio(const TLawSpec& law, double T, const TLawPoint& atTm, double Tm)
{
    // x(Tm) − x(T) = x(Tm)·(T − Tm)/(T − T∞). The power factor adds a·ln(T/Tm), taken through
    // log1p.
    const double arrhenius = atTm.x * ((T - Tm) / (T - law.TInf));
    return law.a == 0 ? arrhenius : arrhenius + law.a * std::log1p((T - Tm) / Tm);
}

}  // namespace kinetics::detail
