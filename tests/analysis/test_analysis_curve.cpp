// Making a curve ready for analysis: what is refused and with which message,
// sorting and merging, the noise estimate that decides the smoothing, and the
// Savitzky–Golay values and derivatives on even and uneven grids.
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/Curve.h"

using namespace analysis;

namespace {

std::vector<double> Grid(double from, double step, std::size_t n)
{
    std::vector<double> T(n);
    for (std::size_t i = 0; i < n; ++i)
        T[i] = from + step * static_cast<double>(i);
    return T;
}

std::string ErrorOf(std::vector<double> T, std::vector<double> I, TSmoothingOptions options = {})
{
    try {
        PrepareCurve(std::move(T), std::move(I), options);
    } catch (const EAnalysisInput& e) {
        return e.what();
    }
    return "";
}

TEST(PrepareCurve, RefusesWhatIsNoCurveNamingThePoint)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<double> T = {300, 301, 302, 303, 304, 305};
    const std::vector<double> I = {1, 2, 3, 2, 1, 0};
    struct Case {
        std::vector<double> T, I;
        std::string message;
    } cases[] = {
        {T, {1, 2, 3}, "温度と電流の点数が違います（温度 6 点、電流 3 点）"},
        {{300, 301, 302, 303}, {1, 2, 3, 4}, "点が 4 点しかありません。解析には 5 点以上が必要です"},
        {{300, 301, nan, 303, 304, 305}, I, "3 点目の温度 NaN K は正の有限の値ではありません"},
        {{300, 301, 302, 303, 304, -5}, I, "6 点目の温度 -5 K は正の有限の値ではありません"},
        {{0, 301, 302, 303, 304, 305}, I, "1 点目の温度 0 K は正の有限の値ではありません"},
        {T, {1, 2, 3, inf, 1, 0}, "4 点目の電流 ∞ は有限の値ではありません"},
        {{300, 300, 301, 301, 302, 302}, I, "温度の違う点が 3 点しかありません。解析には 5 点以上が必要です"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ErrorOf(c.T, c.I), c.message);

    EXPECT_NE(ErrorOf(T, I, {2, 4, 0}), "");    // an even window
    EXPECT_NE(ErrorOf(T, I, {103, 4, 0}), "");  // beyond the largest
    EXPECT_NE(ErrorOf(T, I, {0, 1, 0}), "");    // degree 1
    EXPECT_NE(ErrorOf(T, I, {0, 7, 0}), "");
    EXPECT_NE(ErrorOf(T, I, {0, 4, 5}), "");  // a derivative window below 7
    EXPECT_EQ(ErrorOf(T, I, {5, 4, 9}), "");
    // Negative currents are measurements, not errors.
    EXPECT_EQ(ErrorOf(T, {-1e-13, 2, 3, 2, 1, -3e-14}), "");
}

TEST(PrepareCurve, SortsBackwardStepsAndMergesRepeatedTemperatures)
{
    const TPreparedCurve c = PrepareCurve({303, 300, 301, 302, 301, 304, 305}, {4, 1, 2, 3, 6, 5, 6}, {1, 4, 0});
    EXPECT_EQ(c.T, (std::vector<double>{300, 301, 302, 303, 304, 305}));
    EXPECT_EQ(c.I, (std::vector<double>{1, 4, 3, 4, 5, 6}));
    EXPECT_EQ(c.mergedPoints, 1u);
    EXPECT_EQ(c.smooth, c.I);
}

TEST(PrepareCurve, NoiseEstimateChoosesTheSmoothing)
{
    // A smooth peak with Gaussian noise of known deviation: the estimate
    // finds it, and decides between measuring the curve as it is and
    // smoothing it.
    const std::vector<double> T = Grid(300, 0.5, 801);
    std::vector<double> clean(T.size());
    for (std::size_t i = 0; i < T.size(); ++i)
        clean[i] = 1e-11 * std::exp(-0.5 * std::pow((T[i] - 450) / 25, 2));
    struct Case {
        double sigma;  // relative to the peak
        int window;
    } cases[] = {{0, 1}, {1e-7, 1}, {1e-4, kNoisyCurveWindow}, {1e-2, kNoisyCurveWindow}};
    for (const Case& c : cases) {
        std::mt19937 generator(7);
        std::normal_distribution<double> noise(0.0, c.sigma * 1e-11);
        std::vector<double> I = clean;
        for (double& i : I)
            i += noise(generator);
        const TPreparedCurve p = PrepareCurve(T, I);
        EXPECT_EQ(p.window, c.window) << c.sigma;
        EXPECT_EQ(p.derivativeWindow, c.window == 1 ? 7 : 2 * c.window + 1);
        if (c.sigma > 0)
            EXPECT_NEAR(p.noise / (c.sigma * 1e-11), 1.0, 0.15) << c.sigma;
        else
            EXPECT_LT(p.noise, 1e-6 * 1e-11);
    }
}

// The estimate is a median of absolute residuals scaled to a standard
// deviation: for Gaussian noise it is the deviation itself. On a long curve
// (where the median's own scatter is a few parts in a thousand) it matches
// the sample deviation of the noise actually added, on even and uneven
// grids, to one per cent.
TEST(PrepareCurve, NoiseEstimateIsTheDeviationOfGaussianNoise)
{
    constexpr std::size_t n = 100001;
    for (bool uniform : {true, false}) {
        for (unsigned seed : {3u, 4u}) {
            SCOPED_TRACE(std::string(uniform ? "even" : "uneven") + " grid, seed " + std::to_string(seed));
            std::mt19937 generator(seed);
            std::uniform_real_distribution<double> step(0.5, 1.5);
            std::normal_distribution<double> noise(0.0, 2e-3);
            std::vector<double> T(n), I(n);
            double sum = 0, squares = 0;
            double t = 300;
            for (std::size_t i = 0; i < n; ++i) {
                T[i] = t;
                t += uniform ? 0.01 : 0.01 * step(generator);
                const double e = noise(generator);
                sum += e;
                squares += e * e;
                I[i] = std::exp(-0.5 * std::pow((T[i] - 800) / 150, 2)) + e;
            }
            const double count = static_cast<double>(n);
            const double mean = sum / count, sigma = std::sqrt(squares / count - mean * mean);
            const TPreparedCurve p = PrepareCurve(T, I);
            EXPECT_EQ(p.uniform, uniform);
            EXPECT_NEAR(p.noise / sigma, 1.0, 0.01);
        }
    }
}

// Savitzky–Golay of degree 4 reproduces a quartic exactly, value, slope and
// curvature, at every point including the ends, whatever the spacing: the
// local fits run in the true temperatures.
TEST(PrepareCurve, SmoothingAndDerivativesAreExactForAQuartic)
{
    auto f = [](double T) {
        const double x = (T - 400) / 50;
        return 3 - x + 2 * x * x - 0.5 * x * x * x + 0.25 * x * x * x * x;
    };
    auto df = [](double T) {
        const double x = (T - 400) / 50;
        return (-1 + 4 * x - 1.5 * x * x + x * x * x) / 50;
    };
    auto d2f = [](double T) {
        const double x = (T - 400) / 50;
        return (4 - 3 * x + 3 * x * x) / 2500;
    };
    std::vector<double> uniform = Grid(300, 1, 201), uneven;
    std::mt19937 generator(3);
    std::uniform_real_distribution<double> step(0.2, 2.7);  // as a measured curve's steps
    for (double T = 300; T < 500; T += step(generator))
        uneven.push_back(T);
    for (const std::vector<double>* grid : {&uniform, &uneven}) {
        std::vector<double> I;
        for (double T : *grid)
            I.push_back(f(T));
        for (int window : {9, 21}) {
            const TPreparedCurve c = PrepareCurve(*grid, I, {window, 4, 0});
            for (std::size_t i = 0; i < c.size(); ++i) {
                ASSERT_NEAR(c.smooth[i], f(c.T[i]), 1e-12) << i;
                ASSERT_NEAR(c.slope[i], df(c.T[i]), 1e-12) << i;
                ASSERT_NEAR(c.curvature[i], d2f(c.T[i]), 1e-12) << i;
            }
        }
    }
}

// Smoothing does what it is for: the noise left in the smoothed curve is a
// fraction of the input's, as the filter's weights predict.
TEST(PrepareCurve, SmoothingReducesNoise)
{
    const std::vector<double> T = Grid(300, 1, 4001);
    std::vector<double> I(T.size());
    std::mt19937 generator(11);
    std::normal_distribution<double> noise(0.0, 1.0);
    for (double& i : I)
        i = noise(generator);
    const TPreparedCurve c = PrepareCurve(T, I, {21, 2, 0});
    double sum = 0;
    for (std::size_t i = 100; i + 100 < c.size(); ++i)
        sum += c.smooth[i] * c.smooth[i];
    // Quadratic smoothing over 21 points: Σw² = 3(3m² + 3m − 1)/((2m + 3)(4m² − 1)) at m = 10.
    const double predicted = 3.0 * (300 + 30 - 1) / (23.0 * 399.0);
    EXPECT_NEAR(sum / static_cast<double>(c.size() - 200), predicted, 0.1 * predicted);
}

}  // namespace
