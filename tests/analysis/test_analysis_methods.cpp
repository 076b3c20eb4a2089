// The energy methods and the released charge against exact first-order
// curves, and what each says when it cannot apply.
#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ExactCurves.h"
#include "analysis/Analysis.h"
#include "core/PhysicalConstants.h"

using namespace analysis;

namespace {

using exact::Real;

struct TrapRun {
    exact::TTrap trap;
    TPreparedCurve curve;
    TPeak peak;
};

// One first-order trap peaking at Tm with E/kTm = u, sampled from where the
// heating starts to exhaustion.
TrapRun FirstOrder(Real Tm, Real u, Real step = 1, Real beta = 1)
{
    TrapRun r;
    r.trap = exact::FirstOrderPeakingAt(Tm, u, beta);
    const exact::TSamples s = exact::Sample(r.trap, r.trap.T0, Tm + 30 * Tm / u, step);
    r.curve = PrepareCurve(s.T, s.I);
    const TPeakSearch search = FindPeaks(r.curve);
    EXPECT_EQ(search.peaks.size(), 1u);
    r.peak = search.peaks.at(0);
    return r;
}

// The initial rise ignores depletion, so it reads E a little low, more so
// the higher the fraction of Im it uses; at the default 10 % it is within
// 1 % for every E/kTm, and the standard error covers the scatter of the
// least squares, not that bias.
// The mean of noisy estimates, the mean of their standard errors and their
// actual scatter: honest errors make the last two agree.
struct TScatter {
    double mean = 0, meanError = 0, spread = 0;
};
TScatter Scatter(const std::vector<double>& E, const std::vector<double>& errors)
{
    TScatter s;
    for (std::size_t i = 0; i < E.size(); ++i) {
        s.mean += E[i] / static_cast<double>(E.size());
        s.meanError += errors[i] / static_cast<double>(E.size());
    }
    for (double e : E)
        s.spread += (e - s.mean) * (e - s.mean) / static_cast<double>(E.size() - 1);
    s.spread = std::sqrt(s.spread);
    return s;
}

TEST(InitialRise, RecoversEWithinOnePercent)
{
    for (double u : {10.0, 20.0, 30.0, 60.0}) {
        for (double step : {1.0, 0.25}) {
            SCOPED_TRACE("E/kTm " + std::to_string(u) + ", step " + std::to_string(step));
            const TrapRun r = FirstOrder(410.3L, u, step);
            const TInitialRise rise = InitialRise(r.curve, r.peak);
            ASSERT_TRUE(rise.Applied()) << rise.reason;
            const double E = static_cast<double>(r.trap.E);
            EXPECT_NEAR(rise.E / E, 1.0, 0.01);
            EXPECT_LT(rise.E, E);
            EXPECT_GT(rise.E_err, 0);
            EXPECT_EQ(rise.T_from, r.curve.T.front());
            EXPECT_LT(static_cast<double>(r.trap.Current(rise.T_to)), 0.1 * r.peak.Im);
            EXPECT_GT(static_cast<double>(r.trap.Current(rise.T_to + step)), 0.1 * r.peak.Im);
            EXPECT_GE(rise.points, 3u);
            // A lower fraction comes closer.
            const TInitialRise low = InitialRise(r.curve, r.peak, 0.02);
            EXPECT_LT(std::fabs(low.E / E - 1), std::fabs(rise.E / E - 1));
        }
    }
}

// With noise, the standard error says how far E scatters: over seeded
// draws the spread of E matches the mean standard error. Noise of 0.2 % of
// Im leaves only the rise above 2 % of Im (ten deviations), its upper part,
// where depletion bends the line most: E reads about 2 % low, not more.
TEST(InitialRise, StandardErrorIsHonest)
{
    const exact::TTrap trap = exact::FirstOrderPeakingAt(400, 30);
    std::vector<double> E, errors;
    for (unsigned seed = 1; seed <= 60; ++seed) {
        exact::TSamples s = exact::Sample(trap, 300, 460, 0.25L);
        exact::AddNoise(s, 0.002, seed);
        const TPreparedCurve c = PrepareCurve(s.T, s.I);
        const TPeakSearch search = FindPeaks(c);
        ASSERT_EQ(search.peaks.size(), 1u);
        const TInitialRise rise = InitialRise(c, search.peaks[0]);
        ASSERT_TRUE(rise.Applied()) << rise.reason;
        E.push_back(rise.E);
        errors.push_back(rise.E_err);
    }
    const auto [mean, meanError, spread] = Scatter(E, errors);
    EXPECT_NEAR(spread / meanError, 1.0, 0.35);
    EXPECT_NEAR(mean / static_cast<double>(trap.E), 0.985, 0.015);
}

TEST(InitialRise, WhenItCannotApply)
{
    const TrapRun r = FirstOrder(400, 30);
    // The curve starts above 10 % of Im: no rising edge below it.
    std::vector<double> T, I;
    for (std::size_t i = 0; i < r.curve.size(); ++i)
        if (r.curve.I[i] > 0.2 * r.peak.Im || r.curve.T[i] > r.peak.Tm) {
            T.push_back(r.curve.T[i]);
            I.push_back(r.curve.I[i]);
        }
    const TPreparedCurve late = PrepareCurve(T, I);
    const TPeak peak = FindPeaks(late).peaks.at(0);
    const TInitialRise rise = InitialRise(late, peak);
    EXPECT_FALSE(rise.Applied());
    EXPECT_NE(rise.reason.find("0.1"), std::string::npos) << rise.reason;
    // Two points only below the fraction.
    std::vector<double> T2, I2;
    std::size_t below = 0;
    for (std::size_t i = r.curve.size(); i-- > 0;)
        if (r.curve.T[i] > r.peak.Tm || (r.curve.I[i] <= 0.1 * r.peak.Im ? ++below <= 2 : true)) {
            T2.insert(T2.begin(), r.curve.T[i]);
            I2.insert(I2.begin(), r.curve.I[i]);
        }
    const TPreparedCurve two = PrepareCurve(T2, I2);
    const TInitialRise twoPoints = InitialRise(two, FindPeaks(two).peaks.at(0));
    EXPECT_FALSE(twoPoints.Applied());
    EXPECT_EQ(twoPoints.points, 2u);
    EXPECT_NE(twoPoints.reason.find("2 点"), std::string::npos) << twoPoints.reason;

    for (double bad : {0.0, 1.0, 1.5, -0.1})
        EXPECT_THROW(InitialRise(r.curve, r.peak, bad), EAnalysisInput);
    TPeak foreign = r.peak;
    foreign.index = r.curve.size() + 3;
    EXPECT_THROW(InitialRise(r.curve, foreign), EAnalysisInput);
}

// The range a user chooses: the points of the rising edge inside it (either
// way round, both ends included), each with its own (1/kT, ln I); the line
// through them; and the reasons where it holds fewer than three.
TEST(InitialRise, OverAChosenRange)
{
    const TrapRun r = FirstOrder(400, 30);
    const double E = static_cast<double>(r.trap.E);
    struct Case {
        double from, to;
        double tolerance;  // of E, which depletion bends the more the higher the range reaches
    } cases[] = {
        {300, 340, 2e-3},                // the low tail: E
        {340, 300, 2e-3},                // reversed
        {340.714285, 350.714286, 0.01},  // ends a hair beyond two samples (285.714… + k K)
        {330, 380, 0.05},
        {380, 900, 0.5},  // beyond the peak only the edge up to it counts
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + "–" + std::to_string(c.to));
        // The samples expected: those in the range, up to the peak's.
        std::vector<Real> inside;
        for (std::size_t i = 0; i <= r.peak.index; ++i)
            if (r.curve.T[i] >= std::min(c.from, c.to) - 1e-6 && r.curve.T[i] <= std::max(c.from, c.to) + 1e-6)
                inside.push_back(r.curve.T[i]);
        const TInitialRise rise = InitialRise(r.curve, r.peak, TRiseRange{c.from, c.to});
        ASSERT_TRUE(rise.Applied()) << rise.reason;
        ASSERT_EQ(rise.points, inside.size());
        ASSERT_EQ(rise.fitted.x.size(), inside.size());
        EXPECT_EQ(rise.T_from, static_cast<double>(inside.front()));
        EXPECT_EQ(rise.T_to, static_cast<double>(inside.back()));
        EXPECT_NEAR(rise.E / E, 1.0, c.tolerance);
        // Each point is a sample's own 1/kT and ln I, on the exact curve.
        for (std::size_t i = 0; i < inside.size(); ++i) {
            EXPECT_NEAR(rise.fitted.x[i], static_cast<double>(1 / (exact::kEv * inside[i])), 1e-12);
            EXPECT_NEAR(rise.fitted.y[i], static_cast<double>(std::log(r.trap.Current(inside[i]))), 1e-9);
        }
        ASSERT_TRUE(rise.fitted.line);
        EXPECT_DOUBLE_EQ(rise.fitted.line->slope, -rise.E);
        EXPECT_DOUBLE_EQ(rise.fitted.line->xFrom, InverseKT(rise.T_to));
        EXPECT_DOUBLE_EQ(rise.fitted.line->xTo, InverseKT(rise.T_from));
        // The edge is every sample from the curve's start to the peak.
        EXPECT_EQ(rise.edge.x.size(), r.peak.index + 1);
        EXPECT_FALSE(rise.edge.line);
    }
    const TInitialRise two = InitialRise(r.curve, r.peak, TRiseRange{330, 332});
    EXPECT_FALSE(two.Applied());
    EXPECT_EQ(two.points, 2u);
    EXPECT_FALSE(two.fitted.line);
    EXPECT_NE(two.reason.find("2 点"), std::string::npos) << two.reason;
    const TInitialRise none = InitialRise(r.curve, r.peak, TRiseRange{100, 200});
    EXPECT_FALSE(none.Applied());
    EXPECT_EQ(none.points, 0u);
    EXPECT_EQ(none.edge.x.size(), r.peak.index + 1);
    EXPECT_THROW(InitialRise(r.curve, r.peak, TRiseRange{std::nan(""), 340}), EAnalysisInput);
    EXPECT_THROW(InitialRise(r.curve, r.peak, TRiseRange{300, HUGE_VAL}), EAnalysisInput);
}

