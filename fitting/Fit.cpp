#include "fitting/Fit.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <thread>

#include "ModelEvaluation.h"
#include "Random.h"
#include "Solver.h"
#include "core/PhysicalConstants.h"
#include "fitting/FitErrors.h"
#include "kinetics/KineticsErrors.h"
#include "kinetics/Units.h"

namespace fitting {

using namespace detail;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr std::size_t kMaxStarts = 100000;
constexpr std::size_t kMaxThreads = 64;

// Iterations of each start, and of the most promising starts after that.
constexpr int kScreenIterations = 4;
constexpr int kDeepenIterations = 25;
// A fit has converged when an iteration changes χ² by less than this
// fraction of the noise's variance (χ²/(n − p)): the parameters then move
// by far less than their standard errors.
constexpr double kNoiseFraction = 1e-2;

void CheckOptions(const TFitOptions& options)
{
    if (options.betaKPerMin && !(*options.betaKPerMin > 0 && std::isfinite(*options.betaKPerMin)))
        throw EFitInput("昇温速度 β は正の有限の数にしてください");
    if (options.area && !(*options.area > 0 && std::isfinite(*options.area)))
        throw EFitInput("電極面積 S は正の有限の数にしてください");
    if (options.starts < 1 || options.starts > kMaxStarts)
        throw EFitInput("開始値の組の数は 1 から " + std::to_string(kMaxStarts) + " までです");
    if (!(options.spread >= 0 && options.spread <= 10))
        throw EFitInput("開始値のばらつきは 0 から 10 までの数にしてください");
    if (!(options.maxSeconds > 0))
        throw EFitInput("当てはめの時間の上限は正の数にしてください");
    if (options.maxIterations < 1)
        throw EFitInput("反復の上限は 1 以上にしてください");
}

// The full width at half height of a first-order peak at Tm of energy E
// (Chen's ω formula turned round): the scale of a Tm perturbation.
double HalfHeightWidth(double Tm, double E)
{
    const double kT = core::kBoltzmannEv * Tm;
    return 2.52 * kT * Tm / (E + 2 * kT);
}

std::vector<double> Perturbed(const TProblemSetup& setup, const std::vector<double>& start, std::size_t index,
                              const TFitOptions& options)
{
    std::vector<double> x = start;
    if (index == 0 || options.spread == 0)
        return x;
    TSplitMix64 random(options.seed, index);
    for (std::size_t k = 0; k < x.size(); ++k) {
        const TSlot& slot = setup.slots[k];
        const double u = random.Symmetric();
        switch (slot.param) {
        case TParam::Im:
        case TParam::E:
        case TParam::b:
        case TParam::Sigma:
            x[k] *= 1 + options.spread * u;
            break;
        case TParam::Tm: {
            const kinetics::TPeak& peak = setup.base.peaks[slot.component];
            // E at this start's value where E is free too (it comes first
            // in the slots only after Tm, so take the base's).
            x[k] += options.spread * u * HalfHeightWidth(peak.Tm, peak.E);
            break;
        }
        default:
            break;  // the background stays where it starts
        }
        x[k] = std::clamp(x[k], setup.lower[k], setup.upper[k]);
    }
    return x;
}

struct TStatistics {
    double fom = kNaN;
    double ssr = 0;
    double chi2 = 0;
};

TStatistics StatisticsOf(const TProblemSetup& setup, const std::vector<double>& yhat)
{
    TStatistics s;
    double absolute = 0;
    double fitted = 0;
    for (std::size_t i = 0; i < yhat.size(); ++i) {
        const double d = setup.y[i] - yhat[i];
        absolute += std::fabs(d);
        fitted += yhat[i];
        s.ssr += d * d;
    }
    s.fom = fitted != 0 ? 100 * absolute / fitted : kNaN;
    return s;
}

// One start's end.
struct TStartRecord {
    bool done = false;
    TSolveOutcome outcome;
    double fom = kNaN;
};

// Solves from each of `starts` on a bounded pool of threads. What each
// start ends with depends on its start alone, not on the threads.
std::vector<TStartRecord> RunStarts(const TProblemSetup& setup, const std::vector<std::vector<double>>& starts,
                                    const TSolveSettings& settings, const TFitOptions& options, const TStop& stop,
                                    bool report)
{
    const std::size_t count = starts.size();
    std::vector<TStartRecord> records(count);
    if (count == 0)
        return records;
    std::size_t threads = options.threads != 0 ? options.threads : std::max(1u, std::thread::hardware_concurrency());
    threads = std::min({threads, count, kMaxThreads});
    std::mutex mutex;  // for next, done and the progress callback
    std::size_t next = 0;
    std::size_t done = 0;
    auto work = [&] {
        TModelEvaluator evaluator(setup.T, setup.T0);
        std::vector<double> yhat(setup.T.size());
        for (;;) {
            std::size_t index;
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (next >= count || stop.Now())
                    return;
                index = next++;
            }
            TStartRecord record;
            record.outcome = Solve(setup, starts[index], settings, stop);
            const bool evaluated = !record.outcome.failed &&
                evaluator.Evaluate(ValuesAt(setup, record.outcome.x), yhat.data(), {}, nullptr, TStop{});
            if (evaluated)
                record.fom = StatisticsOf(setup, yhat).fom;
            record.done = evaluated && !std::isnan(record.fom);
            std::lock_guard<std::mutex> lock(mutex);
            records[index] = std::move(record);
            ++done;
            if (report && options.progress)
                options.progress(done, count);
        }
    };
    std::vector<std::thread> pool;
    for (std::size_t t = 1; t < threads; ++t)
        pool.emplace_back(work);
    work();
    for (std::thread& thread : pool)
        thread.join();
    return records;
}

