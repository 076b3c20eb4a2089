// The frequency laws against the rate equations they define, at their joins
// with the constant ν, with their invalid inputs, and read as a
// semiconductor's capture cross-section or Eyring's activation entropy.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "KineticsQuadrature.h"
#include "kinetics/Dipoles.h"
#include "kinetics/FrequencyLaw.h"
#include "kinetics/KineticsErrors.h"
#include "kinetics/PeakCurve.h"
#include "kinetics/Trap.h"
#include "kinetics/TrapCurve.h"
#include "kinetics/Units.h"

namespace {

using namespace kinetics;
using kinetics_test::IntegrateOverT;

const THeating kHeating{200, 2, 1e-6};

TTrap TrapUnder(TKinetics kinetics, TFrequencyLaw law, double nu = 1e8)
{
    TTrap trap{kinetics, 0.8, nu, 1e13, 1.5};
    trap.R = 0.3;
    trap.Alpha = 0.6;
    trap.Law = law;
    return trap;
}

// −dn/dt (1/(cm²·s)) of the trap's rate equation under its law, written from
// the physics and not from the library's release functions.
double ReleaseRate(const TTrap& trap, double n, double T)
{
    const double escape =
        trap.Nu * std::pow(T / 300, trap.Law.A) * std::exp(-trap.E / (core::kBoltzmannEv * (T - trap.Law.TInfK)));
    switch (trap.Kinetics) {
    case TKinetics::GeneralOrder:
        return escape * trap.Nt * std::pow(n / trap.Nt, trap.b);
    case TKinetics::Otor: {
        const double N = trap.Nt / trap.Fill;
        return escape * n * n / (n + trap.R * (N - n));
    }
    case TKinetics::MixedOrder: {
        const double c = trap.Nt * (1 - trap.Alpha) / trap.Alpha;
        return escape * n * (n + c) / (trap.Nt + c);
    }
    default:
        return escape * n;
    }
}

// n(T) = (1/(q·S·β))∫[T,∞) I dT by quadrature, and I(T) = q·S·(−dn/dt) of
// that n: the current of every kinetics under every law solves its own rate
// equation, which also holds the law's integral to its integrand.
TEST(FrequencyLaws, CurrentsSolveTheirRateEquations)
{
    const std::vector<TFrequencyLaw> laws = {{2, 0}, {1, 0}, {-1.5, 0}, {6, 0}, {0, 60}, {0, 150}};
    const std::vector<TKinetics> kinds = {TKinetics::FirstOrder, TKinetics::GeneralOrder, TKinetics::Otor,
                                          TKinetics::MixedOrder};
    const double qS = core::kElementaryCharge * kHeating.S * core::kSquareCentimetresPerSquareMetre;
    const double betaPerS = kHeating.BetaKPerMin / core::kSecondsPerMinute;
    for (const TFrequencyLaw& law : laws) {
        for (const TKinetics kind : kinds) {
            // ν chosen so that every curve peaks within the heating.
            const TTrap trap = TrapUnder(kind, law, law.TInfK > 0 ? 1e9 : 1e8 / std::pow(1.2, law.A));
            SCOPED_TRACE(::testing::Message()
                         << "kinetics " << static_cast<int>(kind) << " a " << law.A << " TInf " << law.TInfK);
            const TTrapCurve curve(trap, kHeating);
            const TPeak peak = PeakOf(trap, kHeating);
            EXPECT_EQ(peak.Law.A, law.A);
            auto I = [&](double T) { return curve.Current(T); };
            for (const double offset : {-30.0, -8.0, 0.0, 10.0, 40.0}) {
                const double T = peak.Tm + offset;
                const double n = IntegrateOverT(I, T, 1e8) / betaPerS / qS;
                const double want = qS * ReleaseRate(trap, n, T);
                EXPECT_NEAR(curve.Current(T) / want, 1, 1e-9) << "T " << T << ", n/Nt " << n / trap.Nt;
            }
            // All of it is released: the whole curve's charge is q·S·Nt.
            EXPECT_NEAR(IntegrateOverT(I, kHeating.T0, 1e8) / betaPerS / qS / trap.Nt, 1, 1e-9);
        }
    }
}

// The power law and VFT change form at a = 0 and T∞ = 0 (the closed forms
// of a constant ν take over): both sides of the join are one function.
TEST(FrequencyLaws, OneFunctionThroughTheConstantLaw)
{
    for (const TKinetics kind : {TKinetics::FirstOrder, TKinetics::GeneralOrder, TKinetics::Otor}) {
        const TTrap constant = TrapUnder(kind, {0, 0});
        const TPeak constantPeak = PeakOf(constant, kHeating);
        for (const TFrequencyLaw& law : std::vector<TFrequencyLaw>{{1e-9, 0}, {-1e-9, 0}, {0, 1e-9}}) {
            SCOPED_TRACE(::testing::Message()
                         << "kinetics " << static_cast<int>(kind) << " a " << law.A << " TInf " << law.TInfK);
            const TTrapCurve near(TrapUnder(kind, law), kHeating);
            const TTrapCurve at(constant, kHeating);
            TPeak nearPeak = constantPeak;
            nearPeak.Law = law;
            const TPeakCurve nearByPeak(nearPeak, kHeating.T0);
            const TPeakCurve atByPeak(constantPeak, kHeating.T0);
            for (double T = kHeating.T0 + 1e-3; T < constantPeak.Tm + 60; T += 7.3) {
                EXPECT_NEAR(near.Current(T) / at.Current(T), 1, 1e-7) << "T " << T;
                EXPECT_NEAR(nearByPeak.Current(T) / atByPeak.Current(T), 1, 1e-7) << "peak form, T " << T;
                const TCurrentGradient g = nearByPeak.CurrentAndGradient(T), h = atByPeak.CurrentAndGradient(T);
                EXPECT_NEAR(g.dTm, h.dTm, 1e-6 * std::fabs(h.I) * 0.1) << "T " << T;
                EXPECT_NEAR(g.dE, h.dE, 1e-6 * std::fabs(h.I) * 40) << "T " << T;
            }
        }
    }
}

std::string MessageOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const EKineticsInput& e) {
        return e.what();
    } catch (const std::exception& e) {
        return std::string("wrong exception: ") + e.what();
    }
    return "no exception";
}

