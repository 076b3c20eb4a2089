// The fit of measured curves, in one run: on the four-peak GLOCANIN curve
// x002 with its peak temperatures given, one evaluation of the model (the
// four components at 256 points), one single-start fit (target ≤ 5 ms) and
// the 60-start fit on two threads (≤ 50 ms); on the measured nine-peak
// curve x009, the general-order fit from its automatic start values
// (≤ 0.3 s). CPU time is the whole process's (every thread), wall time
// beside it: on a loaded machine the CPU time is the better guide.
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "fileio/MeasuredCurve.h"
#include "fitting/Fit.h"
#include "fitting/StartValues.h"

namespace {

using namespace fitting;

fitting::TFitData PublicCurve(const std::string& name)
{
    const fileio::TMeasuredCurve curve = fileio::ReadMeasuredCurve(std::string(TSCSIM_GLOW_CURVES_DIR) + "/" + name);
    return fitting::TFitData{curve.T, curve.I, {}};
}

const fitting::TFitData& X002()
{
    static const fitting::TFitData data = PublicCurve("glocanin-x002.csv");
    return data;
}

const fitting::TFitModel& X002Model()
{
    static const fitting::TFitModel model =
        fitting::MakeFitModel(X002(), fitting::StartPeaksAt(X002(), {417, 457, 484, 512}),
                              {fitting::TComponentModel::FirstOrder}, kinetics::TBackgroundKind::None);
    return model;
}

void BM_X002_ModelEvaluation(benchmark::State& state)
{
    const double T0 = fitting::LowestTemperature(X002());
    for (auto _ : state)
        benchmark::DoNotOptimize(fitting::EvaluateModel(X002Model(), X002().T, T0));
}

void FitX002(benchmark::State& state, std::size_t starts, std::size_t threads)
{
    fitting::TFitOptions options;
    options.starts = starts;
    options.threads = threads;
    double fom = 0;
    for (auto _ : state) {
        const fitting::TFitResult result = fitting::FitCurve(X002(), X002Model(), options);
        fom = result.fom;
        if (!result.converged)
            state.SkipWithError("not converged");
    }
    state.counters["FOM_percent"] = fom;
}

void BM_X002_SingleStartFit(benchmark::State& state)
{
    FitX002(state, 1, 1);
}
void BM_X002_SixtyStartFit(benchmark::State& state)
{
    FitX002(state, 60, std::size_t(state.range(0)));
}

void BM_X009_NinePeakGeneralOrderFit(benchmark::State& state)
{
    static const fitting::TFitData data = PublicCurve("glocanin-x009.csv");
    const std::vector<fitting::TComponentModel> models{fitting::TComponentModel::GeneralOrder};
    fitting::TFitOptions options;
    options.threads = 2;
    double fom = 0;
    for (auto _ : state) {
        // Start values too: the peak finder, and the quick fits that place
        // the peaks it does not see.
        std::vector<fitting::TStartPeak> peaks = fitting::FindStartPeaks(data, 9);
        if (peaks.size() < 9)
            peaks = fitting::CompleteStartPeaks(data, peaks, 9, models, kinetics::TBackgroundKind::None, options);
        const fitting::TFitResult result = fitting::FitCurve(
            data, fitting::MakeFitModel(data, peaks, models, kinetics::TBackgroundKind::None), options);
        fom = result.fom;
        if (!result.converged)
            state.SkipWithError("not converged");
    }
    state.counters["FOM_percent"] = fom;
}

}  // namespace

BENCHMARK(BM_X002_ModelEvaluation)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_X002_SingleStartFit)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_X002_SixtyStartFit)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_X009_NinePeakGeneralOrderFit)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

BENCHMARK_MAIN();