// The indices of the `count` records of the best figure of merit (the lower
// index first among equals), best first.
std::vector<std::size_t> Best(const std::vector<TStartRecord>& records, std::size_t count)
{
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (records[i].done)
            order.push_back(i);
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return records[a].fom < records[b].fom; });
    if (order.size() > count)
        order.resize(count);
    return order;
}

// Whether x lies on one of its bounds (the solver leaves it exactly there).
bool OnBound(double x, double lower, double upper, double scale)
{
    const double width = std::isfinite(upper - lower) ? upper - lower : std::max(std::fabs(x), scale);
    const double tolerance = 1e-9 * width;
    return x <= lower + tolerance || x >= upper - tolerance;
}

TEstimate MakeEstimate(const TParameter& parameter, double value)
{
    TEstimate e;
    e.value = value;
    e.free = !parameter.fixed;
    return e;
}

TEstimate& EstimateOf(TComponentResult& result, TParam param)
{
    switch (param) {
    case TParam::Im:
        return result.Im;
    case TParam::Tm:
        return result.Tm;
    case TParam::E:
        return result.E;
    case TParam::b:
        return *result.b;
    default:
        return *result.sigma;
    }
}

TEstimate& EstimateOf(TBackgroundResult& result, TParam param)
{
    switch (param) {
    case TParam::A:
        return *result.A;
    case TParam::B:
        return *result.B;
    default:
        return *result.C;
    }
}

// The information criteria of a fit with `free` parameters; with the σ
// column the noise is known, otherwise it is estimated from the scatter.
void SetCriteria(TFitResult& result, TWeighting weighting)
{
    const double n = double(result.points);
    const double p = double(result.freeParameters);
    double fit = kNaN;
    if (weighting == TWeighting::Column)
        fit = result.chi2;
    else if (result.chi2 > 0)
        fit = n * std::log(result.chi2 / n);
    result.aic = fit + 2 * p;
    result.bic = fit + p * std::log(n);
}