// The automatic range: up to the fraction of Im asked for, from the valley
// before the peak, leaving out what the noise swamps.
TEST(InitialRise, TheAutomaticRangeFollowsTheFraction)
{
    const TrapRun r = FirstOrder(400, 30);
    std::size_t previous = 0;
    for (double fraction : {0.01, 0.05, 0.1, 0.3}) {
        SCOPED_TRACE(fraction);
        const TInitialRise rise = InitialRise(r.curve, r.peak, fraction);
        ASSERT_TRUE(rise.Applied()) << rise.reason;
        EXPECT_LE(static_cast<double>(r.trap.Current(rise.T_to)), fraction * r.peak.Im);
        EXPECT_GT(static_cast<double>(r.trap.Current(rise.T_to + 1)), fraction * r.peak.Im);
        EXPECT_GT(rise.points, previous);
        previous = rise.points;
        // The same as the range chosen by hand.
        const TInitialRise same = InitialRise(r.curve, r.peak, TRiseRange{rise.T_from, rise.T_to});
        EXPECT_EQ(same.E, rise.E);
        EXPECT_EQ(same.fitted.x, rise.fitted.x);
    }
    // With noise the points below ten deviations are left out.
    exact::TSamples s = exact::Sample(r.trap, r.trap.T0, 470, 1);
    exact::AddNoise(s, 1e-3, 5);
    const TPreparedCurve noisy = PrepareCurve(s.T, s.I);
    const TPeak peak = FindPeaks(noisy).peaks.at(0);
    const TInitialRise rise = InitialRise(noisy, peak);
    ASSERT_TRUE(rise.Applied()) << rise.reason;
    EXPECT_GT(SmoothedValueAt(noisy, rise.T_from), kRiseNoiseFloor * noisy.noise);
    EXPECT_LT(SmoothedValueAt(noisy, rise.T_from - 1), kRiseNoiseFloor * noisy.noise);
}

