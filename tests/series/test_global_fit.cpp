// The global fit against synthetic series of known truths: a heating-rate
// series of three overlapping levels (recovered where single-curve fits of
// the same curves miss; its standard errors covering the truth), a
// partial-heating series with one population, doses, a thermal lag, and the
// series it refuses.
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "SeriesTestCurves.h"
#include "fitting/Fit.h"
#include "fitting/StartValues.h"
#include "series/GlobalFit.h"
#include "support/Files.h"

namespace {

using namespace seriestest;

// Builds the options every test starts from: the component count asked for, the electrode area
// kArea shared with the synthetic curves, and two threads. Tests copy the result and change single
// fields.
series::TGlobalFitOptions Options(std::size_t components)
{
    series::TGlobalFitOptions options;
    options.components = components;
    options.area = kArea;
    options.threads = 2;
    return options;
}

// Five curves of 256 points each, as the counts below require, generated with a fixed seed. The
// series result must hold per-curve populations and shared energies. The single-curve fits of the
// same curves must then miss by more than the tolerance the global fit meets.
TEST(GlobalFit, RecoversOverlappingLevelsTheSingleFitsMiss)
{
    const std::vector<TLevel> levels = ThreeLevels();
    const series::TSeries s = HeatingRateSeries(levels, 0.005, 7);
    const series::TGlobalFitResult r = series::FitSeries(s, Options(3));
    // On failure the solver's end reason is printed, which separates a wrong answer from a stopped
    // search.
    ASSERT_TRUE(r.converged) << fitting::ToText(r.end);
    EXPECT_EQ(r.errors, fitting::TErrorsStatus::Computed);
    ASSERT_EQ(r.components.size(), 3u);
    for (std::size_t j = 0; j < 3; ++j) {
        SCOPED_TRACE("level " + std::to_string(j + 1));
        const series::TSeriesComponentResult& c = r.components[j];
        EXPECT_EQ(c.populationMode, series::TPopulationMode::PerCurve);
        // The tolerance is relative: 0.3 % of each level's own E, so a 1.0 eV level must land
        // within 0.003 eV.
        EXPECT_NEAR(c.E->value, levels[j].E, 0.003 * levels[j].E);
        // 0.05 in log₁₀ ν allows ν off by a factor of up to 10^0.05, about 12 %.
        EXPECT_NEAR(c.log10Nu->value, std::log10(levels[j].nu), 0.05);
        // The reported ν must be 10 raised to the fitted log₁₀ ν, to within rounding.
        EXPECT_NEAR(c.nu->value, std::pow(10.0, c.log10Nu->value), 1e-12 * c.nu->value);
        // Populations per curve: every curve holds the full Nt here.
        for (const series::TCurveResult& curve : r.curves)
            EXPECT_NEAR(curve.components[j].Nt->value, levels[j].Nt, 0.03 * levels[j].Nt) << curve.file;
    }
    // The noise of each curve is what the weights assume: χ²/ν near 1.
    EXPECT_NEAR(*r.chi2Reduced, 1.0, 0.15);
    // 5 × 256 = 1280 points. The 21 free parameters are E and log₁₀ ν for each of the three levels
    // (6), plus one population per level per curve (15).
    EXPECT_EQ(r.curves.size(), 5u);
    EXPECT_EQ(r.points, 5u * 256u);
    EXPECT_EQ(r.freeParameters, 3u * 2u + 3u * 5u);
    // Each curve's own figure of merit stays below 1.5, so no single curve is fitted badly while
    // the total looks fine.
    for (const series::TCurveResult& curve : r.curves)
        EXPECT_LT(curve.fom, 1.5) << curve.file;

    // The single-curve fits of the same curves, with the same starts: at
    // least one of their energies misses by more than 0.3 %.
    double worst = 0;
    // Each curve is fitted alone at its own heating rate, with three first-order components
    // started from FindStartPeaks and no background.
    for (const series::TSeriesCurve& curve : s.curves) {
        const fitting::TFitData data{curve.curve.T, curve.curve.I, {}};
        fitting::TFitOptions options;
        options.betaKPerMin = curve.history.BetaKPerMin;
        options.threads = 2;
        const fitting::TFitModel model =
            fitting::MakeFitModel(data, fitting::FindStartPeaks(data, 3), {fitting::TComponentModel::FirstOrder},
                                  kinetics::TBackgroundKind::None);
        fitting::TFitResult single = fitting::FitCurve(data, model, options);
        // Ordering the components by peak temperature pairs the j-th peak with levels[j], as the
        // series result's component order does above.
        std::sort(single.components.begin(), single.components.end(),
                  [](const auto& a, const auto& b) { return a.Tm.value < b.Tm.value; });
        // worst keeps the largest relative energy error over every curve and level.
        for (std::size_t j = 0; j < 3; ++j)
            worst = std::fmax(worst, std::fabs(single.components[j].E.value / levels[j].E - 1));
    }
    // The bound is the same 0.3 % the global fit met above.
    EXPECT_GT(worst, 0.003);
}

// 40 draws × 3 levels × 2 parameters = 240 checks.
TEST(GlobalFit, StandardErrorsCoverTheTruth)
{
    // 40 draws of the series (128 points a curve, lighter starts); each E
    // and log₁₀ ν within 1.96 standard errors about 95 % of the time. Of
    // 240 such checks (six per draw, correlated within it) at least 216
    // (90 %) and at most 239: a binomial of 0.95 falls below 0.9 with
    // probability under 1e-3 even at a sixth of the checks independent.
    const std::vector<TLevel> levels = ThreeLevels();
    std::size_t covered = 0, checks = 0;
    for (std::uint64_t draw = 0; draw < 40; ++draw) {
        // Seeds 1000 to 1039 give each draw its own noise, and 128 points a curve keep each fit
        // small.
        const series::TSeries s = HeatingRateSeries(levels, 0.005, 1000 + draw, 128);
        series::TGlobalFitOptions options = Options(3);
        options.starts = 4;
        options.curveStarts = 8;
        const series::TGlobalFitResult r = series::FitSeries(s, options);
        // The draw number is printed when a fit returns no standard errors, so the failing seed
        // can be rerun.
        ASSERT_EQ(r.errors, fitting::TErrorsStatus::Computed) << draw;
        for (std::size_t j = 0; j < 3; ++j) {
            const series::TSeriesComponentResult& c = r.components[j];
            ASSERT_TRUE(c.E->error && c.log10Nu->error);
            // A check counts as covered when |fitted − true| ≤ 1.96 times its standard error.
            covered += std::fabs(c.E->value - levels[j].E) <= 1.96 * *c.E->error ? 1u : 0u;
            covered += std::fabs(c.log10Nu->value - std::log10(levels[j].nu)) <= 1.96 * *c.log10Nu->error ? 1u : 0u;
            checks += 2;
        }
    }
    EXPECT_GE(covered, 216u) << covered << " of " << checks;
    // All 240 covered would point to standard errors wider than the scatter they describe.
    EXPECT_LT(covered, checks);
}

// Two levels, ten partial heatings at one rate: each curve holds what its
// Tstop left.
series::TSeries TstopSeries(const std::vector<TLevel>& levels, double noise, std::uint64_t seed)
{
    // Ten curves at β = 2 K/min, named tstop0.csv to tstop9.csv. Each runs over 200 points from 50
    // K below the first level's peak to 40 K above the last level's peak. T1 and T2 are those peak
    // temperatures for a full heating at this rate.
    series::TSeries s;
    TNormal normal(seed);
    const double beta = 2;
    const double T1 = FirstOrderTm(levels.front(), beta), T2 = FirstOrderTm(levels.back(), beta);
    for (int k = 0; k < 10; ++k) {
        kinetics::TThermalHistory history;
        history.BetaKPerMin = beta;
        // k = 0 stops 30 K below the first peak and k = 9 stops 24 K above it, in 6 K steps.
        history.TstopK = T1 - 30 + 6.0 * k;  // from below the first peak to past it
        s.curves.push_back(
            MakeCurve(levels, history, T1 - 50, T2 + 40, 200, noise, normal, "tstop" + std::to_string(k) + ".csv"));
    }
    return s;
}

TEST(GlobalFit, PartialHeatingSeriesSharesOnePopulation)
{
    // Two first-order levels with populations 1e9 and 2e9.
    const std::vector<TLevel> levels = {{0.95, 1e13, 1e9}, {1.15, 8e14, 2e9}};
    const series::TSeries s = TstopSeries(levels, 0.005, 3);
    // The series must read as partial heating before its fit is checked.
    ASSERT_TRUE(s.IsPartialHeating());
    const series::TGlobalFitResult r = series::FitSeries(s, Options(2));
    ASSERT_TRUE(r.converged) << fitting::ToText(r.end) << " " << r.solverMessage;
    // A shared population gives 6 free parameters, against 2 + 2 × 10 if each curve had its own.
    EXPECT_EQ(r.freeParameters, 2u * 3u);  // E, log₁₀ ν and one population each
    for (std::size_t j = 0; j < 2; ++j) {
        SCOPED_TRACE("level " + std::to_string(j + 1));
        const series::TSeriesComponentResult& c = r.components[j];
        EXPECT_EQ(c.populationMode, series::TPopulationMode::Shared);
        EXPECT_NEAR(c.E->value, levels[j].E, 0.005 * levels[j].E);
        EXPECT_NEAR(c.log10Nu->value, std::log10(levels[j].nu), 0.1);
        ASSERT_TRUE(c.Nt);
        EXPECT_NEAR(c.Nt->value, levels[j].Nt, 0.02 * levels[j].Nt);
        EXPECT_TRUE(c.E->error && c.Nt->error);
    }
    // What each Tstop left of the first level, falling along the series.
    for (std::size_t k = 1; k < r.curves.size(); ++k)
        EXPECT_LT(r.curves[k].components[0].fraction, r.curves[k - 1].components[0].fraction);
    // The last Tstop, 24 K past the first peak, leaves under 20 % of the first level.
    EXPECT_LT(r.curves.back().components[0].fraction, 0.2);
    // The first Tstop, 30 K below that peak, leaves more than 95 %.
    EXPECT_GT(r.curves.front().components[0].fraction, 0.95);
}

TEST(GlobalFit, DosesMakeThePopulationsProportional)
{
    // One level at three rates, each curve given its own dose.
    const std::vector<TLevel> levels = {{1.0, 3e13, 1e9}};
    series::TSeries s;
    // doseGiven marks the series as carrying a dose on every curve; each curve's history holds its
    // own value.
    s.doseGiven = true;
    TNormal normal(11);
    const double doses[] = {0.5, 1.0, 2.0};
    const double betas[] = {1.0, 4.0, 16.0};
    for (int k = 0; k < 3; ++k) {
        kinetics::TThermalHistory history;
        history.BetaKPerMin = betas[k];
        history.Dose = doses[k];
        // Each window spans 50 K below to 30 K above that rate's peak, with 150 points.
        const double Tm = FirstOrderTm(levels[0], betas[k]);
        s.curves.push_back(
            MakeCurve(levels, history, Tm - 50, Tm + 30, 150, 0.005, normal, "dose" + std::to_string(k)));
    }
    const series::TGlobalFitResult r = series::FitSeries(s, Options(1));
    ASSERT_TRUE(r.converged);
    EXPECT_EQ(r.components[0].populationMode, series::TPopulationMode::Dose);
    // Only 3 free parameters: E, log₁₀ ν and a single population scaled by each dose.
    EXPECT_EQ(r.freeParameters, 3u);
    EXPECT_NEAR(r.components[0].Nt->value, 1e9, 0.01e9);
    // Each curve's population is its dose times the shared Nt. For example, dose 2 must give 2e9
    // within 2e7.
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(r.curves[std::size_t(k)].components[0].Nt->value, doses[k] * 1e9, 0.01e9 * doses[k]);
}

TEST(GlobalFit, FindsASharedThermalLag)
{
    // The sample lags 6 s behind the recorded temperature: 2 K at 20 K/min.
    const std::vector<TLevel> levels = {{1.0, 3e13, 1e9}};
    const double lagS = 6;
    series::TSeries s;
    TNormal normal(5);
    for (const double beta : {1.0, 5.0, 20.0}) {
        kinetics::TThermalHistory history;
        history.BetaKPerMin = beta;
        // A lag in seconds shifts the temperature by lag × β / 60. For example, 6 s at 20 K/min is
        // 2 K, and at 1 K/min it is 0.1 K.
        const double shift = lagS * beta / 60;
        const double Tm = FirstOrderTm(levels[0], beta);
        // The curve is computed on sample temperatures set back by the shift, so after the shift
        // is added the recorded range is again Tm − 50 to Tm + 30.
        series::TSeriesCurve curve =
            MakeCurve(levels, history, Tm - 50 - shift, Tm + 30 - shift, 150, 0.002, normal, "lag");
        for (double& T : curve.curve.T)
            T += shift;  // recorded ahead of the sample
        s.curves.push_back(curve);
    }
    series::TGlobalFitOptions options = Options(1);
    options.fitLag = true;
    const series::TGlobalFitResult r = series::FitSeries(s, options);
    ASSERT_TRUE(r.lagS);
    ASSERT_TRUE(r.lagS->error);
    // The lag must come back within 0.1 s of 6 s, with a standard error.
    EXPECT_NEAR(r.lagS->value, lagS, 0.1);
    EXPECT_NEAR(r.components[0].E->value, 1.0, 0.005);
    // Without it the same curves are fitted worse.
    const series::TGlobalFitResult plain = series::FitSeries(s, Options(1));
    // The fit without the lag must have more than twice the χ² of the fit with it.
    EXPECT_GT(plain.chi2, 2 * r.chi2);
}

TEST(GlobalFit, PerCurveSettingsFreeAParameterOnEveryCurve)
{
    const std::vector<TLevel> levels = ThreeLevels();
    const series::TSeries s = HeatingRateSeries(levels, 0.005, 9, 128);
    series::TGlobalFitOptions options = Options(3);
    // "E3" names the third component's energy, index 2, which is then freed separately on each
    // curve.
    options.perCurve = {series::ParseSeriesParamName("E3")};
    options.starts = 4;
    const series::TGlobalFitResult r = series::FitSeries(s, options);
    // The count is 25: E and log₁₀ ν shared for the first two levels (4), the third level's shared
    // log₁₀ ν (1), its E on each of the five curves (5), and 15 per-curve populations.
    EXPECT_EQ(r.freeParameters, 2u * 2u + 1u + 5u + 3u * 5u);
    // The freed energy leaves the shared results and appears in every curve's results. The other
    // components' energies stay shared only.
    EXPECT_FALSE(r.components[2].E);
    EXPECT_TRUE(r.components[2].log10Nu);
    for (const series::TCurveResult& curve : r.curves) {
        ASSERT_TRUE(curve.components[2].E) << curve.file;
        EXPECT_FALSE(curve.components[0].E);
    }
}

TEST(GlobalFit, ParameterNames)
{
    struct TCase {
        const char* text;
        series::TSeriesParam param;
        std::optional<std::size_t> component;
    };
    // A number suffix is 1-based, as "nu20" → 19 shows. With no suffix the name applies to every
    // component. "Sigma1" and "σ" are read as the same name as "sigma".
    const TCase cases[] = {
        {"E", series::TSeriesParam::E, {}},           {"E3", series::TSeriesParam::E, 2},
        {"nu", series::TSeriesParam::LogNu, {}},      {"nu20", series::TSeriesParam::LogNu, 19},
        {"b2", series::TSeriesParam::b, 1},           {"sigma", series::TSeriesParam::Sigma, {}},
        {"Sigma1", series::TSeriesParam::Sigma, 0},   {"σ", series::TSeriesParam::Sigma, {}},
        {"Nt", series::TSeriesParam::Population, {}}, {"Nt4", series::TSeriesParam::Population, 3},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.text);
        const series::TSeriesParamName name = series::ParseSeriesParamName(c.text);
        EXPECT_EQ(name.param, c.param);
        EXPECT_EQ(name.component, c.component);
    }
    // Refused: an empty name, suffix 0, suffix 21 (one past the largest accepted, 20), a leading
    // zero, an unknown name, trailing text after the number, and lowercase "e". Each refusal
    // message must contain the phrase for "parameter name".
    for (const char* bad : {"", "E0", "E21", "E02", "Tm", "nu1x", "e"})
        EXPECT_NE(MessageOf([&] { series::ParseSeriesParamName(bad); }).find("パラメータ名"), std::string::npos) << bad;
}

