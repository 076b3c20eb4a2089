// The rate equations of Model.h integrated through a thermal history:
// SUNDIALS CVODE, stiff BDF with the analytic dense Jacobian, each stage in
// its own time from 0 (a heating stage with T(t) = T_start + β·t), so that
// a stage of 10¹⁵ s and the seconds after it are resolved alike.
//
// Accuracy: relative tolerance 1e-10 on every population, absolute 1e-20
// (traps, centres, n_v) and 1e-26 (n_c) of the model's largest density. The
// currents and the TL signal then follow an independent stiff integration
// (SciPy's Radau at 1e-12) to 3e-8 or better wherever they exceed 1e-6 of
// their peak (tests/rates). Charge neutrality: the BDF formulas, the
// predictor and Newton's iteration are linear in the state, and the
// Jacobian's columns balance as the rates do, so n_c + Σnᵢ − n_v − Σmⱼ holds
// to rounding without eliminating a variable (which would take a small
// density as the difference of large ones); it is checked after every step
// all the same.
#pragma once

#include <atomic>
#include <cstddef>
#include <limits>
#include <vector>

#include "rates/Model.h"

namespace rates {

struct TSimulationOptions {
    // Internal steps of the whole history; beyond them the integration fails.
    std::size_t maxSteps = 1'000'000;
    // The simulation ends within this many seconds (to within one step),
    // with what it has, marked TimeLimit.
    double maxSeconds = std::numeric_limits<double>::infinity();
    // Set from any thread to stop within one step, marked Cancelled.
    const std::atomic<bool>* cancel = nullptr;
};

// Every population at one moment.
struct TState {
    double TimeS = 0;  // from the start of the first stage
    double TemperatureK = 0;
    std::vector<double> n;  // per trap
    std::vector<double> m;  // per centre
    double nc = 0;
    double nv = 0;
};

// The outputs, one entry per row of the recorded heating stages, in order.
// A heating stage that continues the previous one at once (no stage
// between) does not repeat the row they share.
struct TOutputs {
    std::vector<std::size_t> Stage;  // index into the model's stages
    std::vector<double> TimeS;
    std::vector<double> TemperatureK;
    std::vector<double> nc;
    std::vector<double> nv;
    // Σⱼ Bⱼ·mⱼ·n_c over the radiative centres: cm⁻³ s⁻¹.
    std::vector<double> TL;
    // q·S·d·Σᵢ νᵢ·e^(−Eᵢ/kT)·nᵢ: the charge the traps release, A.
    std::vector<double> IReleasedA;
    // q·μ·n_c·F·S: the conduction current, A.
    std::vector<double> IConductionA;
    std::vector<std::vector<double>> n;  // n[i][row]
    std::vector<std::vector<double>> m;  // m[j][row]

    std::size_t Size() const { return TimeS.size(); }
};

struct TStageResult {
    TState Start;
    TState End;
    std::size_t Steps = 0;  // CVODE's internal steps in this stage
};

enum class TSimulationEnd {
    Completed,
    TimeLimit,  // maxSeconds ran out
    Cancelled,  // the cancel flag was set
};
const char* SimulationEndName(TSimulationEnd end);  // "completed", "time_limit", "cancelled"

struct TSimulation {
    TOutputs Rows;
    // One per stage that ran (all of them unless it ended early): the
    // populations at its start (for a heating stage: when it begins) and end.
    std::vector<TStageResult> Stages;
    TSimulationEnd End = TSimulationEnd::Completed;
    // The largest |n_c + Σn − n_v − Σm − its initial value| over the run,
    // relative to the largest n_c + Σn + n_v + Σm the run reached.
    double NeutralityError = 0;
    std::size_t Steps = 0;  // CVODE's internal steps
    double Seconds = 0;     // wall time
};

// Checks the model (CheckModel) and integrates it. Throws ERatesInput for
// a model that cannot be simulated, ERatesIntegration when the integration
// fails (or neutrality drifts past 1e-9).
TSimulation Simulate(const TModel& model, const TSimulationOptions& options = {});

// The charge balance of a state, n_c + Σn − n_v − Σm, and its scale,
// n_c + Σn + n_v + Σm with each term's magnitude.
double ChargeBalance(const TState& state);
double ChargeScale(const TState& state);

}  // namespace rates