// On a curve of two traps the initial rise belongs to the lowest-temperature
// maximum, however much more prominent a later one is (its rise lies on the
// first one's tail); Bucci works on the most prominent.
TEST(AnalyzeCurve, InitialRiseOnTheFirstMaximumBucciOnTheMostProminent)
{
    exact::TTrap small = exact::FirstOrderPeakingAt(330, 40, 0.5L), big = exact::FirstOrderPeakingAt(430, 40, 0.5L);
    small.n0 = 1e16;
    big.n0 = 1e17;
    small.T0 = big.T0 = 250;
    const exact::TSamples s = exact::SampleSum({small, big}, 250, 520, 0.5L);
    const TPreparedCurve c = PrepareCurve(s.T, s.I);
    TAnalysisSettings settings;
    settings.betaKPerMin = exact::KelvinPerMinute(0.5L);
    const TCurveAnalysis a = AnalyzeCurve(c, settings);
    ASSERT_EQ(a.search.peaks.size(), 2u);
    ASSERT_LT(a.search.peaks[0].Im, 0.5 * a.search.peaks[1].Im);
    ASSERT_TRUE(a.initialRise.Applied()) << a.initialRise.reason;
    EXPECT_LT(a.initialRise.T_to, a.search.peaks[0].Tm);
    EXPECT_NEAR(a.initialRise.E / static_cast<double>(small.E), 1.0, 0.01);
    ASSERT_TRUE(a.bucci.Applied()) << a.bucci.reason;
    EXPECT_GT(a.bucci.T_from, a.search.peaks[0].Tm);
    EXPECT_NEAR(a.bucci.E / static_cast<double>(big.E), 1.0, 0.01);
}

TEST(Bucci, RecoversEAndNu)
{
    for (double u : {10.0, 20.0, 30.0, 60.0}) {
        SCOPED_TRACE("E/kTm " + std::to_string(u));
        const TrapRun r = FirstOrder(402.7L, u, 1, 0.05L);
        const TBucci bucci = BucciAnalysis(r.curve, r.peak, exact::KelvinPerMinute(0.05L));
        ASSERT_TRUE(bucci.Applied()) << bucci.reason;
        EXPECT_NEAR(bucci.E / static_cast<double>(r.trap.E), 1.0, 1e-3);
        ASSERT_TRUE(bucci.nu && bucci.nu_err);
        EXPECT_NEAR(*bucci.nu / static_cast<double>(r.trap.nu), 1.0, 0.05);
        EXPECT_LT(bucci.T_from, r.peak.Tm);
        EXPECT_GT(bucci.T_to, r.peak.Tm);
        // A wrong β moves ν by the same factor, not E.
        const TBucci twice = BucciAnalysis(r.curve, r.peak, exact::KelvinPerMinute(0.1L));
        EXPECT_DOUBLE_EQ(twice.E, bucci.E);
        EXPECT_NEAR(*twice.nu / *bucci.nu, 2.0, 1e-9);
        // Without β, E alone.
        const TBucci noRate = BucciAnalysis(r.curve, r.peak, std::nullopt);
        EXPECT_DOUBLE_EQ(noRate.E, bucci.E);
        EXPECT_FALSE(noRate.nu);
    }
}

