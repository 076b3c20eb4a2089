// Every model the engine refuses, each with its message: the entry named
// (counted from 1, as the columns n1, m1 are) and the value carried.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "RatesTestModels.h"
#include "rates/RatesErrors.h"
#include "rates/Simulation.h"

namespace {

using namespace rates;
using ratestest::IssueExample;

// One refused model: `change` edits a valid model in place, and `message` is the exact what() text
// the refusal must carry.
struct TBadModel {
    std::function<void(TModel&)> change;
    std::string message;
};

// Copies the first trap and centre of IssueExample, so cases can name entry 2 and the messages
// show that entries are counted from 1.
TModel TwoOfEach()
{
    TModel model = IssueExample();
    model.Traps.push_back(model.Traps[0]);
    model.Centres.push_back(model.Centres[0]);
    return model;
}

TEST(CheckModel, RefusesEachBadModelNamingTheEntryAndItsValue)
{
    // These lambdas capture inf and nan by copy ([=]); the others need no capture.
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each case edits one field of an otherwise valid model; the output-row case counts 3070001 as
    // the heat stage's 307 K divided by step 1e-4, plus one row.
    const std::vector<TBadModel> cases = {
        {[](TModel& m) { m.Sample.AreaM2 = 0; }, "sample の area は 0 より大きくしてください（0）"},
        {[](TModel& m) { m.Sample.ThicknessCm = -0.1; }, "sample の thickness は 0 より大きくしてください（-0.1）"},
        {[](TModel& m) { m.Sample.MobilityCm2PerVS = -1; }, "sample の mobility は 0 以上にしてください（-1）"},
        {[=](TModel& m) { m.Sample.FieldVPerCm = nan; }, "sample の field に有限の数を指定してください（NaN）"},
        {[](TModel& m) { m.Traps[1].N = -1e10; }, "トラップ 2 の N は 0 以上にしてください（-1e+10）"},
        {[](TModel& m) { m.Traps[0].n0 = -5; }, "トラップ 1 の n0 は 0 以上にしてください（-5）"},
        {[](TModel& m) { m.Traps[1].n0 = 2e10; }, "トラップ 2 の n0 (2e+10) が N (1e+10) を超えています"},
        {[](TModel& m) { m.Traps[0].E = 0; }, "トラップ 1 の E は 0 より大きくしてください（0）"},
        {[](TModel& m) { m.Traps[0].Nu = -1e12; }, "トラップ 1 の nu は 0 以上にしてください（-1e+12）"},
        {[=](TModel& m) { m.Traps[1].A = inf; }, "トラップ 2 の A に有限の数を指定してください（∞）"},
        {[](TModel& m) { m.Centres[1].M = -1; }, "再結合中心 2 の M は 0 以上にしてください（-1）"},
        {[](TModel& m) { m.Centres[0].m0 = 2e11; }, "再結合中心 1 の m0 (2e+11) が M (1e+11) を超えています"},
        {[](TModel& m) { m.Centres[0].Ah = -1e-8; }, "再結合中心 1 の Ah は 0 以上にしてください（-1e-08）"},
        {[](TModel& m) { m.Centres[1].B = -2; }, "再結合中心 2 の B は 0 以上にしてください（-2）"},
        {[](TModel& m) { m.Nc0 = -1; }, "nc0 は 0 以上にしてください（-1）"},
        {[](TModel& m) { m.Nv0 = -1; }, "nv0 は 0 以上にしてください（-1）"},
        {[](TModel& m) { m.StepK = 0; }, "step は 0 より大きくしてください（0）"},
        {[](TModel& m) { m.T0K = -3; }, "T0 は 0 より大きくしてください（-3）"},
        {[](TModel& m) {
             // Stage 1 of IssueExample is the irradiation, so replacing Stages[0] gives the
             // message about 段階 1.
             m.Stages[0] = TIrradiate{0, 1e10, 100};
         },
         "段階 1 (irradiate) の T は 0 より大きくしてください（0）"},
        {[](TModel& m) {
             m.Stages[0] = TIrradiate{293, -1e10, 100};
         },
         "段階 1 (irradiate) の rate は 0 以上にしてください（-1e+10）"},
        {[](TModel& m) {
             m.Stages[1] = TRelax{293, -60};
         },
         "段階 2 (relax) の time は 0 以上にしてください（-60）"},
        {[=](TModel& m) {
             m.Stages[1] = TRelax{293, inf};
         },
         "段階 2 (relax) の time に有限の数を指定してください（∞）"},
        {[](TModel& m) {
             m.Stages[1] = TRelax{293, 2e20};
         },
         "段階 2 (relax) の time は 1e+20 s 以下にしてください（2e+20）"},
        {[](TModel& m) {
             m.Stages[0] = TIrradiate{293, 1e10, 1e21};
         },
         "段階 1 (irradiate) の time は 1e+20 s 以下にしてください（1e+21）"},
        {[](TModel& m) {
             // Heating from 293 K to 600 K at 6e-17 K/min takes 307 / 6e-17 min, about 5.1e18 min
             // or 3.07e20 s, above the 1e20 s cap.
             m.Stages[2] = THeat{600, 6e-17};
         },
         "段階 3 (heat) は 3.07e+20 s 続きます（1e+20 s まで）: beta を大きくしてください"},
        {[](TModel& m) {
             m.Stages[2] = THeat{600, 0};
         },
         "段階 3 (heat) の beta は 0 より大きくしてください（0）: 加熱が終わりません"},
        {[](TModel& m) {
             // The relax stage ends at 293 K, so a heat stage whose target is 250 K would never
             // reach it.
             m.Stages[2] = THeat{250, 60};
         },
         "段階 3 (heat) の to (250 K) が加熱を始める温度 (293 K) より低くなっています: 加熱が終わりません"},
        {[](TModel& m) {
             // With heat as the only stage and T0K left as IssueExample leaves it, there is no
             // starting temperature.
             m.Stages = {THeat{600, 60}};
         },
         "段階 1 (heat) の前の温度がありません: T0 を与えてください"},
        {[](TModel& m) {
             // A cool stage also needs a preceding temperature, so putting it first fails in the
             // same way.
             m.Stages = {TCool{250}, THeat{600, 60}};
         },
         "段階 1 (cool) の前の温度がありません: T0 を与えてください"},
        {[](TModel& m) { m.Stages.push_back(TCool{700}); },
         "段階 4 (cool) の to (700 K) が冷却前の温度 (600 K) より高くなっています"},
        {[](TModel& m) { m.StepK = 1e-4; }, "出力が 1000000 行を超えます（3070001 行）: step を大きくしてください"},
        {[](TModel& m) { m.Traps.resize(101, m.Traps[0]); }, "トラップは 100 個までです（101 個）"},
        {[](TModel& m) { m.Centres.resize(101, m.Centres[0]); }, "再結合中心は 100 個までです（101 個）"},
    };
    for (const TBadModel& c : cases) {
        // Each case starts from a fresh copy, so no earlier change can mask or cause a later
        // refusal.
        TModel model = TwoOfEach();
        c.change(model);
        try {
            CheckModel(model);
            // Reached only when CheckModel returned without throwing.
            ADD_FAILURE() << "accepted; expected: " << c.message;
        } catch (const ERatesInput& error) {
            // The whole message is compared, so the entry's index and the value quoted in it must
            // match character for character.
            EXPECT_EQ(std::string(error.what()), c.message);
        }
        // Simulate checks first, before any integration.
        EXPECT_THROW(Simulate(model), ERatesInput) << c.message;
    }
}

// Values exactly at each bound are accepted: equalities, zeros and a negative field.
TEST(CheckModel, AcceptsTheEdgesOfEachRange)
{
    TModel model = TwoOfEach();
    // Setting n0 equal to N passes, because only n0 greater than N is refused.
    model.Traps[0].n0 = model.Traps[0].N;  // saturated
    model.Traps[1] = {0, 0, 1, 0, 0};      // an empty, disconnected level
    model.Centres[1].m0 = model.Centres[1].M;
    model.Sample.MobilityCm2PerVS = 0;
    model.Sample.FieldVPerCm = -100;  // the field's sign is the current's
    // A zero-length relax, a heat to the temperature it starts from and a cool to the same
    // temperature are all accepted.
    model.Stages = {TRelax{293, 0}, THeat{293, 60}, TCool{293}, THeat{300, 60}};
    EXPECT_NO_THROW(CheckModel(model));
    // A model with no stage is nothing to simulate, but not an error of the engine's.
    model.Stages.clear();
    // An empty stage list also passes CheckModel.
    EXPECT_NO_THROW(CheckModel(model));
}

}  // namespace
