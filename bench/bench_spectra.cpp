// The inversion for a distribution of activation energies: one curve of 300
// points on the default grid of 241 levels with λ chosen by the L-curve
// (target ≤ 0.2 s), and three heating rates inverted jointly with ν fitted
// (≤ 2 s). The curves are two Gaussian distributions of first-order levels
// (kinetics library) with 1 % noise.
#include <cmath>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "kinetics/Trap.h"
#include "kinetics/TrapCurve.h"
#include "spectra/Spectrum.h"

namespace {

constexpr double kArea = 1e-4;

spectra::TSpectrumCurve Curve(double betaKPerMin, std::uint64_t seed)
{
    spectra::TSpectrumCurve curve;
    curve.betaKPerMin = betaKPerMin;
    for (int i = 0; i < 300; ++i)
        curve.T.push_back(150 + 350.0 * i / 299);
    curve.I.assign(curve.T.size(), 0.0);
    for (const auto& [E0, Nt] : {std::pair{0.7, 1e10}, std::pair{0.95, 2e10}}) {
        kinetics::TTrap trap;
        trap.Kinetics = kinetics::TKinetics::Gaussian;
        trap.E = E0;
        trap.Sigma = 0.05;
        trap.Nu = 1e12;
        trap.Nt = Nt;
        const std::vector<double> I =
            kinetics::TTrapCurve(trap, kinetics::THeating{150, betaKPerMin, kArea}).Currents(curve.T);
        for (std::size_t k = 0; k < I.size(); ++k)
            curve.I[k] += I[k];
    }
    double largest = 0;
    for (const double I : curve.I)
        largest = std::max(largest, I);
    std::mt19937_64 engine(seed);
    for (double& I : curve.I) {
        const double u1 = (double(engine() >> 11) + 0.5) * 0x1.0p-53, u2 = double(engine() >> 11) * 0x1.0p-53;
        I += 0.01 * largest * std::sqrt(-2 * std::log(u1)) * std::cos(2 * M_PI * u2);
    }
    return curve;
}

void BM_OneCurveLCurve(benchmark::State& state)
{
    const std::vector<spectra::TSpectrumCurve> curves{Curve(4, 1)};
    spectra::TSpectrumOptions options;
    options.area = kArea;
    std::size_t peaks = 0;
    for (auto _ : state)
        peaks = spectra::InvertSpectrum(curves, options).peaks.size();
    state.counters["peaks"] = double(peaks);
}

void BM_ThreeRatesFittedNu(benchmark::State& state)
{
    const std::vector<spectra::TSpectrumCurve> curves{Curve(1, 1), Curve(4, 2), Curve(16, 3)};
    spectra::TSpectrumOptions options;
    options.area = kArea;
    options.nu.mode = spectra::TNuMode::Fitted;
    double log10Nu = 0;
    for (auto _ : state)
        log10Nu = spectra::InvertSpectrum(curves, options).log10Nu;
    state.counters["log10_nu"] = log10Nu;
}

}  // namespace

BENCHMARK(BM_OneCurveLCurve)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThreeRatesFittedNu)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