class TFitRun {
public:
    TFitRun(const TFitData& data, const TFitModel& model, const TFitOptions& options)
        : data_(data)
        , model_(model)
        , options_(options)
        , begin_(TClock::now())
    {
        CheckOptions(options);
        T0_ = options.T0.value_or(LowestTemperature(data));
        CheckFit(data, model, options.weighting, T0_);
        stop_.cancel = options.cancel;
        const double seconds = std::min(options.maxSeconds, 1e7);
        stop_.deadline = begin_ + std::chrono::duration_cast<TClock::duration>(std::chrono::duration<double>(seconds));
        setup_ = MakeProblemSetup(data, model, options.weighting, T0_);
    }

    TFitResult Run()
    {
        const std::vector<double> start = FreeValues(model_, setup_.slots);
        result_.startsRequested = options_.starts;
        if (setup_.slots.empty()) {
            result_.end = TFitEnd::NotFitted;
            result_.converged = true;
            result_.notes.push_back("すべてのパラメータが固定されているので、当てはめずにモデルを計算しました");
            return Finish(start);
        }
        // Every start a few iterations; the most promising tenth further; the
        // best of those to convergence.
        const TSolveSettings settings = Settings();
        std::vector<std::vector<double>> starts;
        for (std::size_t i = 0; i < options_.starts; ++i)
            starts.push_back(Perturbed(setup_, start, i, options_));
        TSolveSettings screen = settings;
        screen.maxIterations = std::min(settings.maxIterations, kScreenIterations);
        const std::vector<TStartRecord> records = RunStarts(setup_, starts, screen, options_, stop_, true);
        for (const TStartRecord& record : records) {
            if (record.done)
                ++result_.starts;
        }
        const std::vector<std::size_t> promising = Best(records, (options_.starts + 9) / 10);
        if (promising.empty()) {
            // Not one start got anywhere: the start values, marked.
            result_.end = stop_.Cancelled() ? TFitEnd::Cancelled
                : stop_.TimeUp()            ? TFitEnd::TimeLimit
                                            : TFitEnd::NotConverged;
            result_.solverMessage = records.empty() ? "" : records[0].outcome.message;
            result_.notes.push_back("どの開始値からも当てはめが進みませんでした: 開始値のモデルを示します");
            return Finish(start);
        }
        std::vector<std::vector<double>> further;
        for (const std::size_t i : promising)
            further.push_back(records[i].outcome.x);
        TSolveSettings deepen = settings;
        deepen.maxIterations = std::min(settings.maxIterations, kDeepenIterations);
        std::vector<TStartRecord> deeper = RunStarts(setup_, further, deepen, options_, stop_, false);
        std::size_t chosenIndex = promising.front();
        TSolveOutcome chosen = records[chosenIndex].outcome;
        const std::vector<std::size_t> bestDeeper = Best(deeper, 1);
        if (!bestDeeper.empty() && deeper[bestDeeper.front()].fom <= records[chosenIndex].fom) {
            chosenIndex = promising[bestDeeper.front()];
            chosen.x = deeper[bestDeeper.front()].outcome.x;
            chosen.iterations = records[chosenIndex].outcome.iterations + deeper[bestDeeper.front()].outcome.iterations;
            chosen.message = deeper[bestDeeper.front()].outcome.message;
        }
        result_.bestStart = chosenIndex + 1;
        TSolveOutcome refined = Solve(setup_, chosen.x, settings, stop_);
        std::vector<double> x = chosen.x;
        result_.iterations = chosen.iterations;
        result_.solverMessage = chosen.message;
        if (!refined.failed) {
            x = refined.x;
            result_.iterations += refined.iterations;
            result_.solverMessage = refined.message;
        }
        // Whether the deadline or the user cut any of it short.
        bool limited = result_.starts < options_.starts || refined.timeUp || refined.cancelled;
        for (const TStartRecord& record : deeper)
            limited = limited || !record.done || record.outcome.timeUp || record.outcome.cancelled;
        if (stop_.Cancelled() && limited) {
            result_.end = TFitEnd::Cancelled;
        } else if (limited) {
            result_.end = TFitEnd::TimeLimit;
        } else {
            result_.end = refined.converged ? TFitEnd::Converged : TFitEnd::NotConverged;
        }
        result_.converged = result_.end == TFitEnd::Converged;
        if (result_.starts < options_.starts) {
            result_.notes.push_back(std::to_string(options_.starts) + " 組の開始値のうち " +
                                    std::to_string(result_.starts) + " 組だけを試しました");
        }
        return Finish(x);
    }

private:
    TSolveSettings Settings() const
    {
        TSolveSettings settings;
        settings.maxIterations = options_.maxIterations;
        const std::size_t dof = data_.size() - setup_.slots.size();
        settings.functionTolerance = dof > 0 ? kNoiseFraction / double(dof) : 1e-10;
        settings.gradientTolerance = 1e-10;
        settings.parameterTolerance = 1e-10;
        return settings;
    }