// τ's integral carries each point's noise into every point below it, so the
// scatter about the line understates how far noise moves E; the standard
// error propagates the noise itself, and over seeded draws it matches the
// spread of E.
TEST(Bucci, StandardErrorIsHonest)
{
    const exact::TTrap trap = exact::FirstOrderPeakingAt(400, 30);
    std::vector<double> E, errors;
    for (unsigned seed = 1; seed <= 60; ++seed) {
        exact::TSamples s = exact::Sample(trap, trap.T0, 800, 0.5L);
        exact::AddNoise(s, 0.002, seed);
        const TPreparedCurve c = PrepareCurve(s.T, s.I);
        const TPeakSearch search = FindPeaks(c);
        ASSERT_EQ(search.peaks.size(), 1u);
        const TBucci bucci = BucciAnalysis(c, search.peaks[0], exact::KelvinPerMinute(trap.beta));
        ASSERT_TRUE(bucci.Applied()) << bucci.reason;
        E.push_back(bucci.E);
        errors.push_back(bucci.E_err);
    }
    const auto [mean, meanError, spread] = Scatter(E, errors);
    EXPECT_NEAR(spread / meanError, 1.0, 0.35);
    EXPECT_NEAR(mean / static_cast<double>(trap.E), 1.0, 0.01);
}

// The points are ln τ of the exact curve, τ = exp(E/kT)/ν for first order,
// whatever the grid: τ's integral is the library's, exact for cubics.
TEST(Bucci, ThePointsAreLnTau)
{
    for (double step : {0.5, 1.0, 2.0}) {
        SCOPED_TRACE("step " + std::to_string(step));
        const TrapRun r = FirstOrder(401.5L, 30, step, 1.0L / 30);
        const TBucci bucci = BucciAnalysis(r.curve, r.peak, exact::KelvinPerMinute(1.0L / 30));
        ASSERT_TRUE(bucci.Applied()) << bucci.reason;
        ASSERT_EQ(bucci.fitted.x.size(), bucci.points);
        const double E = static_cast<double>(r.trap.E), lnNu = static_cast<double>(std::log(r.trap.nu));
        double worst = 0;
        for (std::size_t i = 0; i < bucci.fitted.x.size(); ++i)
            worst = std::fmax(worst, std::fabs(bucci.fitted.y[i] - (E * bucci.fitted.x[i] - lnNu)));
        EXPECT_LT(worst, step * step * 2e-3);
        EXPECT_DOUBLE_EQ(*std::min_element(bucci.fitted.x.begin(), bucci.fitted.x.end()), InverseKT(bucci.T_to));
        EXPECT_DOUBLE_EQ(*std::max_element(bucci.fitted.x.begin(), bucci.fitted.x.end()), InverseKT(bucci.T_from));
        ASSERT_TRUE(bucci.fitted.line);
        EXPECT_DOUBLE_EQ(bucci.fitted.line->slope, bucci.E);
        EXPECT_NEAR(bucci.fitted.line->intercept, -std::log(*bucci.nu), 1e-12);
        EXPECT_NEAR(bucci.E / E, 1.0, 2e-4);
    }
}

// A second trap's peak beyond the valley is no part of τ: each peak of two
// gives its own trap.
TEST(Bucci, BesideAnotherPeak)
{
    exact::TTrap first = exact::FirstOrderPeakingAt(340, 45, 0.2L), second = exact::FirstOrderPeakingAt(460, 35, 0.2L);
    first.T0 = second.T0 = 250;
    const exact::TSamples s = exact::SampleSum({first, second}, 250, 560, 0.5L);
    const TPreparedCurve c = PrepareCurve(s.T, s.I);
    const TPeakSearch search = FindPeaks(c);
    ASSERT_EQ(search.peaks.size(), 2u);
    const TBucci one = BucciAnalysis(c, search.peaks[0], exact::KelvinPerMinute(0.2L));
    const TBucci two = BucciAnalysis(c, search.peaks[1], exact::KelvinPerMinute(0.2L));
    ASSERT_TRUE(one.Applied() && two.Applied()) << one.reason << two.reason;
    EXPECT_LT(one.T_to, c.T[search.peaks[0].rightValley]);
    EXPECT_NEAR(one.E / static_cast<double>(first.E), 1.0, 5e-3);
    EXPECT_NEAR(two.E / static_cast<double>(second.E), 1.0, 5e-3);
    EXPECT_NEAR(*one.nu / static_cast<double>(first.nu), 1.0, 0.1);
}