TEST(GlobalFit, RefusesSeriesItCannotFit)
{
    const std::vector<TLevel> levels = {{1.0, 3e13, 1e9}};
    // This series has at least three curves of 64 points, since curves[1] and curves[2] are
    // changed below.
    const series::TSeries two = HeatingRateSeries(levels, 0.005, 1, 64);
    series::TSeries one = two;
    one.curves.resize(1);
    series::TSeries gaussianTstop = two;
    // This Tstop lies 10 K above the second curve's start, so it is a real partial heating. The
    // Gaussian model is refused only for this series.
    gaussianTstop.curves[1].history.TstopK = gaussianTstop.curves[1].T0() + 10;
    series::TSeries badTstop = two;
    // This Tstop lies 10 K below the third curve's start, which the fit refuses for any model.
    badTstop.curves[2].history.TstopK = badTstop.curves[2].T0() - 10;
    struct TCase {
        const char* what;
        const series::TSeries* series;
        std::function<void(series::TGlobalFitOptions&)> change;
        const char* message;
    };
    // Each expected message part must name the cause: at least two curves, Poisson weights, a σ
    // column, the Gaussian model, Tstop, b with first-order kinetics, the nonexistent fourth
    // component, and the number of components.
    const TCase cases[] = {
        {"one curve", &one, [](auto&) {}, "2 本以上"},
        {"poisson", &two, [](auto& o) { o.weighting = fitting::TWeighting::Poisson; }, "ポアソン"},
        {"no sigma column", &two, [](auto& o) { o.weighting = fitting::TWeighting::Column; }, "σ の列"},
        {"gaussian after a partial heating", &gaussianTstop,
         [](auto& o) { o.models = {fitting::TComponentModel::Gaussian}; }, "ガウス"},
        {"tstop below the curve", &badTstop, [](auto&) {}, "Tstop"},
        {"b of first order", &two, [](auto& o) { o.perCurve = {series::ParseSeriesParamName("b")}; }, "b"},
        {"a fourth component", &two, [](auto& o) { o.share = {series::ParseSeriesParamName("E4")}; }, "E4"},
        {"models and count", &two,
         [](auto& o) {
             o.models = {fitting::TComponentModel::FirstOrder, fitting::TComponentModel::FirstOrder};
             o.components = 3;
         },
         "成分の数"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from one component, so "E4" names a component that does not exist. Two
        // models given against three components disagree.
        series::TGlobalFitOptions options = Options(1);
        c.change(options);
        const std::string message = MessageOf([&] { series::FitSeries(*c.series, options); });
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
}

}  // namespace