    TFitResult Finish(const std::vector<double>& x)
    {
        const TModelValues values = ValuesAt(setup_, x);
        TModelEvaluator evaluator(setup_.T, T0_);
        TModelCurves curves;
        try {
            curves = evaluator.Curves(values);
        } catch (const core::ETscError& error) {
            throw EFitInput(std::string("モデルを計算できません: ") + error.what());
        }
        result_.weighting = options_.weighting;
        result_.T0 = T0_;
        result_.T = data_.T;
        result_.y = data_.y;
        result_.fitted = curves.total;
        result_.points = data_.size();
        result_.freeParameters = setup_.slots.size();
        const TStatistics stats = StatisticsOf(setup_, curves.total);
        result_.fom = stats.fom;
        result_.ssr = stats.ssr;
        result_.residuals.resize(data_.size());
        double mean = 0;
        for (const double y : data_.y)
            mean += y / double(data_.size());
        double total = 0;
        double weighted = 0;  // Σ r² with the solver's weights
        for (std::size_t i = 0; i < data_.size(); ++i) {
            result_.residuals[i] = data_.y[i] - curves.total[i];
            total += (data_.y[i] - mean) * (data_.y[i] - mean);
            const double r = setup_.weights[i] * result_.residuals[i];
            weighted += r * r;
        }
        // χ² in the data's own terms: SSR unweighted, Σ(y − ŷ)²/y with
        // Poisson weights, Σ((y − ŷ)/σ)² with the σ column.
        result_.chi2 = options_.weighting == TWeighting::None ? stats.ssr : weighted * setup_.chi2Factor;
        // A flat curve has no variance for R² to be a fraction of.
        double squares = 0;
        for (const double y : data_.y)
            squares += y * y;
        result_.r2 = total > 1e-24 * squares ? 1 - stats.ssr / total : kNaN;
        const std::size_t dof = result_.points - result_.freeParameters;
        if (dof > 0)
            result_.chi2Reduced = result_.chi2 / double(dof);
        SetCriteria(result_, options_.weighting);

        result_.model = model_;
        for (std::size_t k = 0; k < setup_.slots.size(); ++k)
            ParameterAt(result_.model, setup_.slots[k]).value = x[k];
        MakeParameterResults(x, curves, weighted, dof);
        result_.seconds = std::chrono::duration<double>(TClock::now() - begin_).count();
        return std::move(result_);
    }

