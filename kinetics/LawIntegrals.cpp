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
    p.lnPhi = -p.x;
    p.D = p.x / p.Teff;
    p.dD = -2 * p.D / p.Teff;
    if (!(T > law.T0) || std::isinf(p.x))
        return p;
    // The gap in u from T back to T0, from T − T0 (exact) rather than from
    // two rounded u.
    const double gap = p.x * ((T - law.T0) / (law.T0 - law.TInf));
    if (withE) {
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
    return atTm.x * ((T - Tm) / (T - law.TInf));
}

}  // namespace kinetics::detail