// A background the curve never falls through: the integral would hold it
// up to the end, so the method refuses below it and applies above it.
TEST(Bucci, OnABackground)
{
    const TrapRun r = FirstOrder(400, 30);
    std::vector<double> I = r.curve.I;
    for (double& i : I)
        i += 0.08 * r.peak.Im;
    const TPreparedCurve c = PrepareCurve(r.curve.T, I);
    const TPeak peak = FindPeaks(c).peaks.at(0);
    const TBucci below = BucciAnalysis(c, peak, 1.0);
    EXPECT_FALSE(below.Applied());
    EXPECT_NE(below.reason.find("0.05"), std::string::npos) << below.reason;
    EXPECT_TRUE(below.fitted.x.empty());
    const TBucci above = BucciAnalysis(c, peak, 1.0, 0.5);
    EXPECT_TRUE(above.Applied()) << above.reason;
    EXPECT_GT(above.points, 3u);
}

TEST(Bucci, WhenItCannotApply)
{
    const TrapRun r = FirstOrder(400, 30);
    // Cut off before the peak has fallen to 5 % of Im: τ would miss its tail.
    std::vector<double> T, I;
    for (std::size_t i = 0; i < r.curve.size() && r.curve.T[i] < r.peak.Tm + 8; ++i) {
        T.push_back(r.curve.T[i]);
        I.push_back(r.curve.I[i]);
    }
    const TPreparedCurve cut = PrepareCurve(T, I);
    const TPeak peak = FindPeaks(cut).peaks.at(0);
    EXPECT_FALSE(BucciAnalysis(cut, peak, 1.0).Applied());
    EXPECT_THROW(BucciAnalysis(r.curve, r.peak, 0.0), EAnalysisInput);
    EXPECT_THROW(BucciAnalysis(r.curve, r.peak, -1.0), EAnalysisInput);
    EXPECT_THROW(BucciAnalysis(r.curve, r.peak, 1.0, 1.0), EAnalysisInput);
}

// Curves of one trap at several heating rates on a 1 K grid: the peak
// condition is exact for first order, so the line ln(Tm²/β) against 1/kTm
// gives E to 1e-6 when Tm is interpolated well.
TEST(HeatingRate, RecoversEFromCurvesOnAOneKelvinGrid)
{
    struct Case {
        double E, nu;
    } cases[] = {{0.8, 1e9}, {1.2, 1e12}, {1.6, 1e16}};
    const std::vector<double> rates = {0.02, 0.1, 0.5, 2.0, 8.0};
    for (const Case& c : cases) {
        SCOPED_TRACE("E " + std::to_string(c.E));
        std::vector<TPreparedCurve> curves;
        for (double beta : rates) {
            exact::TTrap trap;
            trap.E = c.E;
            trap.nu = c.nu;
            trap.beta = beta;
            trap.T0 = 200;
            const Real Tm = exact::PeakTemperature(trap, 201, 1500);
            const exact::TSamples s = exact::Sample(trap, 200, Tm + 80, 1);
            curves.push_back(PrepareCurve(s.T, s.I));
        }
        std::vector<double> perMinute;
        for (double beta : rates)
            perMinute.push_back(exact::KelvinPerMinute(beta));
        const THeatingRate hr = HeatingRateMethod(curves, perMinute);
        ASSERT_TRUE(hr.Applied()) << hr.reason;
        EXPECT_NEAR(hr.E / c.E, 1.0, 1e-6);
        EXPECT_NEAR(hr.nu / c.nu, 1.0, 1e-4);
        ASSERT_TRUE(hr.E_err && hr.nu_err);
        EXPECT_LT(*hr.E_err, 1e-6 * c.E);
        EXPECT_EQ(hr.points.size(), rates.size());
    }
}

