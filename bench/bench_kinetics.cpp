// The exact curve's cost per point for each kinetics, in both forms, with
// and without the derivatives a fit asks for; the conversions between the
// forms; and the temperature integral alone. The window's default trap
// (0.8 eV, 1e8 Hz, 1e13 /cm², 200 K, 2 K/min, 1e-6 m²) over 200–400 K.
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "kinetics/PeakCurve.h"
#include "kinetics/TemperatureIntegral.h"
#include "kinetics/Trap.h"
#include "kinetics/TrapCurve.h"
#include "kinetics/Units.h"

namespace {

using namespace kinetics;

const THeating kHeating{200, 2, 1e-6};

struct TKind {
    const char* name;
    TTrap trap;
};

TTrap Otor(double R)
{
    TTrap trap{TKinetics::Otor, 0.8, 1e8, 1e13};
    trap.R = R;
    return trap;
}

TTrap Mixed(double alpha)
{
    TTrap trap{TKinetics::MixedOrder, 0.8, 1e8, 1e13};
    trap.Alpha = alpha;
    return trap;
}

TTrap UnderLaw(TTrap trap, TFrequencyLaw law)
{
    trap.Law = law;
    return trap;
}

const std::vector<TKind>& Kinds()
{
    static const std::vector<TKind> kinds = {
        {"first order", {TKinetics::FirstOrder, 0.8, 1e8, 1e13}},
        {"second order", {TKinetics::GeneralOrder, 0.8, 1e8, 1e13, 2}},
        {"general order 1.5", {TKinetics::GeneralOrder, 0.8, 1e8, 1e13, 1.5}},
        {"Gaussian 0.05 eV", {TKinetics::Gaussian, 0.8, 1e8, 1e13, 1, 0.05}},
        // OTOR on each side of R = 1 (Lambert's W0, W−1) and next to it
        // (Newton's iteration alone); the figure is a point <= 0.5 µs.
        {"OTOR R 0.5", Otor(0.5)},
        {"OTOR R 1.005", Otor(1.005)},
        {"OTOR R 100", Otor(100)},
        {"mixed order 0.5", Mixed(0.5)},
        // The frequency laws: every point an incomplete gamma function (the
        // power law) or the Arrhenius integral of T − T∞ (VFT).
        {"first order, power law 2", UnderLaw({TKinetics::FirstOrder, 0.8, 1e8 / 1.44, 1e13}, {2, 0})},
        {"OTOR R 0.5, power law -1.5", UnderLaw(Otor(0.5), {-1.5, 0})},
        {"general order 1.5, VFT 60 K", UnderLaw({TKinetics::GeneralOrder, 0.8, 1e11, 1e13, 1.5}, {0, 60})},
    };
    return kinds;
}

std::vector<double> Temperatures(std::size_t count)
{
    std::vector<double> T(count);
    for (std::size_t i = 0; i < count; ++i)
        T[i] = 200 + 200 * static_cast<double>(i) / static_cast<double>(count - 1);
    return T;
}

void PerPoint(benchmark::State& state, std::size_t points)
{
    state.SetItemsProcessed(state.iterations() * static_cast<benchmark::IterationCount>(points));
    state.counters["per_point"] = benchmark::Counter(
        static_cast<double>(points), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_TrapCurve(benchmark::State& state, const TTrap& trap, std::size_t points)
{
    const TTrapCurve curve(trap, kHeating);
    const std::vector<double> T = Temperatures(points);
    std::vector<double> I(points);
    for (auto _ : state) {
        curve.Currents(T.data(), T.size(), I.data());
        benchmark::DoNotOptimize(I.data());
    }
    PerPoint(state, points);
}

void BM_PeakCurve(benchmark::State& state, const TTrap& trap, std::size_t points)
{
    const TPeakCurve curve(PeakOf(trap, kHeating), kHeating.T0);
    const std::vector<double> T = Temperatures(points);
    std::vector<double> I(points);
    for (auto _ : state) {
        curve.Currents(T.data(), T.size(), I.data());
        benchmark::DoNotOptimize(I.data());
    }
    PerPoint(state, points);
}

void BM_PeakCurveGradient(benchmark::State& state, const TTrap& trap, std::size_t points)
{
    const TPeakCurve curve(PeakOf(trap, kHeating), kHeating.T0);
    const std::vector<double> T = Temperatures(points);
    std::vector<TCurrentGradient> g(points);
    for (auto _ : state) {
        curve.CurrentsAndGradients(T.data(), T.size(), g.data());
        benchmark::DoNotOptimize(g.data());
    }
    PerPoint(state, points);
}

// What a fit pays per component and iteration before it evaluates a point:
// the peak form's set-up (for the Gaussian, solving its peak condition).
void BM_PeakCurveSetUp(benchmark::State& state, const TTrap& trap)
{
    const TPeak peak = PeakOf(trap, kHeating);
    for (auto _ : state)
        benchmark::DoNotOptimize(TPeakCurve(peak, kHeating.T0));
}

void BM_PeakOf(benchmark::State& state, const TTrap& trap)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(PeakOf(trap, kHeating));
}

void BM_TrapOf(benchmark::State& state, const TTrap& trap)
{
    const TPeak peak = PeakOf(trap, kHeating);
    for (auto _ : state)
        benchmark::DoNotOptimize(TrapOf(peak, kHeating));
}

// E/kT from 1 to 300, T − T0 from 1e-6 K to 1e5 K.
void BM_TemperatureIntegral(benchmark::State& state)
{
    std::vector<double> E, T0, T;
    for (int i = 0; i < 1000; ++i) {
        const double x = std::pow(300.0, i / 999.0);
        const double gap = std::pow(10.0, -6 + 11 * ((i * 7919) % 1000) / 999.0);
        T.push_back(std::fmax(300, 2 * gap));
        T0.push_back(T.back() - gap);
        E.push_back(x * core::kBoltzmannEv * T.back());
    }
    for (auto _ : state)
        for (std::size_t i = 0; i < E.size(); ++i)
            benchmark::DoNotOptimize(kinetics::TemperatureIntegral(E[i], T0[i], T[i]));
    PerPoint(state, E.size());
}

void Register()
{
    for (const TKind& kind : Kinds()) {
        const std::size_t points = kind.trap.Kinetics == TKinetics::Gaussian ? 201 : 1001;
        const std::string name = kind.name;
        benchmark::RegisterBenchmark(("TrapCurve/" + name).c_str(), BM_TrapCurve, kind.trap, points);
        benchmark::RegisterBenchmark(("PeakCurve/" + name).c_str(), BM_PeakCurve, kind.trap, points);
        benchmark::RegisterBenchmark(("PeakCurveGradient/" + name).c_str(), BM_PeakCurveGradient, kind.trap, points);
        benchmark::RegisterBenchmark(("PeakCurveSetUp/" + name).c_str(), BM_PeakCurveSetUp, kind.trap);
        benchmark::RegisterBenchmark(("PeakOf/" + name).c_str(), BM_PeakOf, kind.trap);
        benchmark::RegisterBenchmark(("TrapOf/" + name).c_str(), BM_TrapOf, kind.trap);
    }
    // The figure: a million points of the first-order curve.
    benchmark::RegisterBenchmark("TrapCurve/first order, 10^6 points", BM_TrapCurve, Kinds()[0].trap,
                                 std::size_t{1000000})
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("TemperatureIntegral", BM_TemperatureIntegral);
}

}  // namespace

int main(int argc, char** argv)
{
    Register();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