    void MakeParameterResults(const std::vector<double>& x, const TModelCurves& curves, double weighted,
                              std::size_t dof)
    {
        const TFitModel& fitted = result_.model;
        for (std::size_t c = 0; c < fitted.components.size(); ++c) {
            const TComponentParameters& parameters = fitted.components[c];
            TComponentResult component;
            component.model = parameters.model;
            component.Im = MakeEstimate(parameters.Im, parameters.Im.value);
            component.Tm = MakeEstimate(parameters.Tm, parameters.Tm.value);
            component.E = MakeEstimate(parameters.E, parameters.E.value);
            if (parameters.Has(TParam::b))
                component.b = MakeEstimate(parameters.b, parameters.b.value);
            if (parameters.Has(TParam::Sigma))
                component.sigma = MakeEstimate(parameters.sigma, parameters.sigma.value);
            component.curve = curves.components[c];
            result_.components.push_back(std::move(component));
        }
        TBackgroundResult& background = result_.background;
        background.kind = fitted.background.kind;
        background.curve = curves.background;
        for (const TParam param : {TParam::A, TParam::B, TParam::C}) {
            if (!fitted.background.Has(param))
                continue;
            const TParameter& parameter = fitted.background[param];
            std::optional<TEstimate>& target = param == TParam::A ? background.A
                : param == TParam::B                              ? background.B
                                                                  : background.C;
            target = MakeEstimate(parameter, parameter.value);
        }

        // Which free parameters ended on a bound, and which cannot be
        // estimated: those, and the shape of a component that vanished
        // (Im = 0 leaves Tm, E, b and σ undetermined).
        const std::size_t p = setup_.slots.size();
        std::vector<bool> estimable(p, true);
        std::vector<bool> vanished(fitted.components.size(), false);
        for (std::size_t k = 0; k < p; ++k) {
            const TSlot& slot = setup_.slots[k];
            if (!OnBound(x[k], setup_.lower[k], setup_.upper[k], setup_.scales[k]))
                continue;
            estimable[k] = false;
            const std::string name = ToText(slot.param);
            if (slot.component == kBackgroundSlot) {
                EstimateOf(result_.background, slot.param).atBound = true;
                result_.background.atBound.push_back(name);
            } else {
                EstimateOf(result_.components[slot.component], slot.param).atBound = true;
                result_.components[slot.component].atBound.push_back(name);
                if (slot.param == TParam::Im && x[k] <= setup_.lower[k])
                    vanished[slot.component] = true;
            }
        }
        for (std::size_t c = 0; c < vanished.size(); ++c) {
            if (!vanished[c])
                continue;
            for (std::size_t k = 0; k < p; ++k) {
                if (setup_.slots[k].component == c)
                    estimable[k] = false;
            }
            result_.notes.push_back("成分 " + std::to_string(c + 1) +
                                    " は Im = 0 に消えたので、その形のパラメータは決まりません");
        }

        if (result_.end == TFitEnd::NotFitted) {
            // ν and Nt of the model as given, without errors.
            MakeDerived({}, {}, 0);
            return;
        }
        const bool scaled = options_.weighting != TWeighting::Column;
        if (scaled && dof == 0) {
            result_.errors = TErrorsStatus::NoDegreesOfFreedom;
            result_.notes.push_back("測定点の数が自由なパラメータの数と同じなので、標準誤差を求められません");
            MakeDerived({}, {}, 0);
            return;
        }
        const TCovarianceOutcome covariance = detail::Covariance(setup_, x, estimable, stop_);
        result_.errors = covariance.status;
        if (covariance.status == TErrorsStatus::RankDeficient)
            result_.notes.push_back(
                "パラメータがデータから互いに決まらない（ヤコビ行列の階数が足りない）ので、標準誤差はありません");
        if (covariance.status != TErrorsStatus::Computed) {
            MakeDerived({}, {}, 0);
            return;
        }
        // The reduced χ² of the solver's residuals scales the covariance
        // where the noise is not known.
        const double factor = scaled ? NoiseVariance(weighted, dof) : 1.0;
        std::vector<std::size_t> order;  // slot index of each covariance row
        for (std::size_t k = 0; k < p; ++k) {
            if (estimable[k])
                order.push_back(k);
        }
        const std::size_t q = order.size();
        for (std::size_t i = 0; i < q; ++i) {
            const double variance = factor * covariance.matrix[i * q + i];
            const TSlot& slot = setup_.slots[order[i]];
            TEstimate& estimate = slot.component == kBackgroundSlot
                ? EstimateOf(result_.background, slot.param)
                : EstimateOf(result_.components[slot.component], slot.param);
            if (variance >= 0 && std::isfinite(variance))
                estimate.error = std::sqrt(variance);
        }
        MakeDerived(order, covariance.matrix, factor);
    }

