// The engine through a thermal history: where the rows are and what they
// hold, each stage's populations, exact solutions of the stages that have
// them, charge neutrality, long stages, and the bounds (cancel flag, time
// limit, step budget).
#include <atomic>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "RatesTestModels.h"
#include "kinetics/Units.h"
#include "rates/RatesErrors.h"
#include "rates/Simulation.h"

namespace {

using namespace rates;
using ratestest::IssueExample;

std::string MessageOf(const std::function<void()>& run)
{
    try {
        run();
    } catch (const ERatesIntegration& error) {
        return error.what();
    }
    return "(no error)";
}

TEST(HeatingRows, TemperaturesStepFromTheStartAndEndOnTheEnd)
{
    struct TCase {
        double from, to, step;
        std::vector<double> expected;
    };
    const std::vector<TCase> cases = {
        {300, 304, 1, {300, 301, 302, 303, 304}},
        {300.5, 303, 1, {300.5, 301.5, 302.5, 303}},
        {300, 300, 1, {300}},
        {300, 301, 0.25, {300, 300.25, 300.5, 300.75, 301}},
        // The end within a billionth of a step of a grid point is that point, not a second row.
        {300, 302 + 1e-12, 1, {300, 301, 302 + 1e-12}},
        {300, 300.5, 1, {300, 300.5}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(HeatingTemperatures(c.from, c.to, c.step), c.expected) << c.from << " to " << c.to;

    // Steps that do not add up exactly in binary: the last row is the end itself, once.
    const std::vector<double> T = HeatingTemperatures(300, 301, 0.1);
    ASSERT_EQ(T.size(), 11u);
    EXPECT_EQ(T.back(), 301);
    EXPECT_LT(T[9], 301 - 0.05);
}

TEST(HeatingRows, OnlyRecordedHeatingGivesRowsAndAContinuationSharesItsFirst)
{
    TModel model = IssueExample();
    model.StepK = 2;
    model.Stages = {TIrradiate{250, 1e10, 30}, TRelax{280, 60}, THeat{330, 300, false}, TCool{270},
                    TIrradiate{270, 1e9, 10},  THeat{400, 60},  THeat{600, 120}};
    const TSimulation simulation = Simulate(model);
    const TOutputs& rows = simulation.Rows;
    ASSERT_EQ(rows.Size(), 66u + 100u);
    ASSERT_EQ(simulation.Stages.size(), model.Stages.size());
    const double start = simulation.Stages[5].Start.TimeS;
    const double middle = simulation.Stages[6].Start.TimeS;
    for (std::size_t r = 0; r < rows.Size(); ++r) {
        const bool first = r < 66;
        EXPECT_EQ(rows.Stage[r], first ? 5u : 6u);
        const double T = first ? 270 + 2.0 * double(r) : 402 + 2.0 * double(r - 66);
        EXPECT_EQ(rows.TemperatureK[r], T);
        const double t = first ? start + (T - 270) / 1.0 : middle + (T - 400) / 2.0;
        EXPECT_NEAR(rows.TimeS[r], t, 1e-12 * t) << "row " << r;
    }
    // The unrecorded preheat took its (330 − 280)/5 s all the same.
    EXPECT_DOUBLE_EQ(simulation.Stages[2].End.TimeS, 30 + 60 + 10);
    EXPECT_EQ(simulation.Stages[3].End.TemperatureK, 270);
    EXPECT_EQ(simulation.Stages[6].End.TemperatureK, 600);
}

TEST(Stages, EachStartsWhereTheOneBeforeEnded)
{
    TModel model = IssueExample();
    model.Stages.insert(model.Stages.begin() + 2, TCool{250});
    const TSimulation simulation = Simulate(model);
    ASSERT_EQ(simulation.Stages.size(), 4u);
    for (std::size_t s = 1; s < simulation.Stages.size(); ++s) {
        const TState& before = simulation.Stages[s - 1].End;
        const TState& after = simulation.Stages[s].Start;
        EXPECT_EQ(after.n, before.n);
        EXPECT_EQ(after.m, before.m);
        EXPECT_EQ(after.nc, before.nc);
        EXPECT_EQ(after.nv, before.nv);
        EXPECT_EQ(after.TimeS, before.TimeS);
    }
    // Cooling is instantaneous and keeps every population.
    const TStageResult& cool = simulation.Stages[2];
    EXPECT_EQ(cool.Start.TemperatureK, 293);
    EXPECT_EQ(cool.End.TemperatureK, 250);
    EXPECT_EQ(cool.End.n, cool.Start.n);
    EXPECT_EQ(cool.End.nc, cool.Start.nc);
    EXPECT_EQ(cool.End.TimeS, cool.Start.TimeS);
    EXPECT_EQ(cool.Steps, 0u);
    // The heating starts at the cooled temperature, and its first row is that state.
    EXPECT_EQ(simulation.Rows.TemperatureK.front(), 250);
    EXPECT_EQ(simulation.Rows.nc.front(), cool.End.nc);
    EXPECT_EQ(simulation.Rows.n[0].front(), cool.End.n[0]);
    EXPECT_EQ(simulation.Rows.TimeS.front(), 160);
}

// Without any capture the bands only fill: n_c = n_v = G·t, exact for BDF;
// the conduction current follows n_c and nothing recombines.
TEST(ExactStages, IrradiationWithoutCaptureFillsTheBandsLinearly)
{
    TModel model = IssueExample();
    model.Traps[0].A = 0;
    model.Centres[0].Ah = 0;
    model.Centres[0].B = 0;
    model.Stages = {TIrradiate{293, 3e9, 100}, THeat{300, 60}};
    const TSimulation simulation = Simulate(model);
    const TState& end = simulation.Stages[0].End;
    EXPECT_NEAR(end.nc, 3e11, 1e-12 * 3e11);
    EXPECT_NEAR(end.nv, 3e11, 1e-12 * 3e11);
    EXPECT_EQ(end.m[0], 0);
    for (std::size_t r = 0; r < simulation.Rows.Size(); ++r) {
        EXPECT_EQ(simulation.Rows.TL[r], 0);
        const double I = core::kElementaryCharge * 100 * 100 * simulation.Rows.nc[r] * 1e-4 * 1e4;
        EXPECT_DOUBLE_EQ(simulation.Rows.IConductionA[r], I);
    }
}

// Without retrapping every trap empties as exp(−p·t) at a fixed temperature,
// whatever the bands do: over a minute, over 10¹⁵ s (stored for 30 million
// years) and over the longest stage, 10²⁰ s, each stage in its own time.
TEST(ExactStages, TrapsEmptyExponentiallyWithoutRetrapping)
{
    for (double time : {60.0, 1e15, 1e20}) {
        TModel model = ratestest::FilledTrap(1.0, 1e12, 60, 293, 300);
        model.Traps.push_back({1e10, 1e10, 1.8, 1e12, 0});
        model.Centres[0].m0 += 1e10;
        model.Stages = {TRelax{293, time}, THeat{300, 60}};
        const TSimulation simulation = Simulate(model);
        ASSERT_EQ(simulation.Stages.size(), 2u);
        const TState& end = simulation.Stages[0].End;
        for (std::size_t i : {0u, 2u}) {
            const TTrapLevel& trap = model.Traps[i];
            const double p = trap.Nu * std::exp(-trap.E / (core::kBoltzmannEv * 293));
            const double exact = trap.n0 * std::exp(-p * time);
            // Emptied to below the populations' absolute tolerance, 1e-20 of the largest density.
            EXPECT_NEAR(end.n[i], exact, std::max(1e-7 * exact, 1e-6)) << "trap " << i + 1 << ", " << time << " s";
        }
        // The disconnected trap keeps its electrons exactly.
        EXPECT_EQ(end.n[1], model.Traps[1].n0);
        EXPECT_LT(simulation.Steps, 5000u);
        EXPECT_EQ(simulation.Rows.TimeS.front(), time);
        EXPECT_EQ(simulation.Rows.TemperatureK.back(), 300);
    }
}

TEST(ExactStages, StagesOfNoLengthChangeNothing)
{
    TModel model = IssueExample();
    model.Stages = {TIrradiate{293, 1e10, 0}, TRelax{293, 0}, THeat{293, 60}, THeat{293, 60, false}};
    const TSimulation simulation = Simulate(model);
    EXPECT_EQ(simulation.Steps, 0u);
    ASSERT_EQ(simulation.Rows.Size(), 1u);
    EXPECT_EQ(simulation.Rows.TemperatureK[0], 293);
    EXPECT_EQ(simulation.Rows.TimeS[0], 0);
    EXPECT_EQ(simulation.Rows.n[0][0], 0);
    EXPECT_EQ(simulation.Stages.back().End.TimeS, 0);
}

TEST(Neutrality, HeldToRoundingThroughAWholeHistory)
{
    TModel model = IssueExample();
    model.Traps.push_back({5e10, 0, 1.6, 0, 5e-9});  // disconnected, filled by irradiation
    model.Centres.push_back({3e10, 0, 4e-9, 3e-8, false});
    // A non-neutral start: the offset is kept, not corrected.
    model.Nc0 = 1e6;
    model.Stages = {TIrradiate{293, 1e10, 100}, TRelax{320, 600}, THeat{400, 300, false}, TCool{290},
                    TIrradiate{290, 1e9, 10},   THeat{700, 60}};
    const TSimulation simulation = Simulate(model);
    EXPECT_LE(simulation.NeutralityError, 1e-13);
    double scale = 0;
    for (const TStageResult& stage : simulation.Stages)
        scale = std::max(scale, ChargeScale(stage.End));
    for (const TStageResult& stage : simulation.Stages)
        EXPECT_LE(std::fabs(ChargeBalance(stage.End) - 1e6), 1e-13 * scale);
}

TEST(Bounds, CancelFlagAndTimeLimitEndWithWhatThereIs)
{
    const TModel model = IssueExample();
    std::atomic<bool> cancel{true};
    TSimulationOptions options;
    options.cancel = &cancel;
    const TSimulation cancelled = Simulate(model, options);
    EXPECT_EQ(cancelled.End, TSimulationEnd::Cancelled);
    EXPECT_EQ(cancelled.Steps, 1u);
    EXPECT_TRUE(cancelled.Stages.empty());
    EXPECT_EQ(cancelled.Rows.Size(), 0u);

    TSimulationOptions limited;
    limited.maxSeconds = 0;
    const TSimulation timedOut = Simulate(model, limited);
    EXPECT_EQ(timedOut.End, TSimulationEnd::TimeLimit);
    EXPECT_EQ(timedOut.Steps, 1u);
    EXPECT_STREQ(SimulationEndName(timedOut.End), "time_limit");
}

TEST(Bounds, StepBudgetEndsTheIntegrationWithAMessage)
{
    TSimulationOptions options;
    options.maxSteps = 50;
    const std::string message = MessageOf([&] { Simulate(IssueExample(), options); });
    const std::string start = "段階 1 (irradiate) の t = ";
    const std::string end = " s（T = 293 K）で積分が止まりました: 積分が 50 ステップを超えても終わりません";
    EXPECT_EQ(message.rfind(start, 0), 0u) << message;
    ASSERT_GE(message.size(), end.size()) << message;
    EXPECT_EQ(message.substr(message.size() - end.size()), end) << message;
}

}  // namespace
