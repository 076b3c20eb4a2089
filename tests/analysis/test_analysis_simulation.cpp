// The analysis pieces that simulate: the heating-rate method on one trap's
// exact curves at a list of rates, and the legacy walk's error for the
// window's seven inputs.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/LegacyWalkError.h"
#include "analysis/SimulatedHeatingRate.h"
#include "analysis/WindowInputs.h"
#include "kinetics/KineticsErrors.h"
#include "kinetics/TrapCurve.h"
#include "model/FloatEnvironment.h"
#include "model/GlowCurve.h"
#include "model/Inputs.h"

using namespace analysis;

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
        const kinetics::TTrap trap{kinetics::TKinetics::FirstOrder, c.E, c.nu, 1e13};
        const kinetics::THeating heating{150, 1, 1e-6};
        const TSimulatedHeatingRate s = SimulateHeatingRates(trap, heating, c.betas, Grid(150, 800, 1));
        ASSERT_TRUE(s.method.Applied()) << s.method.reason;
        EXPECT_NEAR(s.method.E / c.E, 1.0, 1e-6);
        EXPECT_NEAR(s.method.nu / c.nu, 1.0, 1e-4);
        ASSERT_EQ(s.runs.size(), c.betas.size());
        for (std::size_t i = 0; i < c.betas.size(); ++i) {
            const TSimulatedRun& run = s.runs[i];
            EXPECT_EQ(run.betaKPerMin, c.betas[i]);
            ASSERT_TRUE(run.Tm && run.Im) << run.reason;
            kinetics::THeating at = heating;
            at.BetaKPerMin = run.betaKPerMin;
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
    const kinetics::TTrap trap{kinetics::TKinetics::FirstOrder, 0.8, 1e8, 1e13};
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
    void SetUp() override { model::SetFloatEnvironment(); }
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
        model::TTscInputTexts texts;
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
        const analysis::TWindowTrap w = analysis::ReadWindowTrap(texts);
        EXPECT_NEAR(*e.exactTm, kinetics::PeakOf(w.Trap, w.Heating).Tm, 0.01);
        // Above a tenth of Im the error is no larger: the largest sits in
        // the tails (at 0.8 eV in the one the steps end on).
        EXPECT_LE(CompareLegacyWalk(texts, 0.1).maxRelative, e.maxRelative);
        EXPECT_GE(CompareLegacyWalk(texts, 0.1).maxRelative, std::fabs(e.peakRelative));
    }
}

TEST_F(LegacyWalkErrorTest, EveryStepIsTheWalksAndTheExactCurves)
{
    model::TTscInputTexts texts;
    texts.Et = "0.6";
    texts.T0 = "300";  // exchanged, as the walk does
    texts.Tend = "150.5";
    std::vector<TLegacyStep> steps;
    const TLegacyWalkError e = CompareLegacyWalk(texts, 1e-3, [&](const TLegacyStep& s) { steps.push_back(s); });
    model::TTscParameters p;
    model::ReadTscInputs(texts, p);
    std::vector<model::TTscPoint> walk;
    model::ComputeTscCurve(p, [&](const model::TTscPoint& point) { walk.push_back(point); });
    const analysis::TWindowTrap w = analysis::ReadWindowTrap(texts);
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
    model::TTscInputTexts few;
    few.Tend = "203";
    const TLegacyWalkError short_ = CompareLegacyWalk(few);
    EXPECT_FALSE(short_.TmShift);
    EXPECT_NE(short_.reason, "");
    model::TTscInputTexts rising;  // the peak lies above Tend
    rising.Tend = "300";
    const TLegacyWalkError cut = CompareLegacyWalk(rising);
    EXPECT_FALSE(cut.TmShift);
    EXPECT_NE(cut.reason, "");
    EXPECT_GT(cut.maxRelative, 0);

    for (double bad : {0.0, 1.0, -0.5})
        EXPECT_THROW(CompareLegacyWalk({}, bad), EAnalysisInput);
    model::TTscInputTexts notANumber;
    notANumber.Vt = "abc";
    EXPECT_THROW(CompareLegacyWalk(notANumber), model::EConvertError);
    // The exact curve refuses a negative frequency before any step; the
    // walk would have printed steps before its overflow.
    model::TTscInputTexts negative;
    negative.Vt = "-1e12";
    int delivered = 0;
    EXPECT_THROW(CompareLegacyWalk(negative, 1e-3, [&](const TLegacyStep&) { ++delivered; }), kinetics::EKineticsInput);
    EXPECT_EQ(delivered, 0);
}

}  // namespace

