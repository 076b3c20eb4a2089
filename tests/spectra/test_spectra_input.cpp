// Curves and options that cannot be inverted are refused before any work
// with the user's message; data that can be inverted but with less than it
// seems (noisy or negative tails, a grid finer than the data carry, a grid
// partly beyond the curves) are inverted with a note that says so.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "SpectraTestCurves.h"
#include "spectra/Spectrum.h"
#include "spectra/SpectrumErrors.h"

namespace {

using namespace spectratest;
using spectra::InvertSpectrum;
using spectra::TSpectrumCurve;
using spectra::TSpectrumOptions;

// Three curves at 1, 4 and 16 K/min, each with 300 points over 150–500 K. They come from a
// Gaussian distribution centred at 0.9 eV with width 0.08 eV and Nt = 1e10. The default noise is 1
// % of each curve's peak.
std::vector<TSpectrumCurve> Gaussians(double noise = 0.01, std::uint64_t seed = 1)
{
    return Curves([](const std::vector<double>& T, double beta) { return GaussianCurrent(0.9, 0.08, 1e10, T, beta); },
                  noise, seed);
}

// Only the area is set; every other option keeps its default.
TSpectrumOptions Options()
{
    TSpectrumOptions options;
    options.area = kArea;
    return options;
}

// A note matches when it contains part anywhere.
bool HasNote(const spectra::TSpectrumResult& result, const std::string& part)
{
    for (const std::string& note : result.notes)
        if (note.find(part) != std::string::npos)
            return true;
    return false;
}

// Each case alters fresh curves or options and must throw ESpectrumInput whose message contains
// the given part. Curves are numbered from 1 in messages, so c[1] is "曲線 2". Any other exception
// escapes and fails the test.
TEST(SpectrumInput, WhatCannotBeInvertedIsRefusedWithItsReason)
{
    struct TCase {
        const char* name;
        std::function<void(std::vector<TSpectrumCurve>&, TSpectrumOptions&)> change;
        const char* message;  // a part of the message
    };
    const TCase cases[] = {
        {"no curve", [](auto& c, auto&) { c.clear(); }, "曲線がありません"},
        {"four points",
         [](auto& c, auto&) {
             c[1].T.resize(4);
             c[1].I.resize(4);
         },
         "曲線 2 の点が 4 個"},
        {"T and I of different lengths", [](auto& c, auto&) { c[0].I.pop_back(); }, "点の数が違います"},
        {"no heating rate", [](auto& c, auto&) { c[2].betaKPerMin = 0; }, "曲線 3 の昇温速度 β"},
        {"a temperature at 0 K", [](auto& c, auto&) { c[0].T[5] = 0; }, "温度 0 K"},
        {"a current that is not a number", [](auto& c, auto&) { c[0].I[7] = NAN; }, "数ではありません"},
        {"no positive current",
         [](auto& c, auto&) {
             for (double& I : c[1].I)
                 I = -std::fabs(I);
         },
         "曲線 2 に正の電流がありません"},
        {"one temperature only",
         [](auto& c, auto&) {
             for (double& T : c[0].T)
                 T = 300;
         },
         "温度が一つしかありません"},
        {"an empty energy range", [](auto&, auto& o) { o.EMinEv = o.EMaxEv = 1; }, "エネルギー格子 1–1 eV"},
        {"a negative energy", [](auto&, auto& o) { o.EMinEv = -0.1; }, "0 より大きい下限"},
        {"four levels", [](auto&, auto& o) { o.levels = 4; }, "点の数 4 は 5 から 501"},
        {"too many levels", [](auto&, auto& o) { o.levels = 5000; }, "点の数 5000"},
        {"a zero area", [](auto&, auto& o) { o.area = 0.0; }, "電極面積 S"},
        {"a zero ν", [](auto&, auto& o) { o.nu.nu = 0; }, "頻度因子 ν"},
        {"a law beyond the double range",
         [](auto&, auto& o) {
             // With A = 10 and B = 400 the law's ν leaves the double range by 2.5 eV, and that
             // energy is named in the message.
             o.nu.mode = spectra::TNuMode::CompensationLaw;
             o.nu.lawA = 10;
             o.nu.lawB = 400;
         },
         "E = 2.5 eV で数の範囲"},
        {"ν fitted from one curve",
         [](auto& c, auto& o) {
             c.resize(1);
             o.nu.mode = spectra::TNuMode::Fitted;
         },
         "昇温速度の違う曲線が 2 本以上"},
        {"ν fitted from curves of one heating rate",
         [](auto& c, auto& o) {
             for (TSpectrumCurve& curve : c)
                 curve.betaKPerMin = 4;
             o.nu.mode = spectra::TNuMode::Fitted;
         },
         "E と ν の両方は決まりません"},
        {"a given λ of 0",
         [](auto&, auto& o) {
             o.rule = spectra::TLambdaRule::Given;
             o.lambda = 0;
         },
         "λ は正の数"},
        {"two λ candidates", [](auto&, auto& o) { o.lambdaCount = 2; }, "λ の候補"},
        {"an exponential background", [](auto&, auto& o) { o.background = kinetics::TBackgroundKind::Exponential; },
         "定数か一次式"},
        {"too many replicates", [](auto&, auto& o) { o.bootstrap = 10001; }, "10000 回まで"},
        {"no time", [](auto&, auto& o) { o.maxSeconds = 0; }, "制限時間"},
        {"a grid beyond the curves' reach",
         [](auto&, auto& o) {
             // Levels of 3–5 eV hardly empty below 500 K even at 1 K/min, so this grid is refused
             // rather than inverted.
             o.EMinEv = 3;
             o.EMaxEv = 5;
         },
         "エネルギー格子 3–5 eV の準位は曲線の温度範囲 150–500 K にほとんど現れません"},
        {"a grid below it",
         [](auto&, auto& o) {
             // Levels of 0.01–0.2 eV would have emptied before 150 K, so the grid reaches no
             // level.
             o.EMinEv = 0.01;
             o.EMaxEv = 0.2;
         },
         "現れる準位 0 個"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TSpectrumCurve> curves = Gaussians();
        TSpectrumOptions options = Options();
        c.change(curves, options);
        try {
            InvertSpectrum(curves, options);
            ADD_FAILURE() << "not refused";
        } catch (const spectra::ESpectrumInput& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
}

TEST(SpectrumInput, AGridPartlyBeyondTheCurvesIsInvertedWhereTheyReach)
{
    // With the default grid, levels at both ends fall outside what the curves show, so reachFirst
    // is above 0 and reachLast is below the last index. g is held at zero there.
    const spectra::TSpectrumResult result = InvertSpectrum(Gaussians(), Options());
    EXPECT_GT(result.reachFirst, 0u);
    EXPECT_LT(result.reachLast + 1, result.E.size());
    for (std::size_t j = 0; j < result.E.size(); ++j) {
        if (j < result.reachFirst || j > result.reachLast) {
            EXPECT_EQ(result.g[j], 0);
        }
    }
    EXPECT_TRUE(HasNote(result, "曲線に現れる準位は"));
    // The deepest level reached is one the fastest heating still empties by
    // the curves' end: its peak temperature lies about there.
    kinetics::TTrap deepest;
    deepest.E = result.E[result.reachLast];
    deepest.Nu = kNu;
    deepest.Nt = 1;
    // The deepest reached level, heated at 16 K/min, peaks between 480 and 560 K, about where the
    // curves end at 500 K.
    const double Tm = kinetics::PeakOf(deepest, kinetics::THeating{150, kBetas.back(), kArea}).Tm;
    EXPECT_GT(Tm, 480);
    EXPECT_LT(Tm, 560);
}

TEST(SpectrumInput, AGridFinerThanTheDataCarryIsSaidWithTheResolution)
{
    // 501 levels over 0.6–1.2 eV gives a spacing of 0.6 / 500 = 0.0012 eV, the figure the note
    // must state.
    TSpectrumOptions options = Options();
    options.EMinEv = 0.6;
    options.EMaxEv = 1.2;
    options.levels = 501;
    // The noise is 5 % here, which widens the resolution the note compares against.
    const spectra::TSpectrumResult fine = InvertSpectrum(Gaussians(0.05), options);
    EXPECT_TRUE(HasNote(fine, "はこのデータの分解能"));
    EXPECT_TRUE(HasNote(fine, "格子の間隔 0.0012 eV"));
    // Still the distribution.
    ASSERT_EQ(fine.peaks.size(), 1u);
    EXPECT_NEAR(fine.peaks[0].centroid, 0.9, 0.02);
    const spectra::TSpectrumResult coarse = InvertSpectrum(Gaussians(0.05), Options());
    EXPECT_FALSE(HasNote(coarse, "はこのデータの分解能"));
}

TEST(SpectrumInput, NoisyAndNegativeTailsAreInvertedAndANegativeOffsetSaid)
{
    // 20 % noise: much of each tail negative, but no more than noise makes.
    const spectra::TSpectrumResult noisy = InvertSpectrum(Gaussians(0.2, 3), Options());
    EXPECT_FALSE(HasNote(noisy, "負の電流"));
    for (const double g : noisy.g)
        EXPECT_GE(g, 0);
    EXPECT_NEAR(noisy.Nt, 1e10, 0.15e10);
    // An offset below zero is more.
    std::vector<TSpectrumCurve> offset = Gaussians();
    for (TSpectrumCurve& curve : offset) {
        // Lowering each curve by 5 % of its peak gives tails whose mean is negative, and curve 1
        // is named in the note.
        const double largest = *std::max_element(curve.I.begin(), curve.I.end());
        for (double& I : curve.I)
            I -= 0.05 * largest;
    }
    const spectra::TSpectrumResult negative = InvertSpectrum(offset, Options());
    EXPECT_TRUE(HasNote(negative, "曲線 1 の裾の電流は平均して負です"));
}

TEST(SpectrumInput, PointsInAnyOrderGiveTheSameDistribution)
{
    std::vector<TSpectrumCurve> curves = Gaussians();
    const spectra::TSpectrumResult ordered = InvertSpectrum(curves, Options());
    for (TSpectrumCurve& curve : curves) {
        std::reverse(curve.T.begin(), curve.T.end());
        std::reverse(curve.I.begin(), curve.I.end());
    }
    const spectra::TSpectrumResult reversed = InvertSpectrum(curves, Options());
    // Reversing the points must not change the chosen λ at all, and g may differ only by 1e-6 of
    // Nt.
    EXPECT_EQ(reversed.lambda, ordered.lambda);
    for (std::size_t j = 0; j < ordered.g.size(); ++j)
        EXPECT_NEAR(reversed.g[j], ordered.g[j], 1e-6 * ordered.Nt);
    // The curves come back in the order given.
    EXPECT_EQ(reversed.curves[0].T, curves[0].T);
    // The first fitted value of the reversed input equals the last of the ordered one. The 1e-30
    // floor keeps the tolerance non-zero if that value is zero.
    EXPECT_NEAR(reversed.curves[0].fitted.front(), ordered.curves[0].fitted.back(),
                1e-9 * ordered.curves[0].fitted.back() + 1e-30);
}

}  // namespace
