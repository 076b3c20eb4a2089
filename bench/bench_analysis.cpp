// The whole analysis of a 10⁵-point curve (target ≤ 50 ms): preparing it
// (sorting check, noise estimate, smoothing, slope and curvature) and every
// single-curve method, for a smooth curve on a uniform grid (measured as it
// is), a noisy one (smoothed), and a noisy one with uneven steps (every point
// its own local fit). Four first-order traps between 300 and 600 K.
#include <cmath>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>
#include <boost/math/special_functions/expint.hpp>

#include "analysis/Analysis.h"
#include "core/PhysicalConstants.h"

namespace {

constexpr std::size_t kPoints = 100000;

struct Curve {
    std::vector<double> T, I;
};

double FirstOrderCurrent(double E, double nu, double beta, double T0, double T)
{
    const double k = core::kBoltzmannEv;
    auto F = [&](double t) { return t * boost::math::expint(2, E / (k * t)); };
    return 1.602e-19 * 1e-6 * 1e17 * nu * std::exp(-E / (k * T)) * std::exp(-nu / beta * (F(T) - F(T0)));
}

Curve MakeCurve(double noise, bool uneven)
{
    struct Trap {
        double E, nu, share;
    } traps[] = {{1.0, 1e12, 0.4}, {1.1, 1e12, 0.3}, {1.3, 1e13, 1.0}, {1.5, 1e13, 0.5}};
    std::mt19937 generator(42);
    std::uniform_real_distribution<double> step(0.2, 2.7);
    Curve c;
    const double span = 300, mean = span / static_cast<double>(kPoints - 1);
    double t = 300;
    for (std::size_t i = 0; i < kPoints; ++i) {
        c.T.push_back(t);
        t = uneven ? t + mean * step(generator) / 1.45 : 300 + mean * static_cast<double>(i + 1);
    }
    double largest = 0;
    for (double T : c.T) {
        double I = 0;
        for (const Trap& trap : traps)
            I += trap.share * FirstOrderCurrent(trap.E, trap.nu, 0.1, 300, T);
        c.I.push_back(I);
        largest = std::fmax(largest, I);
    }
    std::normal_distribution<double> scatter(0.0, noise * largest);
    for (double& I : c.I)
        I += scatter(generator);
    return c;
}

const Curve& Smooth()
{
    static const Curve c = MakeCurve(0, false);
    return c;
}
const Curve& Noisy()
{
    static const Curve c = MakeCurve(0.002, false);
    return c;
}
const Curve& NoisyUneven()
{
    static const Curve c = MakeCurve(0.002, true);
    return c;
}

analysis::TAnalysisSettings Settings()
{
    analysis::TAnalysisSettings s;
    s.betaKPerMin = 6;  // K/min: the 0.1 K/s the curves are heated at
    s.area = 1e-6;
    return s;
}

void Whole(benchmark::State& state, const Curve& c)
{
    for (auto _ : state) {
        const analysis::TPreparedCurve prepared = analysis::PrepareCurve(c.T, c.I);
        const analysis::TCurveAnalysis a = analysis::AnalyzeCurve(prepared, Settings());
        benchmark::DoNotOptimize(a.search.peaks.data());
    }
    const analysis::TPreparedCurve prepared = analysis::PrepareCurve(c.T, c.I);
    state.counters["window"] = prepared.window;
    state.counters["peaks"] = static_cast<double>(analysis::AnalyzeCurve(prepared, Settings()).search.peaks.size());
}

void Prepare(benchmark::State& state, const Curve& c)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(analysis::PrepareCurve(c.T, c.I).smooth.data());
}

void Methods(benchmark::State& state, const Curve& c)
{
    const analysis::TPreparedCurve prepared = analysis::PrepareCurve(c.T, c.I);
    for (auto _ : state)
        benchmark::DoNotOptimize(analysis::AnalyzeCurve(prepared, Settings()).search.peaks.data());
}

void BM_WholeAnalysisSmooth(benchmark::State& s)
{
    Whole(s, Smooth());
}
void BM_WholeAnalysisNoisy(benchmark::State& s)
{
    Whole(s, Noisy());
}
void BM_WholeAnalysisNoisyUneven(benchmark::State& s)
{
    Whole(s, NoisyUneven());
}
void BM_PrepareSmooth(benchmark::State& s)
{
    Prepare(s, Smooth());
}
void BM_PrepareNoisy(benchmark::State& s)
{
    Prepare(s, Noisy());
}
void BM_PrepareNoisyUneven(benchmark::State& s)
{
    Prepare(s, NoisyUneven());
}
void BM_MethodsSmooth(benchmark::State& s)
{
    Methods(s, Smooth());
}
void BM_MethodsNoisy(benchmark::State& s)
{
    Methods(s, Noisy());
}
void BM_MethodsNoisyUneven(benchmark::State& s)
{
    Methods(s, NoisyUneven());
}

}  // namespace

BENCHMARK(BM_WholeAnalysisSmooth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeAnalysisNoisy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeAnalysisNoisyUneven)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrepareSmooth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrepareNoisy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrepareNoisyUneven)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MethodsSmooth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MethodsNoisy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MethodsNoisyUneven)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
