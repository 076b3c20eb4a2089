#include "kinetics/TrapCurve.h"

#include <cmath>

#include "Checks.h"
#include "ExpIntegrals.h"
#include "GaussianKinetics.h"
#include "OrderKinetics.h"
#include "ReleaseCurve.h"
#include "kinetics/Units.h"

namespace kinetics {

namespace {

bool IsGaussian(const TTrap& trap)
{
    return trap.Kinetics == TKinetics::Gaussian && trap.Sigma > 0;
}

}  // namespace

TTrapCurve::TTrapCurve(const TTrap& trap, const THeating& heating)
    : trap_(trap)
    , heating_(heating)
{
    CheckTrap(trap);
    CheckHeating(heating);
    detail::RequireAboveVogel(trap.Law, heating.T0);
    lnH_ = std::log(core::kElementaryCharge) + std::log(heating.S) + std::log(trap.Nu) +
        std::log(core::PerM2FromPerCm2(trap.Nt));
    lnRate_ = std::log(trap.Nu) - std::log(core::KPerSFromKPerMin(heating.BetaKPerMin));
    if (IsGaussian(trap))
        lnNorm_ = detail::LevelsLnNorm(trap.E, trap.Sigma);
    if (detail::UsesRelease(trap))
        release_ = std::make_shared<const detail::TReleaseTrap>(detail::MakeReleaseTrap(trap, heating.T0));
}

double TTrapCurve::Current(double T) const
{
    detail::CheckTemperature(T);
    if (T < heating_.T0 || trap_.Nt == 0)
        return 0;
    if (release_)
        return std::exp(lnH_ + detail::ReleaseLnCurrent(*release_, lnRate_, T));
    if (IsGaussian(trap_)) {
        const detail::TLevels levels{trap_.E, trap_.Sigma, lnRate_, heating_.T0};
        const detail::TLevelIntegrals u = detail::IntegrateLevels(levels, T, 0);
        if (!(u.U > 0))
            return 0;
        return std::exp(lnH_ - lnNorm_ + u.logScale + std::log(u.U));
    }
    // A = (ν/β)·F(T0, T) = (ν/β)·(E/k)·e^(−x)·K2(x, x0), formed in logarithms
    // so that no factor can overflow.
    const double x = detail::Reduced(trap_.E, T);
    double A = 0;
    if (T > heating_.T0) {
        const double k2 = detail::ScaledKernel2(x, x * ((T - heating_.T0) / heating_.T0));
        A = std::exp(lnRate_ + std::log(trap_.E) - std::log(core::kBoltzmannEv) - x + std::log(k2));
    }
    const double exponent = trap_.Kinetics == TKinetics::GeneralOrder ? detail::OrderExponent(A, trap_.b) : A;
    return std::exp(lnH_ - x - exponent);
}

void TTrapCurve::Currents(const double* T, std::size_t count, double* I) const
{
    for (std::size_t i = 0; i < count; ++i)
        I[i] = Current(T[i]);
}

std::vector<double> TTrapCurve::Currents(const std::vector<double>& T) const
{
    std::vector<double> I(T.size());
    Currents(T.data(), T.size(), I.data());
    return I;
}

}  // namespace kinetics
