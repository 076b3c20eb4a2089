// The analysis pieces that simulate: the heating-rate method on one trap's
// exact curves at a list of rates, and the legacy walk's error for the
// window's seven inputs.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/LegacyWalkError.h"
#include "analysis/SimulatedHeatingRate.h"
#include "kinetics/KineticsErrors.h"
#include "kinetics/TrapCurve.h"
#include "kinetics/WindowInputs.h"
#include "model/FloatEnvironment.h"
#include "model/GlowCurve.h"

namespace {

using kinetics::TKinetics;

std::vector<double> Grid(double from, double to, double step)
{
    std::vector<double> T;
    for (double t = from; t <= to; t += step)
        T.push_back(t);
    return T;
}

// The first-order peak condition is exact in the method's line, so a 1 K
// grid gives E to 1e-6 once Tm is interpolated to the hundredth of a kelvin.
TEST(SimulatedHeatingRate, RecoversTheTrapFromAOneKelvinGrid)
{
    struct Case {
        double E, nu;
        std::vector<double> betas;  // K/min
    } cases[] = {
        {0.8, 1e8, {0.5, 1, 2, 5, 10}},
        {0.5, 1e6, {1, 2, 4}},
        {1.2, 1e12, {0.2, 2, 20, 200}},
        {1.6, 1e16, {1, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("E " + std::to_string(c.E));
        const kinetics::TTrap trap{TKinetics::FirstOrder, c.E, c.nu, 1e13};
        const kinetics::THeating heating{150, 1, 1e-6};
        const TSimulatedHeatingRate s = SimulateHeatingRates(trap, heating, c.betas, Grid(150, 800, 1));
        ASSERT_TRUE(s.method.Applied()) << s.method.reason;
        EXPECT_NEAR(s.method.E / c.E, 1.0, 1e-6);
        EXPECT_NEAR(s.method.nu / c.nu, 1.0, 1e-4);
        ASSERT_EQ(s.runs.size(), c.betas.size());
        for (std::size_t i = 0; i < c.betas.size(); ++i) {
            const TSimulatedRun& run = s.runs[i];
            EXPECT_EQ(run.beta, c.betas[i]);
            ASSERT_TRUE(run.Tm && run.Im) << run.reason;
            kinetics::THeating at = heating;
            at.Beta = run.beta;
            const kinetics::TPeak truth = kinetics::PeakOf(trap, at);
            EXPECT_NEAR(*run.Tm, truth.Tm, 0.01);
            EXPECT_NEAR(*run.Im / truth.Im, 1.0, 1e-6);
        }
        if (c.betas.size() > 2) {
            ASSERT_TRUE(s.method.E_err);
            EXPECT_LT(*s.method.E_err, 1e-6 * c.E);
        }
    }
}

TEST(SimulatedHeatingRate, WhenItCannotApply)
{
    const kinetics::TTrap trap{TKinetics::FirstOrder, 0.8, 1e8, 1e13};
    const kinetics::THeating heating{200, 2, 1e-6};
    // At 50 K/min the peak lies above 400 K: that rate says so.
    const TSimulatedHeatingRate cut = SimulateHeatingRates(trap, heating, {1, 50, 2}, Grid(200, 400, 1));
    EXPECT_FALSE(cut.method.Applied());
    EXPECT_NE(cut.method.reason.find("50 K/min"), std::string::npos) << cut.method.reason;
    EXPECT_TRUE(cut.runs[0].Tm);
    EXPECT_FALSE(cut.runs[1].Tm);
    EXPECT_TRUE(cut.runs[2].Tm);
    // One rate is no line.
    EXPECT_FALSE(SimulateHeatingRates(trap, heating, {2}, Grid(200, 400, 1)).method.Applied());
    EXPECT_THROW(SimulateHeatingRates(trap, heating, {1, 0}, Grid(200, 400, 1)), EAnalysisInput);
    EXPECT_THROW(SimulateHeatingRates(trap, heating, {1, std::nan("")}, Grid(200, 400, 1)), EAnalysisInput);
    EXPECT_THROW(SimulateHeatingRates(trap, heating, {1, 2}, Grid(200, 202, 1)), EAnalysisInput);
    kinetics::TTrap bad = trap;
    bad.E = -1;
    EXPECT_THROW(SimulateHeatingRates(bad, heating, {1, 2}, Grid(200, 400, 1)), kinetics::EKineticsInput);
}

class LegacyWalkErrorTest : public ::testing::Test {
protected:
    void SetUp() override { SetFloatEnvironment(); }
};

// The figures a 40-digit evaluation of the walk's formula gives, to their
// last digit: the walk integrates one 0.1 K panel past every step, which
// shallow traps feel most.
TEST_F(LegacyWalkErrorTest, TheFiguresOfAFortyDigitEvaluation)
{
    struct Case {
        const char* Et;
        double maxPercent, maxDigit, peakPercent, peakDigit;  // percent
    } cases[] = {
        {"0.5", 8.3, 0.1, 0.96, 0.01},
        {"0.8", 0.0012, 0.0001, 0.00035, 0.00001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Et);
        TTscInputTexts texts;
        texts.Et = c.Et;
        const TLegacyWalkError e = CompareLegacyWalk(texts);
        EXPECT_EQ(e.fraction, 1e-3);
        EXPECT_NEAR(100 * e.maxRelative, c.maxPercent, c.maxDigit / 2);
        EXPECT_NEAR(-100 * e.peakRelative, c.peakPercent, c.peakDigit / 2);
        ASSERT_TRUE(e.TmShift && e.ImRelative) << e.reason;
        // The walk drains the traps a panel ahead: its peak comes early and low.
        EXPECT_LT(*e.TmShift, 0);
        EXPECT_LT(*e.ImRelative, 0);
        // The exact curve's peak, interpolated on the 1 K steps, is the
        // exact peak to a hundredth of a kelvin.
        const kinetics::TWindowTrap w = kinetics::ReadWindowTrap(texts);
        EXPECT_NEAR(*e.exactTm, kinetics::PeakOf(w.Trap, w.Heating).Tm, 0.01);
        // Above a tenth of Im the error is no larger: the largest sits in
        // the tails (at 0.8 eV in the one the steps end on).
        EXPECT_LE(CompareLegacyWalk(texts, 0.1).maxRelative, e.maxRelative);
        EXPECT_GE(CompareLegacyWalk(texts, 0.1).maxRelative, std::fabs(e.peakRelative));
    }
}

TEST_F(LegacyWalkErrorTest, EveryStepIsTheWalksAndTheExactCurves)
{
    TTscInputTexts texts;
    texts.Et = "0.6";
    texts.T0 = "300";  // exchanged, as the walk does
    texts.Tend = "150.5";
    std::vector<TLegacyStep> steps;
    const TLegacyWalkError e = CompareLegacyWalk(texts, 1e-3, [&](const TLegacyStep& s) { steps.push_back(s); });
    TTscParameters p;
    ReadTscInputs(texts, p);
    std::vector<TTscPoint> walk;
    ComputeTscCurve(p, [&](const TTscPoint& point) { walk.push_back(point); });
    const kinetics::TWindowTrap w = kinetics::ReadWindowTrap(texts);
    const kinetics::TTrapCurve exact(w.Trap, w.Heating);
    ASSERT_EQ(steps.size(), walk.size());
    double largest = 0;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(steps[i].T, walk[i].T);
        EXPECT_EQ(steps[i].legacy, walk[i].I);
        EXPECT_EQ(steps[i].exact, exact.Current(walk[i].T));
        if (steps[i].exact > 1e-3 * 4.4e-11)  // about a thousandth of this curve's Im
            largest = std::fmax(largest, std::fabs(steps[i].legacy / steps[i].exact - 1));
    }
    EXPECT_NEAR(e.maxRelative, largest, 0.05 * largest);
}

TEST_F(LegacyWalkErrorTest, WhatItSaysAndRefuses)
{
    TTscInputTexts few;
    few.Tend = "203";
    const TLegacyWalkError short_ = CompareLegacyWalk(few);
    EXPECT_FALSE(short_.TmShift);
    EXPECT_NE(short_.reason, "");
    TTscInputTexts rising;  // the peak lies above Tend
    rising.Tend = "300";
    const TLegacyWalkError cut = CompareLegacyWalk(rising);
    EXPECT_FALSE(cut.TmShift);
    EXPECT_NE(cut.reason, "");
    EXPECT_GT(cut.maxRelative, 0);

    for (double bad : {0.0, 1.0, -0.5})
        EXPECT_THROW(CompareLegacyWalk({}, bad), EAnalysisInput);
    TTscInputTexts notANumber;
    notANumber.Vt = "abc";
    EXPECT_THROW(CompareLegacyWalk(notANumber), EConvertError);
    // The exact curve refuses a negative frequency before any step; the
    // walk would have printed steps before its overflow.
    TTscInputTexts negative;
    negative.Vt = "-1e12";
    int delivered = 0;
    EXPECT_THROW(CompareLegacyWalk(negative, 1e-3, [&](const TLegacyStep&) { ++delivered; }), kinetics::EKineticsInput);
    EXPECT_EQ(delivered, 0);
}

}  // namespace
