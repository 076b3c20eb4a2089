// The rate-equation engine on the history a TL or TSC run has: two traps
// and one recombination centre, irradiated at 293 K, relaxed, then heated
// at 60 K/min over 400 K with a row every kelvin; and each stage alone.
#include <benchmark/benchmark.h>

#include "rates/Simulation.h"

namespace {

using namespace rates;

TModel TwoTrapsOneCentre()
{
    TModel model;
    model.Sample = {1e-4, 0.1, 100, 100};
    model.Traps = {{1e10, 0, 1.0, 1e12, 1e-8}, {1e10, 0, 1.3, 1e12, 1e-8}};
    model.Centres = {{1e11, 0, 1e-8, 1e-8, true}};
    model.Stages = {TIrradiate{293, 1e10, 100}, TRelax{293, 60}, THeat{693, 60}};
    return model;
}

void Report(benchmark::State& state, const TSimulation& simulation)
{
    state.counters["steps"] = double(simulation.Steps);
    state.counters["rows"] = double(simulation.Rows.Size());
}

void BM_WholeHistory(benchmark::State& state)
{
    const TModel model = TwoTrapsOneCentre();
    TSimulation simulation;
    for (auto _ : state) {
        simulation = Simulate(model);
        benchmark::DoNotOptimize(simulation.Rows.TL.data());
    }
    Report(state, simulation);
}
BENCHMARK(BM_WholeHistory)->Unit(benchmark::kMillisecond);

// Each stage from the populations the ones before it leave.
void BM_Stage(benchmark::State& state)
{
    const std::size_t stage = std::size_t(state.range(0));
    const TModel whole = TwoTrapsOneCentre();
    const TSimulation before = Simulate(whole);
    TModel model = whole;
    const TState& start = before.Stages[stage].Start;
    for (std::size_t i = 0; i < model.Traps.size(); ++i)
        model.Traps[i].n0 = start.n[i];
    for (std::size_t j = 0; j < model.Centres.size(); ++j)
        model.Centres[j].m0 = start.m[j];
    model.Nc0 = start.nc;
    model.Nv0 = start.nv;
    model.T0K = start.TemperatureK;
    model.Stages = {whole.Stages[stage]};
    state.SetLabel(StageName(model.Stages[0]));
    TSimulation simulation;
    for (auto _ : state) {
        simulation = Simulate(model);
        benchmark::DoNotOptimize(simulation.Rows.TL.data());
    }
    Report(state, simulation);
}
BENCHMARK(BM_Stage)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