    // The variance of a residual of unit weight, from the scatter. With
    // Poisson weights a point held at the floor has less scatter than its
    // weight says (a tail far below the peak would otherwise shrink every
    // error by a third), so only the others count, where enough are left.
    double NoiseVariance(double weighted, std::size_t dof) const
    {
        const std::size_t p = setup_.slots.size();
        double sum = 0;
        std::size_t count = 0;
        for (std::size_t i = 0; i < data_.size(); ++i) {
            if (setup_.floored[i])
                continue;
            const double r = setup_.weights[i] * result_.residuals[i];
            sum += r * r;
            ++count;
        }
        if (count < 2 * p + 5)
            return weighted / double(dof);
        return sum / double(count - p);
    }

    // ν and Nt of every component, with the standard errors the covariance
    // of its own parameters gives them (empty order: no errors).
    void MakeDerived(const std::vector<std::size_t>& order, const std::vector<double>& matrix, double factor)
    {
        if (!options_.betaKPerMin) {
            if (options_.area)
                result_.notes.push_back("Nt には昇温速度 β も必要です");
            return;
        }
        kinetics::THeating heating;
        heating.T0 = T0_;
        heating.BetaKPerMin = *options_.betaKPerMin;
        heating.S = options_.area.value_or(1);
        const std::size_t q = order.size();
        const TModelValues values = ValuesOf(result_.model);
        for (std::size_t c = 0; c < result_.components.size(); ++c) {
            TComponentResult& component = result_.components[c];
            try {
                const kinetics::TPeakCurve curve(values.peaks[c], T0_);
                auto propagate = [&](const kinetics::TLogGradient& g, double value) {
                    TEstimate estimate;
                    estimate.value = value;
                    estimate.free = result_.end != TFitEnd::NotFitted;
                    if (q == 0)
                        return estimate;
                    double variance = 0;
                    for (std::size_t i = 0; i < q; ++i) {
                        const TSlot& a = setup_.slots[order[i]];
                        if (a.component != c)
                            continue;
                        for (std::size_t j = 0; j < q; ++j) {
                            const TSlot& b = setup_.slots[order[j]];
                            if (b.component != c)
                                continue;
                            variance += PeakGradientOf(g, a.param) * PeakGradientOf(g, b.param) * matrix[i * q + j];
                        }
                    }
                    variance *= factor;
                    if (variance >= 0 && std::isfinite(variance))
                        estimate.error = value * std::sqrt(variance);
                    return estimate;
                };
                component.nu =
                    propagate(curve.FrequencyFactorLogGradient(), curve.FrequencyFactor(heating.BetaKPerMin));
                if (options_.area && values.peaks[c].Im > 0)
                    component.Nt = propagate(curve.TrapDensityLogGradient(), curve.TrapDensity(heating));
            } catch (const core::ETscError& error) {
                result_.notes.push_back("成分 " + std::to_string(c + 1) + ": " + error.what());
            }
        }
    }

    const TFitData& data_;
    const TFitModel& model_;
    const TFitOptions& options_;
    TClock::time_point begin_;
    double T0_ = 0;
    TStop stop_;
    TProblemSetup setup_;
    TFitResult result_;
};

}  // namespace

TFitResult FitCurve(const TFitData& data, const TFitModel& model, const TFitOptions& options)
{
    TFitRun run(data, model, options);
    return run.Run();
}

TModelCurves EvaluateModel(const TFitModel& model, const std::vector<double>& T, double T0)
{
    TModelEvaluator evaluator(T, T0);
    return evaluator.Curves(ValuesOf(model));
}

}  // namespace fitting