TEST(FrequencyLaws, InvalidLawsGetTheUsersMessage)
{
    struct TCase {
        TKinetics kinetics;
        TFrequencyLaw law;
        double T0;
        std::string message;
    };
    const double nan = std::nan("");
    const std::vector<TCase> cases = {
        {TKinetics::FirstOrder, {nan, 0}, 200, "頻度因子の冪指数 a に有限の数を指定してください (指定値 NaN)"},
        {TKinetics::FirstOrder, {10.5, 0}, 200, "頻度因子の冪指数 a は -10 以上 10 以下にしてください (指定値 10.5)"},
        {TKinetics::Otor, {-11, 0}, 200, "頻度因子の冪指数 a は -10 以上 10 以下にしてください (指定値 -11)"},
        {TKinetics::FirstOrder, {0, -5}, 200, "VFT の温度 T∞ は 0 以上にしてください (指定値 -5)"},
        {TKinetics::FirstOrder, {0, INFINITY}, 200, "VFT の温度 T∞ に有限の数を指定してください (指定値 ∞)"},
        {TKinetics::MixedOrder, {2, 50}, 200, "頻度因子の冪乗則 (a) と VFT (T∞) は同時に指定できません"},
        {TKinetics::Gaussian,
         {2, 0},
         200,
         "エネルギー分布 (σ) の準位は一定の頻度因子だけをとります (冪乗則・VFT は指定できません)"},
        {TKinetics::FirstOrder,
         {0, 200},
         200,
         "昇温開始温度 T0 は VFT の温度 T∞ より高くしてください (T0 200 K, T∞ 200 K)"},
    };
    for (const TCase& c : cases) {
        TTrap trap = TrapUnder(c.kinetics, c.law);
        trap.Sigma = 0.05;
        const THeating heating{c.T0, 2, 1e-6};
        EXPECT_EQ(MessageOf([&] { TTrapCurve(trap, heating); }), c.message);
        EXPECT_EQ(MessageOf([&] { PeakOf(trap, heating); }), c.message);
        TPeak peak{c.kinetics, 1e-11, 300, 0.8, 1.5};
        peak.Sigma = 0.05;
        peak.Law = c.law;
        EXPECT_EQ(MessageOf([&] { TPeakCurve(peak, c.T0); }), c.message) << "peak form";
        EXPECT_EQ(MessageOf([&] { TrapOf(peak, heating); }), c.message) << "peak form";
    }
}