TEST(HeatingRate, FromGivenPairs)
{
    // Pairs on an exact line: E and ν as chosen, standard errors zero.
    const double E = 1.05, nu = 3e11;
    std::vector<THeatingRatePoint> points;
    for (double beta : {0.1, 0.3, 1.0, 3.0}) {
        exact::TTrap trap;
        trap.E = E;
        trap.nu = nu;
        trap.beta = beta;
        points.push_back({exact::KelvinPerMinute(beta), static_cast<double>(exact::PeakTemperature(trap, 200, 900))});
    }
    const THeatingRate hr = HeatingRateMethod(points);
    EXPECT_NEAR(hr.E / E, 1.0, 1e-9);
    EXPECT_NEAR(hr.nu / nu, 1.0, 1e-7);
    EXPECT_LT(*hr.E_err, 1e-9);

    // Scattered pairs: the textbook standard error of the slope,
    // s·sqrt(1/Σ(x − x̄)²), computed here on its own.
    std::vector<THeatingRatePoint> scattered = points;
    scattered[1].Tm += 0.5;
    scattered[2].Tm -= 0.3;
    std::vector<double> x, y;
    for (const THeatingRatePoint& p : scattered) {
        x.push_back(1 / (core::kBoltzmannEv * p.Tm));
        y.push_back(std::log(p.Tm * p.Tm / p.betaKPerMin));
    }
    double mx = 0, my = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        mx += x[i] / 4;
        my += y[i] / 4;
    }
    double sxx = 0, sxy = 0, ssr = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        sxx += (x[i] - mx) * (x[i] - mx);
        sxy += (x[i] - mx) * (y[i] - my);
    }
    const double slope = sxy / sxx;
    for (std::size_t i = 0; i < x.size(); ++i)
        ssr += std::pow(y[i] - my - slope * (x[i] - mx), 2);
    const THeatingRate s = HeatingRateMethod(scattered);
    EXPECT_NEAR(s.E, slope, 1e-9 * slope);
    EXPECT_NEAR(*s.E_err, std::sqrt(ssr / 2 / sxx), 1e-6 * *s.E_err);
    // ν's error by brute force: how ln ν = ln(E/k) − intercept moves with
    // each y_i = ln(Tm²/β), each with the pairs' scatter as its deviation.
    const double sigma = std::sqrt(ssr / 2);
    double variance = 0;
    for (std::size_t i = 0; i < scattered.size(); ++i) {
        const double h = 1e-6;
        std::vector<double> y2 = y;
        y2[i] += h;
        double my2 = 0, sxy2 = 0;
        for (std::size_t j = 0; j < y2.size(); ++j)
            my2 += y2[j] / 4;
        for (std::size_t j = 0; j < y2.size(); ++j)
            sxy2 += (x[j] - mx) * (y2[j] - my2);
        const double b2 = sxy2 / sxx, a2 = my2 - b2 * mx, a = my - slope * mx;
        const double dlnNu = (std::log(b2) - a2 - (std::log(slope) - a)) / h;
        variance += dlnNu * dlnNu * sigma * sigma;
    }
    EXPECT_NEAR(*s.nu_err / s.nu, std::sqrt(variance), 1e-4 * std::sqrt(variance));

    // Two rates: E and ν, no standard errors.
    const THeatingRate two = HeatingRateMethod({points[0], points[3]});
    EXPECT_TRUE(two.Applied());
    EXPECT_NEAR(two.E / E, 1.0, 1e-9);
    EXPECT_FALSE(two.E_err);
}

// The points are (1/kTm, ln(Tm²/β)) with β in K/s, the line through them of
// slope E and intercept ln(E/(kν)); two heating rates give the line through
// two points, E and ν without errors.
TEST(HeatingRate, PointsAndLineWithTwoAndWithManyRates)
{
    const double E = 0.95, nu = 2e11;
    for (const std::vector<double>& betas : std::vector<std::vector<double>>{{0.2, 5.0}, {0.1, 0.3, 1, 3, 10, 30}}) {
        SCOPED_TRACE(betas.size());
        std::vector<THeatingRatePoint> pairs;
        for (double beta : betas) {
            exact::TTrap trap;
            trap.E = E;
            trap.nu = nu;
            trap.beta = beta;
            pairs.push_back(
                {exact::KelvinPerMinute(beta), static_cast<double>(exact::PeakTemperature(trap, 200, 900))});
        }
        const THeatingRate hr = HeatingRateMethod(pairs);
        ASSERT_TRUE(hr.Applied()) << hr.reason;
        EXPECT_NEAR(hr.E / E, 1.0, 1e-9);
        EXPECT_NEAR(hr.nu / nu, 1.0, 1e-7);
        EXPECT_EQ(hr.E_err.has_value(), betas.size() > 2);
        EXPECT_EQ(hr.nu_err.has_value(), betas.size() > 2);
        ASSERT_EQ(hr.fitted.x.size(), betas.size());
        for (std::size_t i = 0; i < betas.size(); ++i) {
            const Real Tm = pairs[i].Tm;
            EXPECT_NEAR(hr.fitted.x[i], static_cast<double>(1 / (exact::kEv * Tm)), 1e-12);
            EXPECT_NEAR(hr.fitted.y[i], static_cast<double>(std::log(Tm * Tm / betas[i])), 1e-12);
        }
        ASSERT_TRUE(hr.fitted.line);
        EXPECT_DOUBLE_EQ(hr.fitted.line->slope, hr.E);
        EXPECT_NEAR(hr.fitted.line->intercept, std::log(E / (static_cast<double>(exact::kEv) * nu)), 1e-7);
    }
    // One heating rate twice: the points, no line.
    const THeatingRate one = HeatingRateMethod({{1.0, 400}, {1.0, 401}});
    EXPECT_FALSE(one.Applied());
    EXPECT_EQ(one.fitted.x.size(), 2u);
    EXPECT_FALSE(one.fitted.line);
}

