/*
 * Runs a checked model through its stages in order: TRun builds the equations, the initial state,
 * the initial charge balance and the solver, then Run hands each stage to Hold, Heat or a plain
 * temperature change. Every stage is integrated in its own time from 0 while t_ carries the
 * absolute time at its start, and the solver's end state is copied back into y_ for the next
 * stage. After each internal step AfterStep enforces the step budget, finite populations and
 * charge neutrality, throwing ERatesIntegration through Fail, while Stopped ends the run early on
 * cancellation or the wall-clock limit. Rows, built from the state, are written only for recorded
 * heating stages.
 */
#include "rates/Simulation.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

#include "Cvode.h"
#include "core/Numbers.h"
#include "core/PhysicalConstants.h"
#include "core/Units.h"
#include "rates/RateEquations.h"
#include "rates/RatesErrors.h"

namespace rates {

using detail::TCvode;
using detail::TStageDrive;

namespace {

// The tolerances (see Simulation.h): relative on every population; absolute
// as fractions of the model's largest density. An absolute error in n_v
// becomes the same absolute error in the centres it fills, so n_v is held
// to the centres' tolerance; n_c is an output of its own (the conduction
// current, the TL), held far tighter, to its smallest values that matter.
constexpr double kRelativeTolerance = 1e-10;
constexpr double kPopulationTolerance = 1e-20;
constexpr double kConductionTolerance = 1e-26;
// Past this the integration is not to be trusted: it cannot come from
// rounding alone.
constexpr double kNeutralityLimit = 1e-9;

using TClock = std::chrono::steady_clock;

// The largest density the model holds or makes: what the absolute
// tolerances are fractions of.
double DensityScale(const TModel& model)
{
    // An irradiation can create up to G·t pairs per cm³, e.g. 1e10 cm⁻³ s⁻¹ for 100 s gives 1e12,
    // so this density counts toward the scale too.
    double scale = std::max(model.Nc0, model.Nv0);
    for (const TTrapLevel& trap : model.Traps)
        scale = std::max(scale, trap.N);
    for (const TCentre& centre : model.Centres)
        scale = std::max(scale, centre.M);
    for (const TStage& stage : model.Stages)
        if (const auto* irradiate = std::get_if<TIrradiate>(&stage))
            scale = std::max(scale, irradiate->RatePerCm3S * irradiate->TimeS);
    // An empty model stays empty: any positive scale will do.
    return scale > 0 && std::isfinite(scale) ? scale : 1;
}

// With a scale of 1e10 every population gets 1e-10 and n_c gets 1e-16.
std::vector<double> AbsoluteTolerances(const TModel& model, const TRateEquations& equations)
{
    const double scale = DensityScale(model);
    std::vector<double> tolerance(equations.Size(), kPopulationTolerance * scale);
    tolerance[equations.NcIndex()] = kConductionTolerance * scale;
    return tolerance;
}

// The order must match TRateEquations' layout: traps, centres, then n_c and n_v last.
std::vector<double> InitialState(const TModel& model)
{
    std::vector<double> y;
    for (const TTrapLevel& trap : model.Traps)
        y.push_back(trap.n0);
    for (const TCentre& centre : model.Centres)
        y.push_back(centre.m0);
    y.push_back(model.Nc0);
    y.push_back(model.Nv0);
    return y;
}

// Stages are numbered from 1 in messages, as the user counts them.
std::string StageEntry(std::size_t index, const TStage& stage)
{
    return "段階 " + std::to_string(index + 1) + " (" + StageName(stage) + ")";
}

class TRun {
public:
    // The initialisers depend on the members' declaration order: y_ needs nothing, balance_ needs
    // y_, cvode_ needs equations_.
    TRun(const TModel& model, const TSimulationOptions& options)
        : model_(model)
        , options_(options)
        , equations_(model)
        , y_(InitialState(model))
        , balance_(equations_.Balance(y_.data()))
        , cvode_(equations_, kRelativeTolerance, AbsoluteTolerances(model, equations_))
        , begin_(TClock::now())
    {
        // Without T0K, T_ starts as NaN; CheckModel rejects a heating or cooling stage with no
        // temperature before it, so a stage that sets T_ comes before any stage that reads it.
        T_ = model.T0K.value_or(std::nan(""));
        // scale_ starts from the initial magnitudes and only grows, in AfterStep.
        scale_ = equations_.Scale(y_.data());
        areaCm2_ = core::Cm2FromM2(model.Sample.AreaM2);
        TOutputs& rows = result_.Rows;
        // One output column per trap and per centre.
        rows.n.resize(model.Traps.size());
        rows.m.resize(model.Centres.size());
    }

