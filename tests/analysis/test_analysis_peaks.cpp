// The peak finder against curves whose peaks are known: exact first-order
// curves on fine and coarse grids, overlapping traps, noise, and the public
// GLOCANIN reference curves.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ExactCurves.h"
#include "analysis/Peaks.h"
#include "fileio/MeasuredCurve.h"

using namespace analysis;

namespace {

using exact::Real;

struct TruthCase {
    double u;     // E/kTm
    double step;  // K
    double tmTolerance;
    double conditionTolerance;  // of the peak condition, relative
    double halfTolerance;       // of T1 and T2, K
};

// On exact first-order curves the interpolated Tm satisfies the peak
// condition βE/(kTm²) = ν·exp(−E/kTm): to 1e-9 on fine grids, and Tm lies
// within 0.01 K of the truth from a 1 K grid (in fact far closer: the
// interpolation is of degree 6 in ln I). Tm lies between the grid points, so
// the grid never hands the answer over.
TEST(FindPeaks, ExactFirstOrderPeaksAreMeasuredToTheirTruth)
{
    const TruthCase cases[] = {
        {10, 1, 0.01, 1e-6, 1e-6},    {20, 1, 0.01, 1e-6, 1e-6},   {30, 1, 0.01, 1e-6, 1e-6},
        {60, 1, 0.01, 1e-6, 1e-5},    {10, 0.1, 1e-8, 1e-9, 1e-9}, {20, 0.1, 1e-8, 1e-9, 1e-9},
        {30, 0.1, 1e-8, 1e-9, 1e-9},  {60, 0.1, 1e-8, 1e-9, 1e-9}, {10, 0.01, 1e-8, 1e-9, 1e-9},
        {60, 0.01, 1e-8, 1e-9, 1e-9},
    };
    for (const TruthCase& c : cases) {
        SCOPED_TRACE("E/kTm " + std::to_string(c.u) + ", step " + std::to_string(c.step));
        const Real Tm = 400.37L;
        const exact::TTrap trap = exact::FirstOrderPeakingAt(Tm, c.u);
        const Real z = Tm / c.u;
        const exact::TSamples s = exact::Sample(trap, std::ceil(trap.T0), Tm + 25 * z, c.step);
        const TPreparedCurve curve = PrepareCurve(s.T, s.I);
        const TPeakSearch search = FindPeaks(curve);
        ASSERT_EQ(search.peaks.size(), 1u);
        const TPeak& p = search.peaks[0];
        EXPECT_FALSE(p.shoulder);
        EXPECT_EQ(p.rank, 1u);
        EXPECT_NEAR(p.Tm, static_cast<double>(Tm), c.tmTolerance);
        const Real T = p.Tm;
        const Real lhs = trap.beta * trap.E / (exact::kEv * T * T);
        const Real rhs = trap.nu * std::exp(-trap.E / (exact::kEv * T));
        EXPECT_LT(std::fabs(lhs / rhs - 1), c.conditionTolerance);
        const Real Im = trap.Current(Tm);
        EXPECT_NEAR(static_cast<double>(p.Im / Im), 1.0, 10 * c.conditionTolerance);

        const Real T1 = exact::Solve([&](Real t) { return trap.Current(t) - Im / 2; }, Tm - 5 * z, Tm);
        const Real T2 = exact::Solve([&](Real t) { return Im / 2 - trap.Current(t); }, Tm, Tm + 8 * z);
        ASSERT_TRUE(p.T1 && p.T2) << p.halfWidthReason;
        EXPECT_NEAR(*p.T1, static_cast<double>(T1), c.halfTolerance);
        EXPECT_NEAR(*p.T2, static_cast<double>(T2), c.halfTolerance);
        EXPECT_EQ(p.halfWidthReason, "");
        EXPECT_NEAR(*p.Tau(), static_cast<double>(Tm - T1), 2 * c.halfTolerance + c.tmTolerance);
        EXPECT_NEAR(*p.Delta(), static_cast<double>(T2 - Tm), 2 * c.halfTolerance + c.tmTolerance);
        EXPECT_NEAR(*p.Omega(), static_cast<double>(T2 - T1), 2 * c.halfTolerance);
        EXPECT_NEAR(*p.MuG(), static_cast<double>((T2 - Tm) / (T2 - T1)), 1e-6);
        // The width from the curvature at the top: within a few per cent of
        // ω for this nearly Gaussian top.
        ASSERT_TRUE(p.curvatureWidth);
        EXPECT_NEAR(*p.curvatureWidth / *p.Omega(), 1.0, 0.1);
    }
}

// Measured curves have uneven steps (0.2–2.7 K in GLOCANIN x009) and
// backward ones; the peak is still found between the samples.
TEST(FindPeaks, UnevenAndBackwardStepsWork)
{
    const Real Tm = 421.3L;
    const exact::TTrap trap = exact::FirstOrderPeakingAt(Tm, 30);
    std::mt19937 generator(5);
    std::uniform_real_distribution<double> step(0.2, 2.7);
    std::vector<double> T, I;
    for (Real t = trap.T0 + 1; t < Tm + 120; t += step(generator)) {
        T.push_back(static_cast<double>(t));
        I.push_back(static_cast<double>(trap.Current(t)));
    }
    std::swap(T[10], T[11]);
    std::swap(I[10], I[11]);
    const TPeakSearch search = FindPeaks(PrepareCurve(T, I));
    ASSERT_EQ(search.peaks.size(), 1u);
    EXPECT_NEAR(search.peaks[0].Tm, static_cast<double>(Tm), 1e-3);
    ASSERT_TRUE(search.peaks[0].Omega());
}

// Two traps close together: the smaller makes no maximum of its own but a
// shoulder, found from the curvature near its own Tm, ranked below the main
// peak; a third, well apart, is a maximum again.
TEST(FindPeaks, ShoulderOfAHiddenTrap)
{
    exact::TTrap main = exact::FirstOrderPeakingAt(420, 35);
    exact::TTrap hidden = exact::FirstOrderPeakingAt(440, 35);
    exact::TTrap apart = exact::FirstOrderPeakingAt(520, 35);
    main.T0 = hidden.T0 = apart.T0 = 300;
    hidden.n0 = 0.35L * main.n0;
    apart.n0 = 0.2L * main.n0;
    const exact::TSamples s = exact::SampleSum({main, hidden, apart}, 300, 600, 1);
    const TPeakSearch search = FindPeaks(PrepareCurve(s.T, s.I));
    ASSERT_EQ(search.peaks.size(), 3u) << search.reason;
    const TPeak &a = search.peaks[0], &b = search.peaks[1], &c = search.peaks[2];
    EXPECT_FALSE(a.shoulder);
    EXPECT_TRUE(b.shoulder);
    EXPECT_FALSE(c.shoulder);
    // The main peak's flank bends the curve too, so the shoulder's curvature
    // peak lies some kelvin beyond the hidden trap's own Tm: a start value.
    EXPECT_NEAR(a.Tm, 420, 3);
    EXPECT_NEAR(b.Tm, 440, 10);
    EXPECT_NEAR(c.Tm, 520, 0.5);
    EXPECT_EQ(a.rank, 1u);
    EXPECT_GT(b.rank, 1u);
    ASSERT_TRUE(b.curvatureWidth);
    EXPECT_FALSE(b.T1 || b.T2);
    EXPECT_NE(b.halfWidthReason, "");
    // The main peak's high-temperature half point lies in the hidden trap's
    // current, which is still measured: it is found.
    EXPECT_TRUE(a.T1 && a.T2);

    // Without shoulders only the two maxima.
    TPeakOptions noShoulders;
    noShoulders.shoulders = false;
    EXPECT_EQ(FindPeaks(PrepareCurve(s.T, s.I), noShoulders).peaks.size(), 2u);

    // The most prominent two, in order of temperature.
    const std::vector<TPeak> two = MostProminent(search.peaks, 2);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_LT(two[0].Tm, two[1].Tm);
    EXPECT_EQ(two[0].rank + two[1].rank, 3u);
    EXPECT_EQ(MostProminent(search.peaks, 10).size(), 3u);
}

// A neighbour that keeps the curve above half height hides the half point:
// it is missing, with the reason, not made up.
TEST(FindPeaks, HalfPointsHiddenByNeighboursOrTheEnds)
{
    // ω is about 34 K: 38 K apart, two maxima with a valley above half height.
    exact::TTrap low = exact::FirstOrderPeakingAt(400, 30), high = exact::FirstOrderPeakingAt(438, 30);
    low.T0 = high.T0 = 300;
    const exact::TSamples s = exact::SampleSum({low, high}, 300, 540, 1);
    TPeakOptions maximaOnly;
    maximaOnly.shoulders = false;
    const TPeakSearch search = FindPeaks(PrepareCurve(s.T, s.I), maximaOnly);
    ASSERT_EQ(search.peaks.size(), 2u);
    EXPECT_TRUE(search.peaks[0].T1);
    EXPECT_FALSE(search.peaks[0].T2);
    EXPECT_FALSE(search.peaks[1].T1);
    EXPECT_TRUE(search.peaks[1].T2);
    EXPECT_EQ(search.peaks[0].halfWidthReason, "高温側の半値点が隣のピークに隠れています");
    EXPECT_EQ(search.peaks[1].halfWidthReason, "低温側の半値点が隣のピークに隠れています");

    // A curve cut off before the peak has fallen to half.
    const exact::TTrap one = exact::FirstOrderPeakingAt(400, 30);
    const exact::TSamples cut = exact::Sample(one, 330, 405, 1);
    const TPeakSearch cutSearch = FindPeaks(PrepareCurve(cut.T, cut.I));
    ASSERT_EQ(cutSearch.peaks.size(), 1u);
    EXPECT_TRUE(cutSearch.peaks[0].T1);
    EXPECT_FALSE(cutSearch.peaks[0].T2);
    EXPECT_EQ(cutSearch.peaks[0].halfWidthReason, "高温側の半値点が曲線の範囲の外です");
}

// With noise the finder reports the peak, not the noise: seeded draws of a
// single first-order peak with 1 % noise on a 1 K grid.
TEST(FindPeaks, NoiseMakesNoPeaks)
{
    int extra = 0;
    for (unsigned seed = 1; seed <= 40; ++seed) {
        exact::TTrap trap = exact::FirstOrderPeakingAt(400, 25);
        exact::TSamples s = exact::Sample(trap, 330, 520, 1);
        exact::AddNoise(s, 0.01, seed);
        const TPeakSearch search = FindPeaks(PrepareCurve(s.T, s.I));
        ASSERT_GE(search.peaks.size(), 1u);
        const auto top =
            std::find_if(search.peaks.begin(), search.peaks.end(), [](const TPeak& p) { return p.rank == 1; });
        EXPECT_FALSE(top->shoulder);
        EXPECT_NEAR(top->Tm, 400, 3);
        extra += static_cast<int>(search.peaks.size()) - 1;
    }
    EXPECT_LE(extra, 4);
}

TEST(FindPeaks, CurvesWithoutPeaks)
{
    const std::vector<double> T = {300, 301, 302, 303, 304, 305, 306, 307};
    struct Case {
        std::vector<double> I;
        const char* what;
    } cases[] = {
        {{0, 0, 0, 0, 0, 0, 0, 0}, "zero"},
        {{2, 2, 2, 2, 2, 2, 2, 2}, "flat"},
        {{-1, -2, -3, -2, -1, -2, -3, -2}, "negative"},
        {{1, 2, 3, 4, 5, 6, 7, 8}, "rising to the end"},
        {{8, 7, 6, 5, 4, 3, 2, 1}, "falling from the start"},
    };
    for (const Case& c : cases) {
        const TPeakSearch search = FindPeaks(PrepareCurve(T, c.I));
        EXPECT_TRUE(search.peaks.empty()) << c.what;
        EXPECT_NE(search.reason, "") << c.what;
    }
    // A plateau of equal samples is one maximum, in its middle.
    const TPeakSearch plateau = FindPeaks(PrepareCurve(T, {1, 2, 5, 5, 5, 2, 1, 0.5}, {1, 4, 0}));
    ASSERT_EQ(plateau.peaks.size(), 1u);
    EXPECT_NEAR(plateau.peaks[0].Tm, 303, 1);
}

TEST(FindPeaks, RefusesThresholdsOutsideTheUnitInterval)
{
    const exact::TSamples s = exact::Sample(exact::FirstOrderPeakingAt(400, 30), 350, 450, 1);
    const TPreparedCurve curve = PrepareCurve(s.T, s.I);
    for (double bad : {0.0, 1.0, -0.5, std::nan("")}) {
        TPeakOptions prominence, curvature;
        prominence.minProminence = bad;
        curvature.minShoulderCurvature = bad;
        EXPECT_THROW(FindPeaks(curve, prominence), EAnalysisInput);
        EXPECT_THROW(FindPeaks(curve, curvature), EAnalysisInput);
    }
    TPeakOptions margin;
    margin.noiseMargin = -1;
    EXPECT_THROW(FindPeaks(curve, margin), EAnalysisInput);
    EXPECT_THROW(SmoothedValueAt(curve, 340), EAnalysisInput);
    EXPECT_NEAR(SmoothedValueAt(curve, 400.5), static_cast<double>(exact::FirstOrderPeakingAt(400, 30).Current(400.5L)),
                1e-9 * curve.I[50]);
}

// The public reference curves (GLOCANIN, as distributed with tgcd), read
// here with a few lines; the program's file reader is not this library's.
struct GlowCurve {
    std::vector<double> T, I;
};

GlowCurve ReadGlowCurve(const std::string& name)
{
    const fileio::TMeasuredCurve measured = fileio::ReadMeasuredCurve(std::string(TSCSIM_GLOW_CURVES_DIR) + "/" + name);
    return GlowCurve{measured.T, measured.I};
}

std::vector<double> PeakTemperatures(const std::string& name, const TPeakOptions& options = {})
{
    const GlowCurve g = ReadGlowCurve(name);
    if (g.T.empty())
        return {};
    std::vector<double> Tm;
    for (const TPeak& p : FindPeaks(PrepareCurve(g.T, g.I), options).peaks)
        Tm.push_back(p.Tm);
    return Tm;
}

bool Near(const std::vector<double>& found, double T, double tolerance)
{
    return std::any_of(found.begin(), found.end(), [&](double t) { return std::fabs(t - T) < tolerance; });
}

TEST(FindPeaks, GlocaninReferenceCurves)
{
    // One first-order peak, fitted elsewhere at Tm = 490.47 K.
    const std::vector<double> x001 = PeakTemperatures("glocanin-x001.csv");
    ASSERT_EQ(x001.size(), 1u);
    EXPECT_NEAR(x001[0], 490.47, 0.05);

    // Four overlapping first-order peaks fitted at 417.21, 456.55, 484.05 and
    // 511.69 K: two are maxima, two only shoulders (or the faintest of
    // maxima), and a shoulder's curvature peak lies a few kelvin off.
    const std::vector<double> x002 = PeakTemperatures("glocanin-x002.csv");
    const double fitted[] = {417.21, 456.55, 484.05, 511.69};
    ASSERT_EQ(x002.size(), 4u);
    for (std::size_t k = 0; k < 4; ++k)
        EXPECT_NEAR(x002[k], fitted[k], 8) << k;

    // The measured curve, uneven steps, about nine peaks. Those that stand
    // out of its noise: maxima at about 389, 430, 488 and 555 K, shoulders
    // at about 461 and 589 K.
    const std::vector<double> x009 = PeakTemperatures("glocanin-x009.csv");
    EXPECT_EQ(x009.size(), 6u);
    for (double clear : {389.0, 430.0, 461.0, 488.0, 555.0, 589.0})
        EXPECT_TRUE(Near(x009, clear, 3)) << clear;
    // For start values, fainter ones too: the dip of the convex flank at
    // about 515 K and the shoulder at 615 K, close to a nine-peak fit.
    TPeakOptions starts;
    starts.noiseMargin = 0.5;
    starts.convexShoulders = true;
    const std::vector<double> faint = PeakTemperatures("glocanin-x009.csv", starts);
    EXPECT_GE(faint.size(), 8u);
    EXPECT_LE(faint.size(), 10u);
    for (double T : {515.0, 615.0})
        EXPECT_TRUE(Near(faint, T, 3)) << T;
}

}  // namespace