TEST(HeatingRate, WhenItCannotApply)
{
    EXPECT_FALSE(HeatingRateMethod({{1.0, 400}}).Applied());
    EXPECT_FALSE(HeatingRateMethod({{1.0, 400}, {1.0, 401}}).Applied());  // one rate
    EXPECT_FALSE(HeatingRateMethod({{1.0, 400}, {2.0, 400}}).Applied());  // Tm does not move
    EXPECT_FALSE(HeatingRateMethod({{1.0, 410}, {2.0, 400}}).Applied());  // nor backwards
    EXPECT_FALSE(HeatingRateMethod({}).Applied());
    EXPECT_THROW(HeatingRateMethod({{0.0, 400}, {1.0, 410}}), EAnalysisInput);
    EXPECT_THROW(HeatingRateMethod({{1.0, -400}, {2.0, 410}}), EAnalysisInput);
    EXPECT_THROW(HeatingRateMethod({{1.0, std::nan("")}, {2.0, 410}}), EAnalysisInput);
    const TrapRun r = FirstOrder(400, 30);
    EXPECT_THROW(HeatingRateMethod({r.curve}, {1.0, 2.0}), EAnalysisInput);
    const TPreparedCurve flat = PrepareCurve({300, 301, 302, 303, 304}, {0, 0, 0, 0, 0});
    EXPECT_FALSE(HeatingRateMethod({r.curve, flat}, {1.0, 2.0}).Applied());
}