    TSimulation Run()
    {
        // A recorded heating stage directly after another drops its first temperature, which
        // equals the previous stage's last row; any other stage in between resets this.
        bool continuesRow = false;  // the last stage was a recorded heating
        // The loop also ends once Stopped has marked the run TimeLimit or Cancelled.
        for (std::size_t s = 0; s < model_.Stages.size() && result_.End == TSimulationEnd::Completed; ++s) {
            const TStage& stage = model_.Stages[s];
            stage_ = s;
            TStageResult stageResult;
            const std::size_t stepsBefore = result_.Steps;
            bool recorded = false;
            if (const auto* irradiate = std::get_if<TIrradiate>(&stage)) {
                T_ = irradiate->TemperatureK;
                stageResult.Start = State();
                Hold(irradiate->TimeS, irradiate->RatePerCm3S);
            } else if (const auto* relax = std::get_if<TRelax>(&stage)) {
                T_ = relax->TemperatureK;
                stageResult.Start = State();
                Hold(relax->TimeS, 0);
            } else if (const auto* heat = std::get_if<THeat>(&stage)) {
                stageResult.Start = State();
                Heat(*heat, continuesRow);
                recorded = heat->Record;
            } else if (const auto* cool = std::get_if<TCool>(&stage)) {
                stageResult.Start = State();
                T_ = cool->ToK;
            }
            continuesRow = recorded;
            // A stage cut short is not added to Stages; its rows up to that point stay in Rows.
            if (result_.End != TSimulationEnd::Completed)
                break;
            stageResult.End = State();
            stageResult.Steps = result_.Steps - stepsBefore;
            result_.Stages.push_back(std::move(stageResult));
        }
        result_.Seconds = std::chrono::duration<double>(TClock::now() - begin_).count();
        // result_ is moved out, so Run is meant for a single call.
        return std::move(result_);
    }

private:
    // The centres are the slice between the traps and the last two entries, n_c and n_v.
    TState State() const
    {
        TState state;
        state.TimeS = t_;
        state.TemperatureK = T_;
        state.n.assign(y_.begin(), y_.begin() + std::ptrdiff_t(equations_.Traps()));
        state.m.assign(y_.begin() + std::ptrdiff_t(equations_.Traps()), y_.end() - 2);
        state.nc = y_[equations_.NcIndex()];
        state.nv = y_[equations_.NvIndex()];
        return state;
    }

    // An isothermal stage: T_ for timeS seconds with generation G.
    void Hold(double timeS, double G)
    {
        TStageDrive drive;
        drive.TemperatureK = T_;
        drive.G = G;
        Integrate(drive, timeS, {}, {});
        t_ += timeS;
    }

    void Heat(const THeat& heat, bool continuesRow)
    {
        TStageDrive drive;
        drive.TemperatureK = T_;
        drive.BetaKPerS = core::KPerSFromKPerMin(heat.BetaKPerMin);
        // Computed as the rows' times are, so that the last row is the end.
        const double durationS = (heat.ToK - T_) / drive.BetaKPerS;
        std::vector<double> T, tau;
        if (heat.Record) {
            T = HeatingTemperatures(T_, heat.ToK, model_.StepK);
            // The first temperature is this stage's start, already the last row of the recorded
            // heating just before.
            if (continuesRow)
                T.erase(T.begin());
            for (double Tk : T)
                tau.push_back((Tk - T_) / drive.BetaKPerS);
        }
        Integrate(drive, durationS, T, tau);
        t_ += durationS;
        T_ = heat.ToK;
    }

    // Integrates one stage over its own time [0, durationS], with a row at
    // each τ (ascending) of temperature T.
    void Integrate(const TStageDrive& drive, double durationS, const std::vector<double>& T,
                   const std::vector<double>& tau)
    {
        // Rows at τ ≤ 0 (and NaN τ) are the stage's start, written from y_ before the solver
        // begins.
        std::size_t next = 0;
        for (; next < tau.size() && !(tau[next] > 0); ++next)
            Row(y_.data(), t_, T[next]);
        // A stage of zero length, such as heating to the present temperature, never starts the
        // solver; its rows all show the unchanged state.
        if (!(durationS > 0)) {
            for (; next < tau.size(); ++next)
                Row(y_.data(), t_ + tau[next], T[next]);
            return;
        }
        cvode_.Start(drive, y_, durationS);
        std::vector<double> within;
        for (;;) {
            const TCvode::TStep step = cvode_.Step();
            if (step == TCvode::TStep::Failed)
                Fail(drive, cvode_.FailureReason());
            AfterStep(drive);
            const double reached = cvode_.Tau();
            // At StageEnd every remaining row is written, with τ clamped to the reached time, so a
            // last τ that rounding puts just past the end still gets a row.
            for (; next < tau.size() && (tau[next] <= reached || step == TCvode::TStep::StageEnd); ++next) {
                cvode_.StateAt(std::min(tau[next], reached), within);
                Row(within.data(), t_ + tau[next], T[next]);
            }
            if (step == TCvode::TStep::StageEnd)
                break;
            // On a stop y_ is left as the stage began; the early return skips the copy below.
            if (Stopped())
                return;
        }
        const double* end = cvode_.State();
        y_.assign(end, end + equations_.Size());
    }