// The textbook constant of deep-level spectroscopy: v_th·Nc = γ·T² with
// γ = 2√3·(2π)^(3/2)·k²·m*/h³ = 3.25e21·(m*/m0) cm⁻²s⁻¹K⁻², as quoted to
// three digits (the window's k = 1.381e-23 J/K adds 0.05 %), and Eyring's
// k·300 K/h = 6.2526e12 Hz.
TEST(FrequencyLaws, CrossSectionAndActivatedState)
{
    for (const double massRatio : {0.067, 0.26, 1.08}) {
        const double sigma = 3e-15;
        const double nu = EmissionNu300(sigma, massRatio);
        EXPECT_NEAR(nu / (3.25e21 * massRatio * 300 * 300 * sigma), 1, 3e-3) << massRatio;
        EXPECT_NEAR(CaptureCrossSectionCm2(nu, massRatio) / sigma, 1, 1e-15);
    }
    const TActivatedState s = ActivatedStateOf(0.9, 6.2526e12 * std::exp(12.5));
    EXPECT_EQ(s.DeltaHEv, 0.9);
    EXPECT_NEAR(s.DeltaSOverK, 12.5, 1e-4);
    EXPECT_NEAR(s.DeltaSEvPerK, s.DeltaSOverK * 1.381e-23 / 1.602e-19, 1e-15);
    EXPECT_NEAR(EyringNu300(s.DeltaSOverK) / (6.2526e12 * std::exp(12.5)), 1, 1e-14);
    EXPECT_EQ(MessageOf([] { CaptureCrossSectionCm2(1e8, 0); }), "有効質量比 m*/m0 は 0 より大きくしてください");
    EXPECT_EQ(MessageOf([] { ActivatedStateOf(0.9, -1); }), "頻度因子 ν は 0 より大きくしてください");
}

// A distribution of relaxation energies polarises each level by its own
// τ(Tp): the mean over the normal density on E > 0, against brute force;
// its limits; and what a relaxation cannot be.
TEST(FrequencyLaws, DistributedDipolesAndTheirLimits)
{
    TDipoles d;
    d.E = 0.9;
    d.Tau0S = 1e-13;
    d.P0CPerM2 = 1e-6;
    const TPoling poling{300, 600, 1e7, 1e26, 2};
    const double single = PolarisationOf(d, poling).FrozenCPerM2;
    for (const double sigma : {0.01, 0.05, 0.2, 0.6}) {
        d.SigmaEv = sigma;
        const double moment = 2 * kDebyeCm;
        const double equilibrium = 1e26 * moment * moment * 1e7 / (3 * core::kBoltzmann * 300);
        auto density = [&](double E) { return std::exp(-0.5 * std::pow((E - d.E) / sigma, 2)); };
        auto frozen = [&](double E) {
            const double tau = d.Tau0S * std::exp(E / (core::kBoltzmannEv * 300));
            return density(E) * -std::expm1(-600 / tau);
        };
        // Brute force: the midpoint rule on 400000 levels from 0 to E0 + 12σ.
        const double top = d.E + 12 * sigma;
        const int levels = 400000;
        double weighted = 0, weights = 0;
        for (int i = 0; i < levels; ++i) {
            const double E = (i + 0.5) * top / levels;
            weighted += frozen(E);
            weights += density(E);
        }
        const double want = weighted / weights * equilibrium;
        EXPECT_NEAR(PolarisationOf(d, poling).FrozenCPerM2 / want, 1, 1e-9) << "sigma " << sigma;
        const TTrap trap = TrapOfDipoles(d);
        EXPECT_EQ(trap.Kinetics, TKinetics::Gaussian);
        EXPECT_EQ(trap.Sigma, sigma);
    }
    d.SigmaEv = 1e-7;
    EXPECT_NEAR(PolarisationOf(d, poling).FrozenCPerM2 / single, 1, 1e-6);
    // Poled for ever, every dipole is aligned.
    d.SigmaEv = 0;
    const TPolarisation full = PolarisationOf(d, TPoling{300, 1e30, 1e7, 1e26, 2});
    EXPECT_EQ(full.FrozenCPerM2, full.EquilibriumCPerM2);

    TDipoles eyring = d;
    eyring.Relaxation = TRelaxation::Eyring;
    eyring.SigmaEv = 0.05;
    EXPECT_EQ(MessageOf([&] { TrapOfDipoles(eyring); }), "緩和エネルギーの分布 (σ) はアレニウス型の緩和だけがとります");
    EXPECT_EQ(MessageOf([&] {
                  DipolesOfTrap(TTrap{TKinetics::Otor, 0.8, 1e8, 1e13});
              }),
              "双極子の緩和は 1 次の速度論 (またはそのエネルギー分布) だけで表せます");
    TTrap powered{TKinetics::FirstOrder, 0.8, 1e8, 1e13};
    powered.Law.A = 2;
    EXPECT_EQ(MessageOf([&] { DipolesOfTrap(powered); }),
              "双極子の緩和時間はアレニウス・アイリング (a = 1)・VFT のいずれかで表します");
    TDipoles vft = d;
    vft.Relaxation = TRelaxation::Vft;
    vft.TInfK = 320;
    EXPECT_EQ(MessageOf([&] { PolarisationOf(vft, poling); }),
              "昇温開始温度 T0 は VFT の温度 T∞ より高くしてください (T0 300 K, T∞ 320 K)");
}

}  // namespace
