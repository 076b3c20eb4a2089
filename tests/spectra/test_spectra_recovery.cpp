// The inversion of curves of known distributions at three heating rates with
// seeded noise: the maxima's centroids, Nt in total, ν where it is fitted,
// the width of what is narrow and of what is broad, the choice of λ under a
// change of noise, the resolution it states, its units, backgrounds, the
// compensation law, the bootstrap band and the time limit.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "SpectraTestCurves.h"
#include "core/PhysicalConstants.h"
#include "core/Units.h"
#include "spectra/Spectrum.h"

namespace {

using namespace spectratest;
using spectra::InvertSpectrum;
using spectra::TSpectrumOptions;
using spectra::TSpectrumResult;

using TCurrentOf = std::function<std::vector<double>(const std::vector<double>& T, double betaKPerMin, double nu)>;

std::vector<double> Sum(std::vector<double> a, const std::vector<double>& b)
{
    for (std::size_t i = 0; i < a.size(); ++i)
        a[i] += b[i];
    return a;
}

// An exponential tail of states, g = A·exp(−(E − Ea)/w) from Ea to Eb.
constexpr double kTailA = 1e11, kTailFrom = 0.6, kTailTo = 1.3, kTailWidth = 0.1;
double TailDensity(double E)
{
    return E >= kTailFrom && E <= kTailTo ? kTailA * std::exp(-(E - kTailFrom) / kTailWidth) : 0.0;
}
// Its integral and centroid in closed form.
double TailNt()
{
    return kTailA * kTailWidth * (1 - std::exp(-(kTailTo - kTailFrom) / kTailWidth));
}
double TailCentroid()
{
    const double span = kTailTo - kTailFrom, decay = std::exp(-span / kTailWidth);
    return kTailFrom + kTailWidth - span * decay / (1 - decay);
}

struct TKnown {
    std::string name;
    TCurrentOf current;
    std::vector<double> centroids;  // eV
    double Nt;                      // 1/cm²
    // The noise (of the largest current) at which ν is fitted. An
    // exponential tail is nearly the same tail under a shift in E, which is
    // what a change of ν makes of it: only its edges tell E from ν, and at
    // 1 % noise log₁₀ ν scatters by 0.15 over seeds.
    double nuNoise = 0.01;
};

std::vector<TKnown> KnownDistributions()
{
    return {
        {"two Gaussians 0.05 eV wide at 0.7 and 0.95 eV",
         [](const std::vector<double>& T, double beta, double nu) {
             return Sum(GaussianCurrent(0.7, 0.05, 1e10, T, beta, nu), GaussianCurrent(0.95, 0.05, 2e10, T, beta, nu));
         },
         {0.7, 0.95},
         3e10},
        {"an exponential tail",
         [](const std::vector<double>& T, double beta, double nu) {
             return DistributionCurrent(TailDensity, kTailFrom, kTailTo, T, beta, [nu](double) { return nu; });
         },
         {TailCentroid()},
         TailNt(),
         0.002},
        {"one discrete level",
         [](const std::vector<double>& T, double beta, double nu) { return LevelCurrent(0.85, 1e10, T, beta, nu); },
         {0.85},
         1e10},
        {"the kinetics library's Gaussian distribution",
         [](const std::vector<double>& T, double beta, double nu) {
             return GaussianCurrent(0.9, 0.08, 1e10, T, beta, nu);
         },
         {0.9},
         1e10},
    };
}

std::vector<spectra::TSpectrumCurve> CurvesOf(const TCurrentOf& current, double nu, std::uint64_t seed,
                                              double noise = 0.01)
{
    return Curves([&](const std::vector<double>& T, double beta) { return current(T, beta, nu); }, noise, seed);
}

TSpectrumOptions Options(double nu = kNu)
{
    TSpectrumOptions options;
    options.area = kArea;
    options.nu.nu = nu;
    return options;
}

void ExpectRecovered(const TSpectrumResult& result, const TKnown& known)
{
    ASSERT_EQ(result.peaks.size(), known.centroids.size());
    for (std::size_t p = 0; p < known.centroids.size(); ++p)
        EXPECT_NEAR(result.peaks[p].centroid, known.centroids[p], 0.02) << "peak " << p + 1;
    EXPECT_NEAR(result.Nt, known.Nt, 0.03 * known.Nt);
}

TEST(SpectrumRecovery, KnownDistributionsAtTheirNu)
{
    for (const TKnown& known : KnownDistributions()) {
        for (std::uint64_t seed : {1u, 2u}) {
            SCOPED_TRACE(known.name + ", noise seed " + std::to_string(seed));
            ExpectRecovered(InvertSpectrum(CurvesOf(known.current, kNu, seed), Options()), known);
        }
    }
}

TEST(SpectrumRecovery, KnownDistributionsWithTheirNuFitted)
{
    // ν off the coarse scan's whole decades, so that the refinement has to
    // find it.
    const double nu = 2.5e12;
    for (const TKnown& known : KnownDistributions()) {
        SCOPED_TRACE(known.name);
        TSpectrumOptions options = Options();
        options.nu.mode = spectra::TNuMode::Fitted;
        const TSpectrumResult result = InvertSpectrum(CurvesOf(known.current, nu, 1, known.nuNoise), options);
        ExpectRecovered(result, known);
        EXPECT_NEAR(result.log10Nu, std::log10(nu), 0.1);
        ASSERT_TRUE(result.log10NuError.has_value());
        EXPECT_GT(*result.log10NuError, 0);
        EXPECT_LT(*result.log10NuError, 0.1);
        EXPECT_NEAR(*result.nuError, result.nu * std::log(10.0) * *result.log10NuError, 1e-9 * result.nu);
    }
}

TEST(SpectrumRecovery, ADiscreteLevelIsOneNarrowPeakAtItsEnergy)
{
    const TKnown level = KnownDistributions()[2];
    for (double E : {0.6, 0.85, 1.1}) {
        SCOPED_TRACE("E = " + std::to_string(E));
        const TSpectrumResult result = InvertSpectrum(
            Curves([E](const std::vector<double>& T, double beta) { return LevelCurrent(E, 1e10, T, beta); }, 0.01, 1),
            Options());
        ASSERT_EQ(result.peaks.size(), 1u);
        EXPECT_NEAR(result.peaks[0].maximum, E, 0.01);
        EXPECT_NEAR(result.peaks[0].centroid, E, 0.02);
        // As narrow as the data allow.
        EXPECT_LE(result.peaks[0].width, result.resolutionEv);
        EXPECT_LT(result.peaks[0].width, 0.05);
        EXPECT_NEAR(result.peaks[0].Nt, 1e10, 3e8);
    }
}

TEST(SpectrumRecovery, ABroadGaussianKeepsItsWidth)
{
    for (double sigma : {0.06, 0.1}) {
        SCOPED_TRACE("sigma = " + std::to_string(sigma));
        const TSpectrumResult result =
            InvertSpectrum(Curves([sigma](const std::vector<double>& T,
                                          double beta) { return GaussianCurrent(0.9, sigma, 1e10, T, beta); },
                                  0.01, 1),
                           Options());
        ASSERT_EQ(result.peaks.size(), 1u);
        // FWHM = 2·√(2 ln 2)·σ, widened only by the resolution.
        const double fwhm = 2 * std::sqrt(2 * std::log(2.0)) * sigma;
        EXPECT_GE(result.peaks[0].width, 0.95 * fwhm);
        EXPECT_LE(result.peaks[0].width, std::hypot(fwhm, result.resolutionEv) * 1.05);
        EXPECT_NEAR(result.peaks[0].maximum, 0.9, 0.01);
    }
}

TEST(SpectrumLambda, TheLCurvesChoiceIsStableUnderAChangeOfNoise)
{
    const TKnown two = KnownDistributions()[0];
    double lowest = INFINITY, highest = 0;
    for (std::uint64_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE("noise seed " + std::to_string(seed));
        const TSpectrumResult result = InvertSpectrum(CurvesOf(two.current, kNu, seed), Options());
        EXPECT_EQ(result.rule, spectra::TLambdaRule::LCurve);
        lowest = std::min(lowest, result.lambda);
        highest = std::max(highest, result.lambda);
        ExpectRecovered(result, two);
        // The chosen λ is one of the L-curve's points, well inside it.
        ASSERT_EQ(result.lcurve.size(), 49u);
        EXPECT_GT(result.lambda, result.lcurve.front().lambda * 10);
        EXPECT_LT(result.lambda, result.lcurve.back().lambda / 10);
    }
    // Within a decade.
    EXPECT_LE(highest / lowest, 10.0);
}

TEST(SpectrumLambda, TheLCurveRisesInResidualAndFallsInRoughness)
{
    const TSpectrumResult result = InvertSpectrum(CurvesOf(KnownDistributions()[0].current, kNu, 1), Options());
    for (std::size_t k = 1; k < result.lcurve.size(); ++k) {
        EXPECT_GT(result.lcurve[k].lambda, result.lcurve[k - 1].lambda);
        EXPECT_GE(result.lcurve[k].residual, result.lcurve[k - 1].residual * (1 - 1e-9));
        EXPECT_LE(result.lcurve[k].roughness, result.lcurve[k - 1].roughness * (1 + 1e-9));
    }
}

TEST(SpectrumLambda, GcvAndAGivenLambdaRecoverTheGaussians)
{
    const TKnown two = KnownDistributions()[0];
    TSpectrumOptions options = Options();
    options.rule = spectra::TLambdaRule::Gcv;
    const TSpectrumResult gcv = InvertSpectrum(CurvesOf(two.current, kNu, 1), options);
    ExpectRecovered(gcv, two);
    // GCV's minimum among the candidates.
    for (const spectra::TLCurvePoint& point : gcv.lcurve)
        EXPECT_GE(point.gcv, std::min_element(gcv.lcurve.begin(), gcv.lcurve.end(), [](auto& a, auto& b) {
                                 return a.gcv < b.gcv;
                             })->gcv);
    options.rule = spectra::TLambdaRule::Given;
    options.lambda = 3;
    const TSpectrumResult given = InvertSpectrum(CurvesOf(two.current, kNu, 1), options);
    EXPECT_EQ(given.lambda, 3);
    ExpectRecovered(given, two);
}

// Two equal levels d apart: split into two maxima exactly when d exceeds the
// resolution the inversion states for them.
TEST(SpectrumResolution, TwoLevelsAreToldApartWhenFartherThanTheStatedResolution)
{
    struct TCase {
        double separation;
        bool split;
    };
    for (const TCase c : {TCase{0.01, false}, TCase{0.02, false}, TCase{0.06, true}, TCase{0.10, true}}) {
        SCOPED_TRACE("levels " + std::to_string(c.separation) + " eV apart");
        const double d = c.separation;
        const TSpectrumResult result = InvertSpectrum(Curves(
                                                          [d](const std::vector<double>& T, double beta) {
                                                              return Sum(LevelCurrent(0.85 - d / 2, 1e10, T, beta),
                                                                         LevelCurrent(0.85 + d / 2, 1e10, T, beta));
                                                          },
                                                          0.01, 1),
                                                      Options());
        EXPECT_EQ(result.peaks.size(), c.split ? 2u : 1u);
        if (c.split) {
            EXPECT_GT(d, result.resolutionEv);
            EXPECT_NEAR(result.peaks[0].centroid, 0.85 - d / 2, 0.01);
            EXPECT_NEAR(result.peaks[1].centroid, 0.85 + d / 2, 0.01);
        } else {
            EXPECT_LT(d, result.resolutionEv);
        }
    }
}

TEST(SpectrumResolution, ItIsStatedAtEveryReachedLevelAndCoarserWithMoreNoise)
{
    const TKnown two = KnownDistributions()[0];
    const TSpectrumResult quiet = InvertSpectrum(CurvesOf(two.current, kNu, 1, 0.002), Options());
    const TSpectrumResult noisy = InvertSpectrum(CurvesOf(two.current, kNu, 1, 0.05), Options());
    for (const TSpectrumResult* result : {&quiet, &noisy}) {
        for (std::size_t j = 0; j < result->E.size(); ++j) {
            if (j < result->reachFirst || j > result->reachLast) {
                EXPECT_TRUE(std::isnan(result->resolution[j]));
            } else {
                EXPECT_GT(result->resolution[j], 0);
            }
        }
    }
    EXPECT_GT(noisy.lambda, quiet.lambda);
    EXPECT_GT(noisy.resolutionEv, quiet.resolutionEv);
}

TEST(SpectrumUnits, WithoutAnAreaGIsTheChargePerEv)
{
    const TKnown two = KnownDistributions()[0];
    const auto curves = CurvesOf(two.current, kNu, 1, 0);
    TSpectrumOptions options = Options();
    options.rule = spectra::TLambdaRule::Given;
    options.lambda = 1;
    const TSpectrumResult perArea = InvertSpectrum(curves, options);
    options.area.reset();
    const TSpectrumResult charge = InvertSpectrum(curves, options);
    EXPECT_FALSE(charge.areaGiven);
    // q·S·Nt: the same distribution.
    const double perTrap = core::kElementaryCharge * kArea * core::PerM2FromPerCm2(1);
    EXPECT_NEAR(charge.Nt, perTrap * perArea.Nt, 1e-6 * charge.Nt);
    for (std::size_t j = 0; j < charge.g.size(); ++j)
        EXPECT_NEAR(charge.g[j], perTrap * perArea.g[j], 1e-6 * perTrap * perArea.g[j] + 1e-30);
    // And the charge each curve shows, ∫I dt (the traps all emptied by its end).
    for (const spectra::TSpectrumCurve& curve : curves) {
        double Q = 0;
        for (std::size_t i = 1; i < curve.T.size(); ++i)
            Q += 0.5 * (curve.I[i] + curve.I[i - 1]) * (curve.T[i] - curve.T[i - 1]) /
                core::KPerSFromKPerMin(curve.betaKPerMin);
        EXPECT_NEAR(charge.Nt, Q, 0.03 * Q) << "beta " << curve.betaKPerMin;
    }
}

// A free linear background trades a little with the deepest levels, whose
// rising edges slope at a curve's end like it: to 2 % of the largest current.
TEST(SpectrumBackground, AConstantOrLinearOffsetIsTakenOutOfTheDistribution)
{
    const TKnown two = KnownDistributions()[0];
    struct TCase {
        kinetics::TBackgroundKind kind;
        double offset, slope;  // of the curve's largest current; per K
    };
    for (const TCase c :
         {TCase{kinetics::TBackgroundKind::Constant, 0.03, 0}, TCase{kinetics::TBackgroundKind::Constant, -0.03, 0},
          TCase{kinetics::TBackgroundKind::Linear, 0.02, 1e-4}}) {
        SCOPED_TRACE("offset " + std::to_string(c.offset) + ", slope " + std::to_string(c.slope));
        auto curves = CurvesOf(two.current, kNu, 1);
        std::vector<std::vector<double>> added;
        for (spectra::TSpectrumCurve& curve : curves) {
            const double largest = *std::max_element(curve.I.begin(), curve.I.end());
            added.emplace_back();
            for (std::size_t i = 0; i < curve.T.size(); ++i) {
                added.back().push_back(largest * (c.offset + c.slope * (curve.T[i] - 300)));
                curve.I[i] += added.back().back();
            }
        }
        TSpectrumOptions options = Options();
        options.background = c.kind;
        const TSpectrumResult result = InvertSpectrum(curves, options);
        ExpectRecovered(result, two);
        for (std::size_t k = 0; k < curves.size(); ++k) {
            const double largest = *std::max_element(curves[k].I.begin(), curves[k].I.end());
            for (std::size_t i = 0; i < curves[k].T.size(); i += 37)
                EXPECT_NEAR(result.curves[k].background[i], added[k][i], 0.02 * largest);
        }
        // Left in, a negative offset is more negative current than noise
        // makes, and the user is told.
        if (c.offset < 0) {
            options.background = kinetics::TBackgroundKind::None;
            const TSpectrumResult without = InvertSpectrum(curves, options);
            bool told = false;
            for (const std::string& note : without.notes)
                told = told || note.find("負の電流") != std::string::npos;
            EXPECT_TRUE(told);
            EXPECT_GT(without.fom, result.fom);
        }
    }
}

TEST(SpectrumNu, ACompensationLawGivesEachLevelItsOwnNu)
{
    // ln ν = a + b·E: ν from 1e10 Hz at 0.6 eV up by a decade per 0.1 eV.
    const double b = std::log(10.0) / 0.1, a = std::log(1e10) - b * 0.6;
    auto nuOf = [a, b](double E) { return std::exp(a + b * E); };
    auto current = [&](const std::vector<double>& T, double beta) {
        return DistributionCurrent([](double E) { return 1e11 * std::exp(-0.5 * std::pow((E - 0.9) / 0.05, 2)); }, 0.6,
                                   1.2, T, beta, nuOf);
    };
    const double Nt = 1e11 * 0.05 * std::sqrt(2 * M_PI);
    TSpectrumOptions options = Options();
    options.nu.mode = spectra::TNuMode::CompensationLaw;
    options.nu.lawA = a;
    options.nu.lawB = b;
    const double fwhm = 2 * std::sqrt(2 * std::log(2.0)) * 0.05;
    const TSpectrumResult law = InvertSpectrum(Curves(current, 0.01, 1), options);
    ASSERT_EQ(law.peaks.size(), 1u);
    EXPECT_NEAR(law.peaks[0].centroid, 0.9, 0.02);
    EXPECT_NEAR(law.Nt, Nt, 0.03 * Nt);
    EXPECT_NEAR(law.peaks[0].width, fwhm, 0.15 * fwhm);
    EXPECT_NEAR(law.log10Nu, std::log10(nuOf(law.peaks[0].maximum)), 0.05);
    // With one ν for every level the levels crowd together: ν rising with E
    // pulls the deeper ones down to the shallower ones' temperatures.
    const TSpectrumResult constant = InvertSpectrum(Curves(current, 0.01, 1), Options(nuOf(0.9)));
    ASSERT_EQ(constant.peaks.size(), 1u);
    EXPECT_LT(constant.peaks[0].width, 0.6 * fwhm);
}

TEST(SpectrumBootstrap, TheBandRepeatsForItsSeedAndWidensWithTheNoise)
{
    const TKnown two = KnownDistributions()[0];
    const auto curves = CurvesOf(two.current, kNu, 1);
    TSpectrumOptions options = Options();
    options.bootstrap = 40;
    options.seed = 7;
    const TSpectrumResult first = InvertSpectrum(curves, options);
    const TSpectrumResult again = InvertSpectrum(curves, options);
    options.seed = 8;
    const TSpectrumResult other = InvertSpectrum(curves, options);
    const TSpectrumResult noisy = InvertSpectrum(CurvesOf(two.current, kNu, 1, 0.05), options);
    EXPECT_EQ(first.bootstrapDone, 40u);
    EXPECT_EQ(first.gLow, again.gLow);
    EXPECT_EQ(first.gHigh, again.gHigh);
    EXPECT_NE(first.gHigh, other.gHigh);
    for (std::size_t j = 0; j < first.g.size(); ++j)
        EXPECT_LE(first.gLow[j], first.gHigh[j]);
    ASSERT_EQ(noisy.peaks.size(), first.peaks.size());
    for (std::size_t p = 0; p < first.peaks.size(); ++p) {
        const std::size_t j =
            std::size_t(std::lround((first.peaks[p].maximum - first.E[0]) / (first.E[1] - first.E[0])));
        // Open at the maximum and about the estimate (the replicates share
        // its bias towards smoothness: it may lie just outside).
        const double width = first.gHigh[j] - first.gLow[j];
        EXPECT_GT(width, 1e-3 * first.g[j]);
        EXPECT_LT(width, 0.1 * first.g[j]);
        EXPECT_GE(first.g[j], first.gLow[j] - width);
        EXPECT_LE(first.g[j], first.gHigh[j] + width);
        // Five times the noise: a band several times as wide.
        EXPECT_GT(noisy.gHigh[j] - noisy.gLow[j], 2 * width);
    }
}

TEST(SpectrumLimits, TheTimeLimitEndsTheSearchWithTheBestSoFar)
{
    TSpectrumOptions options = Options();
    options.nu.mode = spectra::TNuMode::Fitted;
    options.bootstrap = 1000;
    options.maxSeconds = 1e-3;
    const TSpectrumResult result = InvertSpectrum(CurvesOf(KnownDistributions()[0].current, kNu, 1), options);
    EXPECT_TRUE(result.timeLimit);
    EXPECT_LT(result.bootstrapDone, 1000u);
    EXPECT_EQ(result.g.size(), result.E.size());
    EXPECT_FALSE(result.notes.empty());
    EXPECT_FALSE(result.lcurve.empty());
    // Where the curves reach a deep grid only at a high ν, the time limit
    // still leaves a result, not a claim that no ν reaches it.
    options.EMinEv = 1.4;
    options.levels = 111;
    options.bootstrap = 0;
    options.maxSeconds = 1e-9;
    const TSpectrumResult deep = InvertSpectrum(CurvesOf(KnownDistributions()[0].current, kNu, 1), options);
    EXPECT_TRUE(deep.timeLimit);
    EXPECT_GE(deep.log10Nu, 12);
}

}  // namespace