    // The checks after every internal step: the step budget, the state a
    // finite number, the charge balance.
    void AfterStep(const TStageDrive& drive)
    {
        // Steps counts over the whole history, not per stage.
        if (++result_.Steps > options_.maxSteps)
            Fail(drive, "積分が " + std::to_string(options_.maxSteps) + " ステップを超えても終わりません");
        const double* y = cvode_.State();
        for (std::size_t k = 0; k < equations_.Size(); ++k)
            if (!std::isfinite(y[k]))
                Fail(drive, "密度が有限の数でなくなりました");
        scale_ = std::max(scale_, equations_.Scale(y));
        // A drift of 1e-3 against a scale of 1e7 gives 1e-10, under the 1e-9 limit; the negated
        // comparison below also fails on NaN.
        const double error = scale_ > 0 ? std::fabs(equations_.Balance(y) - balance_) / scale_ : 0;
        result_.NeutralityError = std::max(result_.NeutralityError, error);
        if (!(error <= kNeutralityLimit))
            Fail(drive, "電荷の中性が保たれません（相対誤差 " + core::ValueText(error) + "）");
    }

    bool Stopped()
    {
        // Cancellation is checked before the wall clock, so it wins when both apply.
        if (options_.cancel != nullptr && options_.cancel->load(std::memory_order_relaxed))
            result_.End = TSimulationEnd::Cancelled;
        else if (std::chrono::duration<double>(TClock::now() - begin_).count() > options_.maxSeconds)
            result_.End = TSimulationEnd::TimeLimit;
        return result_.End != TSimulationEnd::Completed;
    }

    // Each row uses the temperature it is given rather than T_, which still holds the heating's
    // start temperature.
    void Row(const double* y, double tS, double TK)
    {
        TOutputs& rows = result_.Rows;
        const TSample& sample = model_.Sample;
        const double nc = y[equations_.NcIndex()];
        rows.Stage.push_back(stage_);
        rows.TimeS.push_back(tS);
        rows.TemperatureK.push_back(TK);
        rows.nc.push_back(nc);
        rows.nv.push_back(y[equations_.NvIndex()]);
        rows.TL.push_back(equations_.Luminescence(y));
        // The release rate per cm³ times the sample's volume in cm³ gives electrons per second,
        // times q gives amperes.
        rows.IReleasedA.push_back(core::kElementaryCharge * areaCm2_ * sample.ThicknessCm * equations_.Release(y, TK));
        rows.IConductionA.push_back(core::kElementaryCharge * sample.MobilityCm2PerVS * sample.FieldVPerCm * nc *
                                    areaCm2_);
        for (std::size_t i = 0; i < equations_.Traps(); ++i)
            rows.n[i].push_back(y[i]);
        for (std::size_t j = 0; j < equations_.Centres(); ++j)
            rows.m[j].push_back(y[equations_.Traps() + j]);
    }

    // The time reported is absolute, t_ plus the solver's time within the stage, and the
    // temperature is the drive's at that moment.
    [[noreturn]] void Fail(const TStageDrive& drive, const std::string& reason) const
    {
        const double tau = cvode_.Tau();
        throw ERatesIntegration(StageEntry(stage_, model_.Stages[stage_]) + " の t = " + core::ValueText(t_ + tau) +
                                " s（T = " + core::ValueText(drive.TemperatureAt(tau)) +
                                " K）で積分が止まりました: " + reason);
    }

    const TModel& model_;
    const TSimulationOptions& options_;
    TRateEquations equations_;
    std::vector<double> y_;
    // The initial charge balance, which every later state is compared with.
    double balance_ = 0;
    TCvode cvode_;
    TClock::time_point begin_;
    TSimulation result_;
    double t_ = 0;  // at the start of the present stage
    double T_ = 0;
    std::size_t stage_ = 0;
    // The largest magnitude sum reached so far: the denominator of NeutralityError.
    double scale_ = 0;
    double areaCm2_ = 0;
};

}  // namespace

// The return after the switch covers a value outside the enumerators.
const char* SimulationEndName(TSimulationEnd end)
{
    switch (end) {
    case TSimulationEnd::Completed:
        return "completed";
    case TSimulationEnd::TimeLimit:
        return "time_limit";
    case TSimulationEnd::Cancelled:
        return "cancelled";
    }
    return "completed";
}

// The same balance as TRateEquations::Balance, taken on a TState rather than a flat array.
double ChargeBalance(const TState& state)
{
    double sum = state.nc - state.nv;
    for (double n : state.n)
        sum += n;
    for (double m : state.m)
        sum -= m;
    return sum;
}

double ChargeScale(const TState& state)
{
    double sum = std::fabs(state.nc) + std::fabs(state.nv);
    for (double n : state.n)
        sum += std::fabs(n);
    for (double m : state.m)
        sum += std::fabs(m);
    return sum;
}

// The model is checked before TRun is built, so TRun works only on a model CheckModel accepts.
TSimulation Simulate(const TModel& model, const TSimulationOptions& options)
{
    CheckModel(model);
    return TRun(model, options).Run();
}

}  // namespace rates
