// What the fit does with data and models it cannot fit as asked: a clear
// message before any work, or a result marked for what it is; the time
// limit and the cancel flag, also across many starts; progress reports;
// and the multi-start repeating exactly whatever the threads.
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FitTestCurves.h"
#include "fitting/Fit.h"
#include "fitting/FitErrors.h"
#include "fitting/StartValues.h"
#include "support/Files.h"

namespace {

using namespace fitting;
using kinetics::TKinetics;

// Two first-order peaks (Tm 380 and 410 K) on 300–480 K.
TFitData TwoPeaks()
{
    kinetics::TGlowCurveModel model;
    model.Heating.T0 = 300;
    model.Heating.BetaKPerMin = 2;
    model.Heating.S = 1e-6;
    model.Components.push_back(fittest::Peak(TKinetics::FirstOrder, 1e-11, 380, 1.0));
    model.Components.push_back(fittest::Peak(TKinetics::FirstOrder, 2e-11, 410, 1.2));
    // The curve is returned as sampled, with no noise and no σ column of its own, so only a case
    // that fills sigma can use column weights.
    return fittest::Sampled(model, fittest::Grid(300, 480, 1));
}

TFitModel TwoPeakModel()
{
    TFitModel model;
    // Each start is off the true peak (Im 1.1e-11 for 1e-11, Tm 382 for 380, E 0.95 for 1.0), so
    // the fit has to move. Im, Tm and E of both components are free, giving the 6 free parameters
    // that the refusal message for too few points quotes.
    model.components.push_back(fittest::Component(TComponentModel::FirstOrder, 1.1e-11, 382, 0.95));
    model.components.push_back(fittest::Component(TComponentModel::FirstOrder, 1.8e-11, 408, 1.25));
    return model;
}

// One way to spoil valid input, named for the test output, with a fragment that the refusal must
// contain.
struct TRefusal {
    const char* name;
    // Takes the data, model and options by reference so that a case can spoil any one of them
    // after the defaults are built.
    std::function<void(TFitData&, TFitModel&, TFitOptions&)> spoil;
    const char* message;  // a part of the message the user gets
};

// Lets gtest print the case by name instead of dumping the bytes of the std::function member.
void PrintTo(const TRefusal& c, std::ostream* out)
{
    *out << c.name;
}

class Refused : public ::testing::TestWithParam<TRefusal> { };

TEST_P(Refused, BeforeAnyWorkWithTheUsersMessage)
{
    const TRefusal& c = GetParam();
    TFitData data = TwoPeaks();
    TFitModel model = TwoPeakModel();
    TFitOptions options;
    // One start keeps the run short if a spoiled input were wrongly let through to the solver.
    options.starts = 1;
    c.spoil(data, model, options);
    // MessageOf runs the call and yields the error text it raised, or "<no error>" when nothing
    // was raised.
    const std::string message = MessageOf([&] { FitCurve(data, model, options); });
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    BadInput, Refused,
    ::testing::Values(
        TRefusal{"NaNValue", [](TFitData& d, TFitModel&, TFitOptions&) { d.y[7] = kNaN; },
                 "測定点 8: 値 NaN は有限の数ではありません"},
        TRefusal{"NaNTemperature", [](TFitData& d, TFitModel&, TFitOptions&) { d.T[0] = kNaN; }, "測定点 1: 温度"},
        TRefusal{"InfiniteSigma",
                 [](TFitData& d, TFitModel&, TFitOptions& o) {
                     // Every σ is valid except one, and the weighting must be Column, or the σ
                     // column would not be checked at all.
                     d.sigma.assign(d.size(), 1e-13);
                     // Index 3 is reported as point 4: messages count points from 1, as index 7 in
                     // the NaN case gives point 8.
                     d.sigma[3] = std::numeric_limits<double>::infinity();
                     o.weighting = TWeighting::Column;
                 },
                 "測定点 4: σ"},
        TRefusal{"NoSigmaColumn", [](TFitData&, TFitModel&, TFitOptions& o) { o.weighting = TWeighting::Column; },
                 "σ の列による重みには σ の列が必要です"},
        TRefusal{"FewerPointsThanFreeParameters",
                 [](TFitData& d, TFitModel& m, TFitOptions&) {
                     // Five points about the first peak, both peaks there.
                     d.T = std::vector<double>(d.T.begin() + 78, d.T.begin() + 83);
                     // y is cut at the same indices as T so that both columns keep the same length
                     // and only the point count is wrong.
                     d.y = std::vector<double>(d.y.begin() + 78, d.y.begin() + 83);
                     // The second start moves next to the first so that both Tm starts lie inside
                     // the five points; the range check on Tm then passes and the count of 5
                     // points against 6 parameters is the refusal.
                     m.components[1].Tm.value = 381;
                 },
                 "測定点（5 点）が自由なパラメータ（6 個）より少ないので当てはめられません"},
        TRefusal{"AllZero", [](TFitData& d, TFitModel&, TFitOptions&) { d.y.assign(d.size(), 0.0); },
                 "曲線の値がすべて 0 です"},
        TRefusal{"NoComponent", [](TFitData&, TFitModel& m, TFitOptions&) { m.components.clear(); },
                 "成分がありません"},
        TRefusal{"TwentyOneComponents",
                 [](TFitData&, TFitModel& m, TFitOptions&) { m.components.resize(21, m.components[0]); },
                 "成分は 20 個までです"},
        TRefusal{"EAboveItsDefaultBound", [](TFitData&, TFitModel& m, TFitOptions&) { m.components[1].E.value = 6; },
                 "成分 2 の E の開始値 6 が範囲"},
        TRefusal{"TmOutsideTheData", [](TFitData&, TFitModel& m, TFitOptions&) { m.components[0].Tm.value = 600; },
                 "成分 1 の Tm の開始値 600 が範囲"},
        TRefusal{"StartOutsideTheUsersBound",
                 [](TFitData&, TFitModel& m, TFitOptions&) { m.components[0].E.upper = 0.9; },
                 "成分 1 の E の開始値 0.95 が範囲"},
        TRefusal{"EmptyBounds",
                 [](TFitData&, TFitModel& m, TFitOptions&) {
                     // Lower above upper leaves no allowed E, whatever the start value.
                     m.components[0].E.lower = 2;
                     m.components[0].E.upper = 1;
                 },
                 "が空です"},
        TRefusal{"NegativeImFixed",
                 [](TFitData&, TFitModel& m, TFitOptions&) {
                     // Fixing Im keeps the negative value out of any bound clamping, so the
                     // component itself is refused.
                     m.components[0].Im.value = -1;
                     m.components[0].Im.fixed = true;
                 },
                 "成分 1:"},
        TRefusal{"NoStarts", [](TFitData&, TFitModel&, TFitOptions& o) { o.starts = 0; }, "開始値の組の数は"},
        TRefusal{"NoTime", [](TFitData&, TFitModel&, TFitOptions& o) { o.maxSeconds = 0; }, "時間の上限は正の数"},
        TRefusal{"NegativeBeta", [](TFitData&, TFitModel&, TFitOptions& o) { o.betaKPerMin = -2; }, "昇温速度 β"}),
    [](const ::testing::TestParamInfo<TRefusal>& p) { return std::string(p.param.name); });

TEST(StartValuesRefused, PeaksOutsideTheDataAndRowsThatAreNoPeaks)
{
    const TFitData data = TwoPeaks();
    EXPECT_NE(MessageOf([&] {
                  // 380 is inside the data but 520 is above its 480 K end, and the message gives
                  // both the Tm and the data's range.
                  StartPeaksAt(data, {380, 520});
              }).find("Tm = 520 K がデータの温度範囲 300–480 K の外です"),
              std::string::npos);
    EXPECT_NE(MessageOf([&] {
                  // The second row's 290 lies below the data's 300 K start, and the refusal has to
                  // name that value.
                  StartPeaksFromRows(data, {{1e-11, 1.0, 380}, {1e-11, 1.0, 290}});
              }).find("290"),
              std::string::npos);
    // A row with -1.0 where the valid rows have 1.0 is refused with some message.
    EXPECT_NE(MessageOf([&] { StartPeaksFromRows(data, {{1e-11, -1.0, 380}}); }), "<no error>");
    // A flat curve has no peak to start from.
    TFitData flat = data;
    flat.y.assign(flat.size(), 3e-12);
    // FindStartPeaks has no maximum to find on a constant curve and must raise an error instead of
    // returning nothing.
    EXPECT_NE(MessageOf([&] { FindStartPeaks(flat); }), "<no error>");
}

TEST(FlatCurve, GivenAPeakIsFittedWithoutACrash)
{
    // A constant curve and a peak placed on it over a constant background:
    // the fit ends with the peak gone and the background the curve.
    TFitData flat = TwoPeaks();
    flat.y.assign(flat.size(), 3e-12);
    TFitModel model;
    // The peak starts with an Im equal to the whole flat level, so the fit must drive it to nearly
    // zero and hand the level to the background.
    model.components.push_back(fittest::Component(TComponentModel::FirstOrder, 3e-12, 390, 1.0));
    model.background.kind = kinetics::TBackgroundKind::Constant;
    TFitOptions options;
    options.starts = 4;
    const TFitResult result = FitCurve(flat, model, options);
    ASSERT_EQ(result.fitted.size(), flat.size());
    // With every y equal there is no variance about the mean, so R² is 0/0 and comes back NaN
    // instead of being reported as a number.
    EXPECT_TRUE(std::isnan(result.r2));  // no variance to explain
    EXPECT_LT(result.fom, 1);
    ASSERT_TRUE(result.background.A);
    // Nothing of a peak is in the curve.
    EXPECT_LT(result.components[0].Im.value, 1e-6 * 3e-12);
    // The 1e-18 tolerance is one part in a million of the 3e-12 level.
    EXPECT_NEAR(result.background.A->value, 3e-12, 1e-18);
}

TEST(AllFixed, TheModelIsEvaluatedNotFitted)
{
    const TFitData data = TwoPeaks();
    TFitModel model = TwoPeakModel();
    for (TComponentParameters& c : model.components)
        c.Im.fixed = c.Tm.fixed = c.E.fixed = true;
    TFitOptions options;
    // Set explicitly, since the test below expects ν from the model as given, and that needs a
    // heating rate.
    options.betaKPerMin = 2;
    const TFitResult result = FitCurve(data, model, options);
    EXPECT_EQ(result.end, TFitEnd::NotFitted);
    EXPECT_EQ(result.iterations, 0);
    EXPECT_EQ(result.freeParameters, 0u);
    EXPECT_EQ(result.errors, TErrorsStatus::NotComputed);
    // 1.25 is the E start of the second component, returned unchanged because nothing was fitted.
    EXPECT_EQ(result.components[1].E.value, 1.25);
    EXPECT_FALSE(result.components[1].E.free);
    EXPECT_FALSE(result.components[1].E.error);
    // The figures of merit are those of the model as given.
    const TModelCurves curves = EvaluateModel(model, data.T, LowestTemperature(data));
    double absolute = 0, total = 0;
    for (std::size_t i = 0; i < data.size(); ++i) {
        EXPECT_EQ(result.fitted[i], curves.total[i]);
        absolute += std::fabs(data.y[i] - curves.total[i]);
        total += curves.total[i];
    }
    // The figure of merit is 100·Σ|y − fit| / Σ fit, so it is a percentage of the fitted area.
    EXPECT_NEAR(result.fom, 100 * absolute / total, 1e-9 * result.fom);
    // The start values are off from the true peaks, so the unfitted model misses by more than 1 %.
    EXPECT_GT(result.fom, 1);
    // ν of the model as given.
    ASSERT_TRUE(result.components[0].nu);
    EXPECT_GT(result.components[0].nu->value, 0);
    EXPECT_FALSE(result.components[0].nu->error);
    EXPECT_FALSE(result.notes.empty());
}

TEST(NotConverged, TheBestResultIsMarked)
{
    // Too few iterations to get there: the result so far, not converged,
    // with Ceres' own words.
    const TFitData data = TwoPeaks();
    TFitOptions options;
    options.starts = 1;
    // A single iteration cannot reach the minimum from these starts, so the result is the best
    // point so far.
    options.maxIterations = 1;
    const TFitResult result = FitCurve(data, TwoPeakModel(), options);
    EXPECT_FALSE(result.converged);
    EXPECT_EQ(result.end, TFitEnd::NotConverged);
    EXPECT_FALSE(result.solverMessage.empty());
    EXPECT_EQ(result.components.size(), 2u);
    EXPECT_TRUE(std::isfinite(result.fom));
}

// A fit that would take far longer than its limit: 400 starts of three
// Gaussian components, each point a quadrature.
TFitData GaussianCurve()
{
    kinetics::TGlowCurveModel model;
    model.Heating.T0 = 300;
    model.Heating.BetaKPerMin = 2;
    model.Heating.S = 1e-6;
    for (const double Tm : {360.0, 390.0, 420.0})
        model.Components.push_back(fittest::Peak(TKinetics::Gaussian, 1e-11, Tm, 1.0, 1, 0.08));
    // A 0.5 K step gives twice as many points as the 1 K grid, and each point of a Gaussian peak
    // needs a quadrature, so each start is slow.
    return fittest::Sampled(model, fittest::Grid(300, 480, 0.5));
}

TFitModel GaussianModel()
{
    TFitModel model;
    for (const double Tm : {355.0, 395.0, 425.0})
        model.components.push_back(fittest::Component(TComponentModel::Gaussian, 1e-11, Tm, 0.9, 1, 0.05));
    return model;
}

TEST(TimeLimit, HoldsAcrossManyStarts)
{
    const TFitData data = GaussianCurve();
    TFitOptions options;
    options.starts = 400;
    options.adaptive = false;  // every start, so that only the limit ends them
    // 0.3 s is far below what 400 starts take, so only the limit can end the run.
    options.maxSeconds = 0.3;
    options.threads = 2;
    const TFitResult result = FitCurve(data, GaussianModel(), options);
    EXPECT_EQ(result.end, TFitEnd::TimeLimit);
    EXPECT_FALSE(result.converged);
    EXPECT_LT(result.starts, 400u);
    EXPECT_EQ(result.startsRequested, 400u);
    // Within one evaluation of the model past the limit; the margin is for
    // a loaded machine, far below what 400 starts take.
    EXPECT_LT(result.seconds, 0.3 + 2.0);
    EXPECT_EQ(result.fitted.size(), data.size());
    EXPECT_FALSE(result.notes.empty());
}

TEST(Cancel, StopsTheRunningStartsWithTheBestSoFar)
{
    const TFitData data = GaussianCurve();
    // Atomic because the worker threads read the flag while the progress callback sets it.
    std::atomic<bool> cancel{false};
    TFitOptions options;
    options.starts = 400;
    options.threads = 2;
    options.cancel = &cancel;
    std::size_t reports = 0;
    options.progress = [&](std::size_t, std::size_t) {
        // The third progress report raises the flag, so some starts have finished and others are
        // still running when it is seen.
        if (++reports == 3)
            cancel = true;
    };
    const TFitResult result = FitCurve(data, GaussianModel(), options);
    EXPECT_EQ(result.end, TFitEnd::Cancelled);
    EXPECT_FALSE(result.converged);
    EXPECT_LT(result.starts, 400u);
    EXPECT_EQ(result.components.size(), 3u);

    // Set before the fit begins: nothing runs, the start values come back.
    const TFitResult none = FitCurve(data, GaussianModel(), options);
    EXPECT_EQ(none.end, TFitEnd::Cancelled);
    EXPECT_EQ(none.starts, 0u);
    // 395 is the start Tm of the second Gaussian component, returned untouched.
    EXPECT_EQ(none.components[1].Tm.value, 395);
}

TEST(Progress, CountsEveryStartOnceInOrder)
{
    const TFitData data = TwoPeaks();
    TFitOptions options;
    options.starts = 25;
    options.adaptive = false;
    options.threads = 4;
    std::vector<std::size_t> done;
    std::mutex mutex;  // the fit calls one at a time; the test checks it does
    bool overlapped = false;
    options.progress = [&](std::size_t d, std::size_t total) {
        // try_to_lock fails only if another call is still inside the callback, and that is
        // recorded as an overlap.
        std::unique_lock<std::mutex> lock(mutex, std::try_to_lock);
        overlapped = overlapped || !lock.owns_lock();
        EXPECT_EQ(total, 25u);
        done.push_back(d);
    };
    FitCurve(data, TwoPeakModel(), options);
    EXPECT_FALSE(overlapped);
    ASSERT_EQ(done.size(), 25u);
    // Reports must count 1, 2, …, 25 in that order, even though 4 threads finish the starts in any
    // order.
    for (std::size_t i = 0; i < done.size(); ++i)
        EXPECT_EQ(done[i], i + 1);
}

TEST(MultiStart, RepeatsExactlyWhateverTheThreads)
{
    const TFitData data = fittest::PublicCurve("glocanin-x002.csv");
    const std::vector<TStartPeak> peaks = StartPeaksAt(data, {417, 457, 484, 512});
    // Four first-order components with no background, placed at the given temperatures.
    const TFitModel model = MakeFitModel(data, peaks, {TComponentModel::FirstOrder}, kinetics::TBackgroundKind::None);
    auto fit = [&](std::size_t threads, std::uint64_t seed) {
        TFitOptions options;
        options.threads = threads;
        options.seed = seed;
        // A spread of 0.3 perturbs each start away from the given values, and the seed sets how.
        options.spread = 0.3;
        return FitCurve(data, model, options);
    };
    // One thread with seed 7 is the reference run; runs with more threads must equal it exactly,
    // not just within a tolerance.
    const TFitResult one = fit(1, 7);
    for (const std::size_t threads : {2u, 3u, 8u}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        const TFitResult r = fit(threads, 7);
        EXPECT_EQ(r.bestStart, one.bestStart);
        EXPECT_EQ(r.iterations, one.iterations);
        EXPECT_EQ(r.fom, one.fom);
        for (std::size_t c = 0; c < 4; ++c) {
            EXPECT_EQ(r.components[c].E.value, one.components[c].E.value);
            EXPECT_EQ(r.components[c].Tm.value, one.components[c].Tm.value);
            // Compares the optional errors themselves, so presence and value must both match.
            EXPECT_EQ(r.components[c].E.error, one.components[c].E.error);
        }
    }
    // Another seed perturbs the starts otherwise.
    const TFitResult other = fit(2, 8);
    // Either a different start wins or the best figure of merit differs, showing that the seed is
    // actually used.
    EXPECT_TRUE(other.bestStart != one.bestStart || other.fom != one.fom);
}

}  // namespace
