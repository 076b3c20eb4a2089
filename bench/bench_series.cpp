// The global fit of a series against the fit of one of its curves, in one
// run: five curves × 256 points × three overlapping first-order levels at
// 0.5–20 K/min with 0.5 % noise, start values included (target: the global
// fit within 6 × the 60-start fit of one such curve, both on two threads).
// The coverage of the global fit's standard errors over 200 draws is the
// counter "coverage" of BM_Coverage (fraction of the E and log₁₀ ν within
// 1.96 standard errors of the truth; about 0.95 expected). CPU time is the
// whole process's, wall time beside it: on a loaded machine the CPU time is
// the better guide.
#include <cmath>

#include <benchmark/benchmark.h>

#include "fitting/Fit.h"
#include "fitting/StartValues.h"
#include "series/GlobalFit.h"
#include "series/SeriesTestCurves.h"

namespace {

using namespace seriestest;

const series::TSeries& Series()
{
    static const series::TSeries s = HeatingRateSeries(ThreeLevels(), 0.005, 7);
    return s;
}

void BM_SingleCurveFit(benchmark::State& state)
{
    const series::TSeriesCurve& curve = Series().curves[2];
    const fitting::TFitData data{curve.curve.T, curve.curve.I, {}};
    fitting::TFitOptions options;
    options.betaKPerMin = curve.history.BetaKPerMin;
    options.threads = 2;
    for (auto _ : state) {
        const fitting::TFitModel model =
            fitting::MakeFitModel(data, fitting::FindStartPeaks(data, 3), {fitting::TComponentModel::FirstOrder},
                                  kinetics::TBackgroundKind::None);
        benchmark::DoNotOptimize(fitting::FitCurve(data, model, options));
    }
}

void BM_GlobalFit(benchmark::State& state)
{
    series::TGlobalFitOptions options;
    options.components = 3;
    options.threads = 2;
    for (auto _ : state)
        benchmark::DoNotOptimize(series::FitSeries(Series(), options));
}

void BM_Coverage(benchmark::State& state)
{
    const std::vector<TLevel> levels = ThreeLevels();
    for (auto _ : state) {
        std::size_t covered = 0, checks = 0;
        for (std::uint64_t draw = 0; draw < 200; ++draw) {
            series::TGlobalFitOptions options;
            options.components = 3;
            options.threads = 2;
            const series::TGlobalFitResult r =
                series::FitSeries(HeatingRateSeries(levels, 0.005, 5000 + draw), options);
            for (std::size_t j = 0; j < 3; ++j) {
                const series::TSeriesComponentResult& c = r.components[j];
                if (!c.E->error || !c.log10Nu->error)
                    continue;
                covered += std::fabs(c.E->value - levels[j].E) <= 1.96 * *c.E->error ? 1u : 0u;
                covered += std::fabs(c.log10Nu->value - std::log10(levels[j].nu)) <= 1.96 * *c.log10Nu->error ? 1u : 0u;
                checks += 2;
            }
        }
        state.counters["coverage"] = double(covered) / double(checks);
    }
}

}  // namespace

BENCHMARK(BM_SingleCurveFit)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_GlobalFit)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_Coverage)->Unit(benchmark::kSecond)->Iterations(1)->MeasureProcessCPUTime()->UseRealTime();

BENCHMARK_MAIN();
