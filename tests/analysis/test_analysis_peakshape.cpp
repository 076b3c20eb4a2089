// Chen's peak-shape energies and the order from the symmetry factor, on
// exact peaks whose E and b are known.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ExactCurves.h"
#include "analysis/PeakShape.h"
#include "core/PhysicalConstants.h"
#include "kinetics/TrapCurve.h"

using namespace analysis;

namespace {

using exact::Real;

TPeak OnlyPeak(const exact::TTrap& trap, Real from, Real to, Real step)
{
    const exact::TSamples s = exact::Sample(trap, from, to, step);
    const TPeakSearch search = FindPeaks(PrepareCurve(s.T, s.I));
    EXPECT_EQ(search.peaks.size(), 1u);
    return search.peaks.at(0);
}

// The first-order formulas are approximations whose error depends on E/kTm;
// make_chen_reference.py computes it with mpmath from the exact peak. The
// library, measuring T1 and T2 from a 0.1 K grid, must land on those errors,
// and they are the known ones: about 6 % at E/kTm = 10, about 2 % from 20 on.
TEST(PeakShape, FirstOrderFormulasCarryTheirKnownError)
{
    struct Reference {
        double u, tau, delta, omega, muG;
    } table[] = {
        {10, -0.060777238, 0.0079308105, -0.039401842, 0.44596465},
        {20, -0.011792225, -0.00064050514, -0.0014884541, 0.42572795},
        {30, 0.0037390208, -0.0035288035, 0.0098173077, 0.4184004},
        {60, 0.018818336, -0.0064288975, 0.020365892, 0.41073999},
    };
    for (const Reference& r : table) {
        SCOPED_TRACE("E/kTm " + std::to_string(r.u));
        const Real Tm = 380.5L;
        const exact::TTrap trap = exact::FirstOrderPeakingAt(Tm, r.u);
        const TPeak peak = OnlyPeak(trap, std::ceil(trap.T0), Tm + 25 * Tm / r.u, 0.1L);
        const TPeakShape shape = PeakShapeEnergies(peak);
        const double E = static_cast<double>(trap.E);
        ASSERT_TRUE(shape.firstOrder.tau && shape.firstOrder.delta && shape.firstOrder.omega);
        EXPECT_NEAR(*shape.firstOrder.tau / E - 1, r.tau, 1e-6);
        EXPECT_NEAR(*shape.firstOrder.delta / E - 1, r.delta, 1e-6);
        EXPECT_NEAR(*shape.firstOrder.omega / E - 1, r.omega, 1e-6);
        EXPECT_NEAR(*peak.MuG(), r.muG, 1e-7);
        const double known = r.u == 10 ? 0.065 : 0.021;
        EXPECT_LT(std::fabs(*shape.firstOrder.tau / E - 1), known);
        EXPECT_LT(std::fabs(*shape.firstOrder.delta / E - 1), known);
        EXPECT_LT(std::fabs(*shape.firstOrder.omega / E - 1), known);
        EXPECT_EQ(shape.reason, "");
    }
}

// The order from μg and E/kTm: exact general-order peaks of b = 1 to 2.5.
// Second-order peaks also get second-order energies within Chen's few per
// cent, and the general-order ones (μg-dependent constants) within 5 %.
TEST(PeakShape, OrderFromTheSymmetryFactor)
{
    struct Case {
        double b, E, s;
    } cases[] = {{1.0, 1.0, 1e11}, {1.0, 0.6, 1e7}, {1.3, 1.2, 1e13}, {1.5, 0.9, 1e10},
                 {2.0, 1.1, 1e12}, {2.0, 0.5, 1e6}, {2.5, 1.4, 1e15}};
    for (const Case& c : cases) {
        SCOPED_TRACE("b " + std::to_string(c.b) + ", E " + std::to_string(c.E));
        exact::TTrap trap;
        trap.E = c.E;
        trap.nu = c.s;
        trap.b = c.b;
        trap.beta = 0.5;
        trap.T0 = 150;
        const Real Tm = exact::PeakTemperature(trap, 160, 900);
        const Real u = trap.E / (exact::kEv * Tm);
        const TPeak peak = OnlyPeak(trap, 150, Tm + 40 * Tm / u, 0.25L);
        EXPECT_NEAR(peak.Tm, static_cast<double>(Tm), 1e-6);
        const TPeakShape shape = PeakShapeEnergies(peak);
        ASSERT_TRUE(shape.order) << shape.reason;
        EXPECT_NEAR(*shape.order, c.b, 0.03);
        ASSERT_TRUE(shape.generalOrder.omega);
        EXPECT_NEAR(*shape.generalOrder.omega / c.E, 1.0, 0.05);
        if (c.b == 2.0) {
            EXPECT_NEAR(*shape.secondOrder.tau / c.E, 1.0, 0.04);
            EXPECT_NEAR(*shape.secondOrder.delta / c.E, 1.0, 0.04);
            EXPECT_NEAR(*shape.secondOrder.omega / c.E, 1.0, 0.04);
        }
    }
}

// Chen's general-order constants depend on μg; make_chen_general_reference.py
// computes, with mpmath, what they give on the exact general-order peak. The
// library, measuring the peak of the kinetics' own curve on a 0.1 K grid, must
// land on those values for E_τ, E_δ and E_ω alike, and they are within
// Chen's few per cent of the trap's E.
TEST(PeakShape, GeneralOrderConstantsOnGeneralOrderPeaks)
{
    struct Reference {
        double b, E, nu, betaKPerMin, T0, Tm, tau, delta, omega, muG;
    } table[] = {
        {1.5, 1.0, 1.0e+12, 60, 250.0, 384.0693804, 0.003877017856, 0.02080721495, 0.01863477001, 0.4773374441},
        {1.5, 0.6, 1.0e+10, 6, 120.0, 252.4100689, 0.00362876277, 0.03052433602, 0.02291275279, 0.478891944},
        {2.0, 1.2, 1.0e+13, 60, 250.0, 427.4873184, -0.002319578436, -0.02174432674, -0.007523546026, 0.5169528511},
        {2.0, 0.5, 1.0e+6, 12, 150.0, 315.9078836, -0.006308622982, 0.04471486492, 0.02351156922, 0.5283252669},
    };
    for (const Reference& r : table) {
        SCOPED_TRACE("b " + std::to_string(r.b) + ", E " + std::to_string(r.E));
        kinetics::TTrap trap;
        trap.Kinetics = kinetics::TKinetics::GeneralOrder;
        trap.E = r.E;
        trap.Nu = r.nu;
        trap.Nt = 1e13;
        trap.b = r.b;
        const kinetics::TTrapCurve curve(trap, {r.T0, r.betaKPerMin, 1e-6});
        const double width = core::kBoltzmannEv * r.Tm * r.Tm / r.E;
        std::vector<double> T;
        for (double t = r.T0; t < r.Tm + 40 * width; t += 0.1)
            T.push_back(t);
        const TPeakSearch search = FindPeaks(PrepareCurve(T, curve.Currents(T)));
        ASSERT_EQ(search.peaks.size(), 1u);
        const TPeak& peak = search.peaks[0];
        EXPECT_NEAR(peak.Tm, r.Tm, 1e-6);
        EXPECT_NEAR(*peak.MuG(), r.muG, 1e-6);
        const TPeakShape shape = PeakShapeEnergies(peak);
        ASSERT_TRUE(shape.generalOrder.tau && shape.generalOrder.delta && shape.generalOrder.omega) << shape.reason;
        EXPECT_NEAR(*shape.generalOrder.tau / r.E - 1, r.tau, 1e-5);
        EXPECT_NEAR(*shape.generalOrder.delta / r.E - 1, r.delta, 1e-5);
        EXPECT_NEAR(*shape.generalOrder.omega / r.E - 1, r.omega, 1e-5);
        for (double error : {r.tau, r.delta, r.omega})
            EXPECT_LT(std::fabs(error), 0.05);
        ASSERT_TRUE(shape.order);
        EXPECT_NEAR(*shape.order, r.b, 0.03);
    }
}

// The constants themselves, as Chen published them, on a peak made up to
// show each: at μg = 0.42 the first-order ones, elsewhere shifted by
// 3.0, 4.2, 7.3 and 10.2 per unit of μg − 0.42.
TEST(PeakShape, ChenConstantsForTheSymmetryFactor)
{
    struct Case {
        double muG, cTau, bTau, cDelta, cOmega;
    } cases[] = {
        {0.42, 1.51, 1.58, 0.976, 2.52},
        {0.36, 1.51 - 0.18, 1.58 - 0.252, 0.976 - 0.438, 2.52 - 0.612},
        {0.52, 1.51 + 0.3, 1.58 + 0.42, 0.976 + 0.73, 2.52 + 1.02},
    };
    const double Tm = 400, kTm = core::kBoltzmannEv * Tm, tau = 17, delta = 13, omega = 30;
    for (const Case& c : cases) {
        SCOPED_TRACE("μg " + std::to_string(c.muG));
        const TChenEnergies e = ChenEnergies(Tm, tau, delta, omega, c.muG);
        EXPECT_NEAR(*e.tau, c.cTau * kTm * Tm / tau - c.bTau * 2 * kTm, 1e-12);
        EXPECT_NEAR(*e.delta, c.cDelta * kTm * Tm / delta, 1e-12);
        EXPECT_NEAR(*e.omega, c.cOmega * kTm * Tm / omega - 2 * kTm, 1e-12);
    }
    // A peak whose μg is 0.52 gets the same from its T1 and T2; the
    // second-order constants are Chen's own for b = 2.
    TPeak peak;
    peak.Tm = Tm;
    peak.T1 = Tm - 12;
    peak.T2 = Tm + 13;
    const TPeakShape shape = PeakShapeEnergies(peak);
    const TChenEnergies same = ChenEnergies(Tm, 12.0, 13.0, 25.0, 13.0 / 25);
    EXPECT_DOUBLE_EQ(*shape.generalOrder.tau, *same.tau);
    EXPECT_DOUBLE_EQ(*shape.generalOrder.delta, *same.delta);
    EXPECT_DOUBLE_EQ(*shape.generalOrder.omega, *same.omega);
    EXPECT_NEAR(*shape.secondOrder.tau, 1.81 * kTm * Tm / 12 - 2 * 2 * kTm, 1e-12);
    EXPECT_NEAR(*shape.secondOrder.delta, 1.71 * kTm * Tm / 13, 1e-12);
    EXPECT_NEAR(*shape.secondOrder.omega, 3.54 * kTm * Tm / 25 - 2 * kTm, 1e-12);
    EXPECT_NEAR(*shape.firstOrder.delta, 0.976 * kTm * Tm / 13, 1e-12);
}

TEST(PeakShape, WhatOneHalfPointStillGives)
{
    TPeak peak;
    peak.Tm = 400;
    peak.T1 = 385;
    peak.halfWidthReason = "高温側の半値点が隣のピークに隠れています";
    const TPeakShape shape = PeakShapeEnergies(peak);
    const double kTm = core::kBoltzmannEv * 400;
    ASSERT_TRUE(shape.firstOrder.tau);
    EXPECT_DOUBLE_EQ(*shape.firstOrder.tau, 1.51 * kTm * 400 / 15 - 1.58 * 2 * kTm);
    EXPECT_FALSE(shape.firstOrder.delta || shape.firstOrder.omega);
    EXPECT_FALSE(shape.generalOrder.tau || shape.order);
    EXPECT_EQ(shape.reason, peak.halfWidthReason);

    // A μg no general-order peak has (two peaks read as one).
    peak.T2 = 430;
    const TPeakShape odd = PeakShapeEnergies(peak);
    EXPECT_TRUE(odd.firstOrder.omega);
    EXPECT_FALSE(odd.generalOrder.omega || odd.order);
    EXPECT_NE(odd.reason.find("μg = 0.666"), std::string::npos) << odd.reason;

    peak.Tm = 0;
    EXPECT_THROW(PeakShapeEnergies(peak), EAnalysisInput);
    EXPECT_THROW(ChenEnergies(std::nan(""), 10.0, 10.0, 20.0, 0.42), EAnalysisInput);
}

TEST(PeakShape, OrderTableEdges)
{
    // Inside the table, on a grid point and between; outside, nothing.
    EXPECT_NEAR(*OrderFromSymmetry(0.48544282, 20), 1.5, 1e-6);
    EXPECT_GT(*OrderFromSymmetry(0.5, 25), 1.5);
    EXPECT_LT(*OrderFromSymmetry(0.5, 25), 2.0);
    EXPECT_FALSE(OrderFromSymmetry(0.2, 30));
    EXPECT_FALSE(OrderFromSymmetry(0.7, 30));
    EXPECT_FALSE(OrderFromSymmetry(std::nan(""), 30));
    // u beyond the table is held at its edge, where μg hardly changes.
    EXPECT_DOUBLE_EQ(*OrderFromSymmetry(0.42, 1000), *OrderFromSymmetry(0.42, 150));
    EXPECT_DOUBLE_EQ(*OrderFromSymmetry(0.42, 1), *OrderFromSymmetry(0.42, 5));
}

}  // namespace