// TrapRun to exhaustion, a curve releases all the trapped charge: Q = q·Nt·S.
TEST(Charge, ReleasedChargeIsTheTrappedCharge)
{
    struct Case {
        double u, step, beta;
    } cases[] = {{10, 1, 1}, {20, 1, 0.1}, {30, 0.5, 1}, {60, 1, 5}, {60, 0.1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE("E/kTm " + std::to_string(c.u) + ", step " + std::to_string(c.step));
        const TrapRun r = FirstOrder(397.1L, c.u, c.step, c.beta);
        ASSERT_LT(r.trap.Remaining(r.curve.T.back()), 1e-12L);
        const double Nt = 2.5e13;  // 1/cm²
        const double S = static_cast<double>(r.trap.S);
        // The curve's current for Nt: the trap's scaled.
        std::vector<double> I = r.curve.I;
        for (double& i : I)
            i *= Nt * 1e4 / static_cast<double>(r.trap.n0);
        const TCharge charge = ReleasedCharge(PrepareCurve(r.curve.T, I), exact::KelvinPerMinute(c.beta), S);
        ASSERT_TRUE(charge.Q && charge.Nt) << charge.reason;
        EXPECT_NEAR(*charge.Q / (core::kElementaryCharge * Nt * 1e4 * S), 1.0, 1e-9);
        EXPECT_NEAR(*charge.Nt / Nt, 1.0, 1e-9);
        EXPECT_NEAR(charge.integral / *charge.Q, c.beta, 1e-12 * c.beta);
    }
}

// Over any stretch of the curve, ∫I dT is the charge that left the traps in
// it times β: q·S·n0·β·(n(T_first) − n(T_last))/n0, exactly, on uniform and
// uneven grids, cut at the peak or run to exhaustion.
TEST(Charge, TheIntegralOfAnyStretch)
{
    const exact::TTrap trap = exact::FirstOrderPeakingAt(400, 30);
    std::mt19937 generator(11);
    std::uniform_real_distribution<double> uneven(0.3, 1.7);
    struct Case {
        const char* what;
        double from, to, step;
        bool uniform;
    } cases[] = {
        {"to exhaustion", 300, 520, 1, true},      {"up to the peak", 300, 400, 1, true},
        {"the falling side", 400, 470, 0.5, true}, {"the middle, 2 K", 380, 420, 2, true},
        {"uneven steps", 300, 480, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<double> T, I;
        for (double t = c.from; t <= c.to + 1e-9; t += c.uniform ? c.step : uneven(generator)) {
            T.push_back(t);
            I.push_back(static_cast<double>(trap.Current(t)));
        }
        const TCharge charge = ReleasedCharge(PrepareCurve(T, I), exact::KelvinPerMinute(trap.beta), std::nullopt);
        const Real exact =
            exact::kQ * trap.S * trap.n0 * trap.beta * (trap.Remaining(T.front()) - trap.Remaining(T.back()));
        EXPECT_NEAR(charge.integral / static_cast<double>(exact), 1.0, 1e-5);
        EXPECT_NEAR(*charge.Q / static_cast<double>(exact / trap.beta), 1.0, 1e-5);
    }
}

TEST(Charge, WhatItNeeds)
{
    const TrapRun r = FirstOrder(400, 30);
    const TCharge noRate = ReleasedCharge(r.curve, std::nullopt, 1e-6);
    EXPECT_GT(noRate.integral, 0);
    EXPECT_FALSE(noRate.Q || noRate.Nt);
    EXPECT_NE(noRate.reason, "");
    const TCharge noArea = ReleasedCharge(r.curve, 1.0, std::nullopt);
    EXPECT_TRUE(noArea.Q);
    EXPECT_FALSE(noArea.Nt);
    EXPECT_EQ(noArea.reason, "トラップ密度には電極面積が必要です");
    const TCharge both = ReleasedCharge(r.curve, 1.0, 1e-6);
    EXPECT_TRUE(both.Q && both.Nt);
    EXPECT_EQ(both.reason, "");
    const TCharge neither = ReleasedCharge(r.curve, std::nullopt, std::nullopt);
    EXPECT_FALSE(neither.Q || neither.Nt);
    EXPECT_EQ(neither.reason, noRate.reason);
    EXPECT_THROW(ReleasedCharge(r.curve, 0.0, 1e-6), EAnalysisInput);
    EXPECT_THROW(ReleasedCharge(r.curve, 1.0, -1e-6), EAnalysisInput);
    EXPECT_THROW(ReleasedCharge(r.curve, std::nan(""), 1e-6), EAnalysisInput);
}

// The whole analysis as the command and the window show it.
TEST(AnalyzeCurve, EveryMethodOnOneCurve)
{
    const TrapRun r = FirstOrder(405, 25, 1, 1.0L / 30);
    TAnalysisSettings settings;
    settings.betaKPerMin = exact::KelvinPerMinute(1.0L / 30);
    settings.area = static_cast<double>(r.trap.S);
    const TCurveAnalysis a = AnalyzeCurve(r.curve, settings);
    ASSERT_EQ(a.search.peaks.size(), 1u);
    ASSERT_EQ(a.shapes.size(), 1u);
    const double E = static_cast<double>(r.trap.E);
    EXPECT_NEAR(*a.shapes[0].generalOrder.omega / E, 1.0, 0.03);
    EXPECT_NEAR(*a.shapes[0].order, 1.0, 0.03);
    EXPECT_NEAR(a.initialRise.E / E, 1.0, 0.01);
    EXPECT_NEAR(a.bucci.E / E, 1.0, 1e-3);
    EXPECT_NEAR(*a.charge.Nt / static_cast<double>(r.trap.n0 * 1e-4L), 1.0, 1e-9);

    // A curve without a peak: every method says why, nothing throws.
    const TCurveAnalysis none = AnalyzeCurve(PrepareCurve({300, 301, 302, 303, 304}, {0, 0, 0, 0, 0}), settings);
    EXPECT_TRUE(none.search.peaks.empty());
    EXPECT_FALSE(none.initialRise.Applied());
    EXPECT_FALSE(none.bucci.Applied());
    EXPECT_EQ(*none.charge.Q, 0.0);
    // Bad settings are refused even where no method would reach them.
    TAnalysisSettings bad = settings;
    bad.riseFraction = 2;
    EXPECT_THROW(AnalyzeCurve(PrepareCurve({300, 301, 302, 303, 304}, {0, 0, 0, 0, 0}), bad), EAnalysisInput);
}

}  // namespace

// Whatever the numbers, the analysis ends with results or the user's message:
// seeded random curves with wild currents, bunched and spread temperatures.
TEST(AnalyzeCurve, ArbitraryCurvesEndWithResultsOrAMessage)
{
    std::mt19937 generator(2024);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double wild[] = {0.0, 1e-300, -1e-300, 1e300, -1e300, 5e-324, 1.0, -1.0, 1e-12};
    for (int trial = 0; trial < 300; ++trial) {
        const std::size_t n = 5 + static_cast<std::size_t>(unit(generator) * 60);
        std::vector<double> T(n), I(n);
        double t = 1 + unit(generator) * 500;
        for (std::size_t i = 0; i < n; ++i) {
            const double kind = unit(generator);
            t += kind < 0.2 ? 1e-9 * t : kind < 0.9 ? unit(generator) * 3 : unit(generator) * 1e4;
            T[i] = unit(generator) < 0.05 ? t - 2 : t;  // now and then a backward step
            I[i] = unit(generator) < 0.3 ? wild[static_cast<std::size_t>(unit(generator) * 9) % 9]
                                         : std::exp(-std::pow((t - 300) / 40, 2)) + 0.1 * (unit(generator) - 0.5);
        }
        TAnalysisSettings settings;
        settings.betaKPerMin = 0.1;
        settings.area = 1e-6;
        try {
            const TPreparedCurve c = PrepareCurve(T, I);
            const TCurveAnalysis a = AnalyzeCurve(c, settings);
            for (const TPeak& p : a.search.peaks) {
                EXPECT_TRUE(std::isfinite(p.Tm));
                EXPECT_GE(p.Tm, c.T.front());
                EXPECT_LE(p.Tm, c.T.back());
            }
        } catch (const EAnalysisInput& e) {
            EXPECT_NE(std::string(e.what()), "");
        }
    }
}
