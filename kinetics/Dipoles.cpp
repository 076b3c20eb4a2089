#include "kinetics/Dipoles.h"

#include <cmath>

#include <boost/math/quadrature/gauss_kronrod.hpp>

#include "Checks.h"
#include "kinetics/FrequencyLaw.h"
#include "kinetics/KineticsErrors.h"
#include "kinetics/Units.h"

namespace kinetics {

namespace {

void CheckDipoles(const TDipoles& d)
{
    detail::RequirePositive(d.E, d.Relaxation == TRelaxation::Eyring ? "活性化エンタルピー ΔH" : "活性化エネルギー E");
    detail::RequireNonNegative(d.P0CPerM2, "分極 P0");
    if (d.Relaxation == TRelaxation::Eyring)
        detail::RequireFinite(d.DeltaSOverK, "活性化エントロピー ΔS/k");
    else
        detail::RequirePositive(d.Tau0S, "緩和時間の前因子 τ0");
    if (d.Relaxation == TRelaxation::Vft)
        detail::RequireNonNegative(d.TInfK, "VFT の温度 T∞");
    detail::RequireNonNegative(d.SigmaEv, "エネルギー分布の幅 σ");
    if (d.SigmaEv > 0 && d.Relaxation != TRelaxation::Arrhenius)
        throw EKineticsInput("緩和エネルギーの分布 (σ) はアレニウス型の緩和だけがとります");
}

// The trap's ν (Hz; at 300 K for Eyring) and law.
TTrap BareTrap(const TDipoles& d)
{
    TTrap trap;
    trap.Kinetics = d.SigmaEv > 0 ? TKinetics::Gaussian : TKinetics::FirstOrder;
    trap.E = d.E;
    trap.Sigma = d.SigmaEv;
    switch (d.Relaxation) {
    case TRelaxation::Eyring:
        trap.Nu = EyringNu300(d.DeltaSOverK);
        trap.Law.A = 1;
        break;
    case TRelaxation::Vft:
        trap.Nu = 1 / d.Tau0S;
        trap.Law.TInfK = d.TInfK;
        break;
    case TRelaxation::Arrhenius:
        trap.Nu = 1 / d.Tau0S;
        break;
    }
    return trap;
}

// ln τ(T) of one level E of the relaxation.
double LnRelaxationTime(const TDipoles& d, double E, double T)
{
    const TTrap trap = BareTrap(d);
    const double lnScale = trap.Law.A * std::log(T / 300);
    return -std::log(trap.Nu) - lnScale + E / (core::kBoltzmannEv * (T - trap.Law.TInfK));
}

}  // namespace

double RelaxationTimeS(const TDipoles& dipoles, double T)
{
    CheckDipoles(dipoles);
    detail::RequirePositive(T, "温度 T");
    if (dipoles.Relaxation == TRelaxation::Vft)
        detail::RequireAboveVogel(TFrequencyLaw{0, dipoles.TInfK}, T);
    return std::exp(LnRelaxationTime(dipoles, dipoles.E, T));
}

TPolarisation PolarisationOf(const TDipoles& dipoles, const TPoling& poling)
{
    CheckDipoles(dipoles);
    detail::RequirePositive(poling.TpK, "分極温度 Tp");
    detail::RequireNonNegative(poling.TpS, "分極時間 tp");
    detail::RequireFinite(poling.EpVPerM, "分極電界 Ep");
    detail::RequireNonNegative(poling.DensityPerM3, "双極子密度 N");
    detail::RequireNonNegative(poling.MomentDebye, "双極子モーメント μ");
    if (dipoles.Relaxation == TRelaxation::Vft)
        detail::RequireAboveVogel(TFrequencyLaw{0, dipoles.TInfK}, poling.TpK);
    const double moment = poling.MomentDebye * kDebyeCm;
    TPolarisation p;
    p.EquilibriumCPerM2 = poling.DensityPerM3 * moment * moment * poling.EpVPerM / (3 * core::kBoltzmann * poling.TpK);
    // 1 − e^(−tp/τ(Tp)), averaged over the distribution where there is one:
    // the normal density on E > 0 out to ±10σ by adaptive Gauss–Kronrod, the
    // fraction's step (where tp = τ(Tp)) a few kTp wide.
    auto fraction = [&](double E) {
        return -std::expm1(-poling.TpS * std::exp(-LnRelaxationTime(dipoles, E, poling.TpK)));
    };
    double frozen = fraction(dipoles.E);
    if (dipoles.SigmaEv > 0) {
        const double sigma = dipoles.SigmaEv;
        auto density = [&](double E) { return std::exp(-0.5 * ((E - dipoles.E) / sigma) * ((E - dipoles.E) / sigma)); };
        using TQuadrature = boost::math::quadrature::gauss_kronrod<double, 31>;
        const double lo = std::fmax(0.0, dipoles.E - 10 * sigma), hi = dipoles.E + 10 * sigma;
        const double weights = TQuadrature::integrate(density, lo, hi, 20, 1e-14);
        frozen =
            TQuadrature::integrate([&](double E) { return density(E) * fraction(E); }, lo, hi, 20, 1e-14) / weights;
    }
    p.FrozenCPerM2 = p.EquilibriumCPerM2 * frozen;
    return p;
}

TTrap TrapOfDipoles(const TDipoles& dipoles)
{
    CheckDipoles(dipoles);
    TTrap trap = BareTrap(dipoles);
    // I = S·P/τ = q·S·Nt·ν·…: Nt = P0/q, in 1/cm².
    trap.Nt = dipoles.P0CPerM2 / core::kElementaryCharge / core::kSquareCentimetresPerSquareMetre;
    CheckTrap(trap);
    return trap;
}

TDipoles DipolesOfTrap(const TTrap& trap)
{
    CheckTrap(trap);
    if (trap.Kinetics != TKinetics::FirstOrder && trap.Kinetics != TKinetics::Gaussian)
        throw EKineticsInput("双極子の緩和は 1 次の速度論 (またはそのエネルギー分布) だけで表せます");
    TDipoles d;
    d.E = trap.E;
    d.SigmaEv = trap.Kinetics == TKinetics::Gaussian ? trap.Sigma : 0;
    d.P0CPerM2 = trap.Nt * core::kSquareCentimetresPerSquareMetre * core::kElementaryCharge;
    if (trap.Law.TInfK > 0) {
        d.Relaxation = TRelaxation::Vft;
        d.TInfK = trap.Law.TInfK;
        d.Tau0S = 1 / trap.Nu;
    } else if (trap.Law.A == 1) {
        d.Relaxation = TRelaxation::Eyring;
        d.DeltaSOverK = ActivatedStateOf(trap.E, trap.Nu).DeltaSOverK;
    } else if (trap.Law.A == 0) {
        d.Tau0S = 1 / trap.Nu;
    } else {
        throw EKineticsInput("双極子の緩和時間はアレニウス・アイリング (a = 1)・VFT のいずれかで表します");
    }
    return d;
}

}  // namespace kinetics
