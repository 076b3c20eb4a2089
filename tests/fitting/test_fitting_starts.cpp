// Where a fit starts and how its starts end: failed starts told from a time
// limit, a fit that never left a start far from the data, the starts ending
// early once the best is found again (the same whatever the threads), the
// start values of long and many-peaked curves, the peak a model scan drops
// and the one it adds, and the names of every component's parameters.
#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FitTestCurves.h"
#include "fitting/Fit.h"
#include "fitting/FitErrors.h"
#include "fitting/ModelScan.h"
#include "fitting/StartValues.h"
#include "support/Files.h"

namespace {

using namespace fitting;
using kinetics::TKinetics;

kinetics::TGlowCurveModel Peaks(const std::vector<std::pair<double, double>>& ImTm, double E = 1.0)
{
    kinetics::TGlowCurveModel model;
    model.Heating.T0 = 300;
    model.Heating.BetaKPerMin = 2;
    model.Heating.S = 1e-6;
    for (const auto& [Im, Tm] : ImTm)
        model.Components.push_back(fittest::Peak(TKinetics::FirstOrder, Im, Tm, E));
    return model;
}

TFitModel FirstOrderModel(const std::vector<std::pair<double, double>>& ImTm, double E)
{
    TFitModel model;
    for (const auto& [Im, Tm] : ImTm)
        model.components.push_back(fittest::Component(TComponentModel::FirstOrder, Im, Tm, E));
    return model;
}

TEST(FailedStarts, AreCountedAsFailedNotAsATimeLimit)
{
    // A spread of 5 throws some starts where the model cannot be evaluated
    // (general order with b at its bound of 1 and E far off);
    // the others converge long before the limit.
    const TFitData data = fittest::PublicCurve("glocanin-x001.csv");
    const TFitModel model =
        MakeFitModel(data, FindStartPeaks(data), {TComponentModel::GeneralOrder}, kinetics::TBackgroundKind::None);
    for (const bool adaptive : {false, true}) {
        SCOPED_TRACE(adaptive ? "adaptive" : "every start");
        TFitOptions options;
        options.spread = 5;
        options.adaptive = adaptive;
        const TFitResult r = FitCurve(data, model, options);
        EXPECT_EQ(r.end, TFitEnd::Converged);
        EXPECT_TRUE(r.converged);
        EXPECT_GT(r.startsFailed, 0u);
        EXPECT_LT(r.startsFailed, 20u);
        if (!adaptive) {
            EXPECT_EQ(r.starts + r.startsFailed, 60u);
        }
        EXPECT_LT(r.fom, 0.0105);
        const bool told = std::any_of(r.notes.begin(), r.notes.end(), [&](const std::string& note) {
            return note.find(std::to_string(r.startsFailed) + " 組の開始値からはモデルを計算できず") == 0;
        });
        EXPECT_TRUE(told);
        for (const std::string& note : r.notes)
            EXPECT_EQ(note.find("組だけを試しました"), std::string::npos) << note;
    }
}

TEST(StuckAtStart, AFitThatNeverMovedFromAFarStartIsNotConverged)
{
    // One peak at 400 K; the start at 310 K with a vanishing Im: no gradient
    // reaches the data, the solver stops where it is.
    const TFitData data = fittest::Sampled(Peaks({{1e-11, 400}}), fittest::Grid(300, 480, 1));
    TFitOptions options;
    options.starts = 3;
    const TFitResult stuck = FitCurve(data, FirstOrderModel({{1e-22, 310}}, 1.0), options);
    EXPECT_EQ(stuck.end, TFitEnd::StuckAtStart);
    EXPECT_FALSE(stuck.converged);
    EXPECT_EQ(std::string(ToText(stuck.end)), "stuck_at_start");
    EXPECT_LT(stuck.r2, 0);
    EXPECT_EQ(stuck.iterations, 0);
    EXPECT_EQ(stuck.errors, TErrorsStatus::NotComputed);
    EXPECT_FALSE(stuck.components[0].E.error);
    EXPECT_FALSE(stuck.notes.empty());

    // A start that is already the answer takes no step either, and has
    // converged.
    TFitOptions once;
    once.starts = 1;
    const TFitResult fitted = FitCurve(data, FirstOrderModel({{0.9e-11, 398}}, 0.95), once);
    ASSERT_TRUE(fitted.converged);
    const TFitResult again = FitCurve(data, fitted.model, once);
    EXPECT_EQ(again.end, TFitEnd::Converged);
    EXPECT_GT(again.r2, 0.999);
}

TEST(AdaptiveStarts, EndOnceTheBestIsFoundAgainAsWellAsEveryStart)
{
    const TFitData data = fittest::PublicCurve("glocanin-x002.csv");
    const TFitModel model = MakeFitModel(data, StartPeaksAt(data, {417, 457, 484, 512}), {TComponentModel::FirstOrder},
                                         kinetics::TBackgroundKind::None);
    TFitOptions every;
    every.adaptive = false;
    const TFitResult all = FitCurve(data, model, every);
    TFitOptions options;
    const TFitResult early = FitCurve(data, model, options);
    ASSERT_TRUE(all.converged);
    ASSERT_TRUE(early.converged);
    EXPECT_FALSE(all.startsSettled);
    EXPECT_EQ(all.starts, 60u);
    EXPECT_TRUE(early.startsSettled);
    EXPECT_LT(early.starts, 60u);
    // Whole batches of eight.
    EXPECT_EQ(early.starts % 8, 0u);
    EXPECT_LE(early.fom, all.fom * (1 + 1e-4));
    for (std::size_t c = 0; c < 4; ++c)
        EXPECT_NEAR(early.components[c].E.value, all.components[c].E.value, 0.1 * *all.components[c].E.error);
    // Ending early is no time limit: no note of starts left out.
    for (const std::string& note : early.notes)
        EXPECT_EQ(note.find("組だけを試しました"), std::string::npos) << note;

    // The stop is decided on the starts in their order: the same starts and
    // the same result on any number of threads.
    for (const std::size_t threads : {1u, 3u, 8u}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        TFitOptions t = options;
        t.threads = threads;
        const TFitResult r = FitCurve(data, model, t);
        EXPECT_EQ(r.starts, early.starts);
        EXPECT_EQ(r.bestStart, early.bestStart);
        EXPECT_EQ(r.fom, early.fom);
        EXPECT_EQ(r.components[3].E.value, early.components[3].E.value);
    }
}

TEST(AdaptiveStarts, ProgressCountsTheStartsThatRan)
{
    const TFitData data = fittest::Sampled(Peaks({{1e-11, 380}, {2e-11, 410}}), fittest::Grid(300, 480, 1));
    TFitOptions options;
    options.starts = 60;
    options.threads = 3;
    std::vector<std::size_t> done;
    options.progress = [&](std::size_t d, std::size_t total) {
        EXPECT_EQ(total, 60u);
        done.push_back(d);
    };
    const TFitResult r = FitCurve(data, FirstOrderModel({{1.1e-11, 382}, {1.8e-11, 408}}, 1.05), options);
    ASSERT_TRUE(r.startsSettled);
    ASSERT_EQ(done.size(), r.starts);
    for (std::size_t i = 0; i < done.size(); ++i)
        EXPECT_EQ(done[i], i + 1);
}

TEST(StartValues, MorePeaksThanComponentsAreRefusedBeforeAnyStartValue)
{
    // 24 narrow peaks, each one clear of the others.
    std::vector<std::pair<double, double>> peaks;
    for (int i = 0; i < 24; ++i)
        peaks.push_back({1e-11, 320.0 + 12.0 * i});
    const TFitData data = fittest::Sampled(Peaks(peaks, 3.0), fittest::Grid(300, 620, 0.5));
    const std::string message = MessageOf([&] { FindStartPeaks(data); });
    EXPECT_NE(message.find("24 個のピークが見つかりました（成分は 20 個まで）"), std::string::npos) << message;
    // With the number given there is no refusal: the most prominent.
    EXPECT_EQ(FindStartPeaks(data, 5).size(), 5u);
}

TEST(StartValues, ALongCurveInAnyOrderGivesTheStartValuesOfItsShape)
{
    // 200 001 points of two peaks with noise, shuffled: the peaks are those
    // the same curve gives on a 1 K grid without noise.
    kinetics::TGlowCurveModel model = Peaks({{1e-11, 370}});
    model.Components.push_back(fittest::Peak(TKinetics::FirstOrder, 2e-11, 420, 1.3));
    const std::vector<TStartPeak> shortPeaks = FindStartPeaks(fittest::Sampled(model, fittest::Grid(300, 480, 1)));
    ASSERT_EQ(shortPeaks.size(), 2u);
    const TFitData data = fittest::Sampled(model, fittest::Grid(300, 480, 0.0009));
    ASSERT_GT(data.size(), 200000u);
    fittest::TNormal normal(5);
    std::vector<std::size_t> order(data.size());
    std::iota(order.begin(), order.end(), 0);
    for (std::size_t i = order.size() - 1; i > 0; --i)
        std::swap(order[i], order[std::size_t(std::fabs(normal()) * 1e6) % (i + 1)]);
    TFitData shuffled;
    for (const std::size_t i : order) {
        shuffled.T.push_back(data.T[i]);
        shuffled.y.push_back(data.y[i] + 3e-13 * normal());
    }
    const std::vector<TStartPeak> peaks = FindStartPeaks(shuffled);
    ASSERT_EQ(peaks.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_NEAR(peaks[i].Tm, shortPeaks[i].Tm, 1.0);
        EXPECT_NEAR(peaks[i].Im, shortPeaks[i].Im, 0.03 * shortPeaks[i].Im);
        // E from the shape of a noisy curve is rough; the fit finds it.
        EXPECT_GT(peaks[i].E, 0.1);
        EXPECT_LT(peaks[i].E, 5);
    }
}

TEST(Memory, AFitTooLargeForItIsRefusedWithTheLimitNamed)
{
    // 10⁶ points and 60 free parameters: some 4 GiB for one solve.
    TFitData data;
    data.T = fittest::Grid(300, 500, 2e-4);
    data.y.assign(data.T.size(), 1.0);
    TFitModel model;
    for (int i = 0; i < 20; ++i)
        model.components.push_back(fittest::Component(TComponentModel::FirstOrder, 1, 310.0 + 9.0 * i, 1.0));
    const std::string message = MessageOf([&] { FitCurve(data, model); });
    EXPECT_NE(message.find("上限 2 GiB"), std::string::npos) << message;
    EXPECT_NE(message.find("1000001 点"), std::string::npos) << message;
}

TEST(ModelScan, DropsTheLeastProminentPeakForOneComponentFewer)
{
    // Three peaks; the start values say the middle one stands out least.
    const TFitData data =
        fittest::Sampled(Peaks({{1e-11, 360}, {0.5e-11, 400}, {2e-11, 440}}), fittest::Grid(300, 500, 1));
    std::vector<TStartPeak> peaks(3);
    const double Tm[] = {360, 400, 440};
    const double prominence[] = {5, 1, 3};
    for (std::size_t i = 0; i < 3; ++i) {
        peaks[i].Tm = Tm[i];
        peaks[i].Im = 1e-11;
        peaks[i].E = 1.0;
        peaks[i].prominence = prominence[i];
    }
    TFitOptions options;
    options.starts = 4;
    const TModelScan scan =
        ScanComponentCount(data, peaks, {TComponentModel::FirstOrder}, kinetics::TBackgroundKind::None, options, {});
    ASSERT_EQ(scan.entries.size(), 3u);
    const TScanEntry& fewer = scan.entries[0];
    ASSERT_TRUE(fewer.result) << fewer.error;
    ASSERT_EQ(fewer.result->components.size(), 2u);
    // The fit of the first and the third peak alone, from their own start
    // values, is the same fit.
    const TFitResult expected = FitCurve(
        data, MakeFitModel(data, {peaks[0], peaks[2]}, {TComponentModel::FirstOrder}, kinetics::TBackgroundKind::None),
        options);
    for (std::size_t c = 0; c < 2; ++c) {
        EXPECT_EQ(fewer.result->components[c].Tm.value, expected.components[c].Tm.value);
        EXPECT_EQ(fewer.result->components[c].E.value, expected.components[c].E.value);
    }
    EXPECT_EQ(fewer.result->fom, expected.fom);
    EXPECT_EQ(scan.entries[1].components, 3u);
    EXPECT_EQ(scan.entries[2].components, 4u);
}

TEST(ResidualPeak, StartsWhereTheSmoothedResidualIsHighestWithEScaledFromItsNeighbour)
{
    // Two peaks fitted with one: the residual is the second peak.
    const TFitData data = fittest::Sampled(Peaks({{1e-11, 380}, {2e-11, 430}}), fittest::Grid(300, 480, 1));
    TFitOptions options;
    options.starts = 1;
    const TFitResult one = FitCurve(data, FirstOrderModel({{1e-11, 380}}, 1.0), options);
    const std::optional<TStartPeak> more = PeakOfResiduals(one);
    ASSERT_TRUE(more);
    const auto highest = std::max_element(one.residuals.begin(), one.residuals.end());
    const double T = one.T[std::size_t(highest - one.residuals.begin())];
    EXPECT_NEAR(more->Tm, T, 2.0);
    EXPECT_NEAR(more->Im, *highest, 0.03 * *highest);
    EXPECT_EQ(more->E, one.components[0].E.value * more->Tm / one.components[0].Tm.value);
    EXPECT_EQ(more->source, TStartSource::Estimated);

    // A fit that leaves nothing: no place for one more.
    TFitResult perfect = one;
    for (double& r : perfect.residuals)
        r = -std::fabs(r) - 1e-15;
    EXPECT_FALSE(PeakOfResiduals(perfect));
}

struct TNameCase {
    const char* text;
    TParam param;
    std::optional<std::size_t> component;
};

TEST(ParameterNames, ReachEveryComponentUpToTheTwentieth)
{
    const TNameCase cases[] = {
        {"E20", TParam::E, 19},         {"Tm20", TParam::Tm, 19},       {"Im1", TParam::Im, 0},
        {"b12", TParam::b, 11},         {"sigma20", TParam::Sigma, 19}, {"σ3", TParam::Sigma, 2},
        {"E", TParam::E, std::nullopt}, {"C", TParam::C, std::nullopt},
    };
    for (const TNameCase& c : cases) {
        SCOPED_TRACE(c.text);
        const TParameterName name = ParseParameterName(c.text);
        EXPECT_EQ(name.param, c.param);
        EXPECT_EQ(name.component, c.component);
        if (std::string(c.text) != "σ3") {
            EXPECT_EQ(ParameterLabel(name.param, name.component), c.text);
        }
    }
    for (const char* bad : {"E21", "E0", "Tm100", "A1", "Ex", "e2"})
        EXPECT_NE(MessageOf([&] { ParseParameterName(bad); }), "<no error>") << bad;

    // The twentieth component's parameters can be fixed and bounded.
    TFitModel model;
    for (int i = 0; i < 20; ++i)
        model.components.push_back(fittest::Component(TComponentModel::FirstOrder, 1, 310.0 + 9.0 * i, 1.0));
    FixParameter(model, ParseParameterName("E20"), 1.5);
    BoundParameter(model, ParseParameterName("Tm20"), 470, 490);
    EXPECT_TRUE(model.components[19].E.fixed);
    EXPECT_EQ(model.components[19].E.value, 1.5);
    EXPECT_FALSE(model.components[18].E.fixed);
    EXPECT_EQ(model.components[19].Tm.lower, 470);
    EXPECT_FALSE(model.components[18].Tm.lower);
    model.components.pop_back();
    EXPECT_NE(MessageOf([&] { FixParameter(model, ParseParameterName("E20"), 1.5); }), "<no error>");
}

}  // namespace
