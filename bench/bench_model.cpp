// The model's cost: the walk per panel against a bare loop of two
// exponentials per panel (the floor a straightforward walk cannot beat), and
// the number conversions per call.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/NumberReading.h"
#include "core/PhysicalConstants.h"
#include "model/FloatEnvironment.h"
#include "model/GlowCurve.h"
#include "model/Inputs.h"
#include "model/NumberText.h"

namespace {

model::TTscParameters Params(double span)
{
    model::TTscInputTexts texts;
    texts.Tend = std::to_string(200 + static_cast<long>(span));
    model::TTscParameters p;
    model::ReadTscInputs(texts, p);
    return p;
}

// Two exponentials per panel over the same edges, nothing else.
double BareTwoExpLoop(const model::TTscParameters& p, long panels)
{
    const long double k = core::kBoltzmann, tenth = 0.1, minusEt = -1.0L * p.Et;
    double Tp = p.T0;
    long double sum = 0;
    for (long i = 0; i < panels; ++i) {
        sum += std::exp(static_cast<long double>(static_cast<double>(minusEt / (k * Tp))));
        sum += std::exp(static_cast<long double>(static_cast<double>(minusEt / ((Tp + tenth) * k))));
        Tp = static_cast<double>(Tp + tenth);
    }
    return static_cast<double>(sum);
}

long Panels(double span)
{
    return static_cast<long>(10 * span) + 1;
}

double BareNsPerPanel(double span)
{
    const model::TTscParameters p = Params(span);
    std::vector<double> runs;
    for (int r = 0; r < 5; ++r) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(BareTwoExpLoop(p, Panels(span)));
        const auto end = std::chrono::steady_clock::now();
        runs.push_back(std::chrono::duration<double, std::nano>(end - start).count() /
                       static_cast<double>(Panels(span)));
    }
    std::sort(runs.begin(), runs.end());
    return runs[2];
}

void BM_ComputeTscCurve(benchmark::State& state)
{
    model::SetFloatEnvironment();
    const double span = static_cast<double>(state.range(0));
    const double bare = BareNsPerPanel(span);
    size_t points = 0;
    for (auto _ : state) {
        model::TTscParameters p = Params(span);
        benchmark::DoNotOptimize(model::ComputeTscCurve(p, [&](const model::TTscPoint& point) {
            benchmark::DoNotOptimize(point);
            ++points;
        }));
    }
    const double panels = static_cast<double>(Panels(span)) * static_cast<double>(state.iterations());
    state.counters["ns_per_panel"] =
        benchmark::Counter(panels * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["bare_2exp_ns_per_panel"] = bare;
    state.SetItemsProcessed(static_cast<int64_t>(points));
    // The ratio to the bare loop is the quotient of these two counters.
}
BENCHMARK(BM_ComputeTscCurve)->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_BareTwoExpLoop(benchmark::State& state)
{
    model::SetFloatEnvironment();
    const double span = static_cast<double>(state.range(0));
    const model::TTscParameters p = Params(span);
    for (auto _ : state)
        benchmark::DoNotOptimize(BareTwoExpLoop(p, Panels(span)));
    const double panels = static_cast<double>(Panels(span)) * static_cast<double>(state.iterations());
    state.counters["ns_per_panel"] =
        benchmark::Counter(panels * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BareTwoExpLoop)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The exponential's own cost depends on its argument; a long span's panels
// reach arguments near 0.
void BM_Expl(benchmark::State& state)
{
    const double base = -static_cast<double>(state.range(0)) / 100;
    long i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            std::exp(static_cast<long double>(base * (1 + 1e-12 * static_cast<double>(i % 1000)))));
        ++i;
    }
    state.SetLabel("argument " + std::to_string(base));
}
BENCHMARK(BM_Expl)->Arg(4600)->Arg(2000)->Arg(500)->Arg(100)->Arg(10);

void BM_NumberToText(benchmark::State& state)
{
    const double values[] = {1.12952379978759E-20, 378, 200.5, 1.37284766811586E-11, 0.0001, 6.02e23};
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(model::NumberToText(values[i++ % 6]));
}
BENCHMARK(BM_NumberToText);

void BM_TextToNumber(benchmark::State& state)
{
    const std::string texts[] = {"0.8", "1e8", "1e13", "200", "1.12952379978759E-20", "  -12.5e-3  "};
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(model::TextToNumber(texts[i++ % 6]));
}
BENCHMARK(BM_TextToNumber);

// The reader of every other number (options and files), on the same texts
// without the blanks it does not take.
void BM_CoreReadNumber(benchmark::State& state)
{
    const std::string texts[] = {"0.8", "1e8", "1e13", "200", "1.12952379978759E-20", "-12.5e-3"};
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(core::ReadNumber(texts[i++ % 6]));
}
BENCHMARK(BM_CoreReadNumber);

// A value below the double range, which takes the reader's slower path.
void BM_CoreReadNumberBelowRange(benchmark::State& state)
{
    const std::string text = "2.2321006694307353e-338";
    for (auto _ : state)
        benchmark::DoNotOptimize(core::ReadNumber(text));
}
BENCHMARK(BM_CoreReadNumberBelowRange);

}  // namespace

BENCHMARK_MAIN();