namespace {

// The message of the EConvertError that `read` throws ("" when none).
std::string ConvertMessage(const std::function<void()>& read)
{
    try {
        read();
    } catch (const model::EConvertError& error) {
        return error.what();
    }
    return "";
}

struct TLegacyCase {
    std::string Et;
    double peakPercent;
    double worstPercent;
    double tolerancePercent;
};

}  // namespace

// The first window's texts as an exact curve's trap: the values typed, in
// the kinetics' units, and the legacy reader's errors in its order.
TEST(WindowInputs, AreTheTrapAndHeating)
{
    const TWindowTrap defaults = ReadWindowTrap(model::TTscInputTexts{});
    EXPECT_EQ(defaults.Trap.Kinetics, kinetics::TKinetics::FirstOrder);
    EXPECT_EQ(defaults.Trap.E, 0.8);
    EXPECT_EQ(defaults.Trap.Nu, 1e8);
    EXPECT_EQ(defaults.Trap.Nt, 1e13);
    EXPECT_EQ(defaults.Heating.T0, 200);
    EXPECT_EQ(defaults.Heating.BetaKPerMin, 2);
    EXPECT_EQ(defaults.Heating.S, 1e-6);
    EXPECT_EQ(defaults.Tend, 400);

    model::TTscInputTexts swapped;
    swapped.T0 = "450.5";
    swapped.Tend = "300";
    const TWindowTrap w = ReadWindowTrap(swapped);
    EXPECT_EQ(w.Heating.T0, 300);
    EXPECT_EQ(w.Tend, 450.5);

    // Several bad fields: the first in the reader's order is the one named.
    model::TTscInputTexts bad;
    bad.S = "s";
    bad.Vt = "v";
    bad.BetaKPerMin = "b";
    for (int round = 0; round < 3; ++round) {
        model::TTscParameters p;
        const std::string legacy = ConvertMessage([&] { model::ReadTscInputs(bad, p); });
        EXPECT_EQ(ConvertMessage([&] { ReadWindowTrap(bad); }), legacy);
        EXPECT_NE(legacy, "");
        (round == 0 ? bad.BetaKPerMin : bad.Vt) = "1";
    }
}

// The walk against the exact curve built from the texts by hand, not through
// the comparison the library makes.
TEST(LegacyWalk, DiffersFromTheExactCurveByItsKnownError)
{
    model::SetFloatEnvironment();
    for (const TLegacyCase& c :
         {TLegacyCase{"0.5", -0.96, 8.3, 0.005}, TLegacyCase{"0.8", -0.00035, 0.0012, 0.00005}}) {
        SCOPED_TRACE("Et " + c.Et);
        model::TTscInputTexts texts;
        texts.Et = c.Et;
        model::TTscParameters p;
        model::ReadTscInputs(texts, p);
        std::vector<model::TTscPoint> walk;
        const model::TTscPoint peak =
            model::ComputeTscCurve(p, [&](const model::TTscPoint& point) { walk.push_back(point); });
        const kinetics::TTrapCurve exact(
            kinetics::TTrap{kinetics::TKinetics::FirstOrder, std::stod(texts.Et), std::stod(texts.Vt),
                            std::stod(texts.Nt)},
            kinetics::THeating{std::stod(texts.T0), std::stod(texts.BetaKPerMin), std::stod(texts.S)});
        double Im = 0;
        for (const model::TTscPoint& point : walk)
            Im = std::fmax(Im, exact.Current(point.T));
        double worst = 0;
        for (const model::TTscPoint& point : walk) {
            const double I = exact.Current(point.T);
            if (I > Im / 1000)
                worst = std::fmax(worst, std::fabs(point.I / I - 1));
        }
        EXPECT_NEAR(100 * (peak.I / exact.Current(peak.T) - 1), c.peakPercent, c.tolerancePercent);
        EXPECT_NEAR(100 * worst, c.worstPercent, c.tolerancePercent * 10);
    }
}
