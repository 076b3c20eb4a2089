#include "fitting/Fit.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>

#include "ModelEvaluation.h"
#include "Random.h"
#include "Solver.h"
#include "core/Numbers.h"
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
// What the solves running at once may hold. One solve holds about
// 8p + 20 doubles a point (the residuals, the Jacobian's columns and the
// solver's dense copy and factorization of them, the model's gradients),
// so the threads are fewer for a long curve, and a curve too long for one
// solve is refused.
constexpr double kSolveMemoryBytes = 2.0 * 1024 * 1024 * 1024;

double SolveBytes(std::size_t points, std::size_t parameters)
{
    return double(points) * (8.0 * double(parameters) + 20.0) * sizeof(double);
}

// Iterations of each start, and of the most promising starts after that.
constexpr int kScreenIterations = 4;
constexpr int kDeepenIterations = 25;
// The starts run in batches of kBatchStarts, in the order of their numbers,
// the kDeepenedPerBatch best of each batch further. They stop early once
// kAgreeingStarts of those have converged within kAgreement of the lowest
// figure of merit (its basin found again), or kPatienceBatches batches in a
// row have not lowered it by kImprovement: on the public curves the first
// few batches find what all 60 starts find.
constexpr std::size_t kBatchStarts = 8;
constexpr std::size_t kDeepenedPerBatch = 3;
constexpr std::size_t kAgreeingStarts = 3;
constexpr double kAgreement = 1e-4;
constexpr std::size_t kPatienceBatches = 3;
constexpr double kImprovement = 1e-3;
// Figures of merit closer than this (in %) are equal whatever their ratio:
// a fit of exact data ends at rounding, where ratios mean nothing.
constexpr double kFomFloor = 1e-7;
// How many of the best deepened starts run to convergence at the end.
constexpr std::size_t kRefined = 3;
// A fit has converged when an iteration changes χ² by less than this
// fraction of the noise's variance (χ²/(n − p)): the parameters then move
// by far less than their standard errors.
constexpr double kNoiseFraction = 1e-2;

void CheckOptions(const TFitOptions& options)
{
    if (options.betaKPerMin && !(*options.betaKPerMin > 0 && std::isfinite(*options.betaKPerMin)))
        throw EFitInput("昇温速度 β は正の有限の数にしてください");
    if (options.betaKPerMin)
        CheckHeatingRate(*options.betaKPerMin);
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
        case TParam::R:
        case TParam::Alpha:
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
    bool attempted = false;  // handed to the solver (it may still have found no time)
    bool done = false;       // ended with a result of finite figure of merit
    TSolveOutcome outcome;
    double fom = kNaN;

    // Stopped by the deadline or the cancel flag, or never run for them.
    bool Limited() const { return !attempted || outcome.timeUp || outcome.cancelled; }
    // Ran with time to spare and got nowhere: the model could not be
    // evaluated from this start.
    bool Failed() const { return !done && !Limited(); }
};

// Solves from each of `starts` on a bounded pool of threads. What each
// start ends with depends on its start alone, not on the threads. With
// `progress`, reports (offset + starts done, total) after each.
std::vector<TStartRecord> RunStarts(const TProblemSetup& setup, const std::vector<std::vector<double>>& starts,
                                    const TSolveSettings& settings, const TFitOptions& options, const TStop& stop,
                                    const std::function<void(std::size_t)>& progress)
{
    const std::size_t count = starts.size();
    std::vector<TStartRecord> records(count);
    if (count == 0)
        return records;
    std::size_t threads = options.threads != 0 ? options.threads : std::max(1u, std::thread::hardware_concurrency());
    const double fit = std::floor(kSolveMemoryBytes / SolveBytes(setup.T.size(), setup.slots.size()));
    threads = std::min({threads, count, kMaxThreads, std::size_t(std::max(1.0, std::min(fit, 64.0)))});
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
            record.attempted = true;
            record.outcome = Solve(setup, starts[index], settings, stop);
            const bool evaluated = !record.outcome.failed &&
                evaluator.Evaluate(ValuesAt(setup, record.outcome.x), yhat.data(), {}, nullptr, TStop{});
            if (evaluated)
                record.fom = StatisticsOf(setup, yhat).fom;
            record.done = evaluated && !std::isnan(record.fom);
            std::lock_guard<std::mutex> lock(mutex);
            records[index] = std::move(record);
            ++done;
            if (progress)
                progress(done);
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

// A start that went on past the first few iterations.
struct TCandidate {
    std::size_t index = 0;  // the start's number, from 0
    TStartRecord record;
};

double LowestFom(const std::vector<TCandidate>& candidates)
{
    double best = std::numeric_limits<double>::infinity();
    for (const TCandidate& candidate : candidates) {
        if (candidate.record.done)
            best = std::min(best, candidate.record.fom);
    }
    return best;
}

// Whether the lowest figure of merit of the further solves, `best`, has been
// reached again: by kAgreeingStarts converged ones, within kAgreement of it.
bool Settled(const std::vector<TCandidate>& candidates, double best)
{
    std::size_t agreeing = 0;
    for (const TCandidate& candidate : candidates) {
        const TStartRecord& r = candidate.record;
        if (r.done && r.outcome.converged && r.fom <= best * (1 + kAgreement) + kFomFloor)
            ++agreeing;
    }
    return agreeing >= kAgreeingStarts;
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
    case TParam::R:
        return *result.R;
    case TParam::Alpha:
        return *result.alpha;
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
// χ² is chi2Scaled·exp(logUnits); the logarithm is taken of the two apart,
// so that a χ² beyond the double range (a curve in units of 1e170) still
// gives the criteria.
void SetCriteria(TFitResult& result, TWeighting weighting, double chi2Scaled, double logUnits)
{
    const double n = double(result.points);
    const double p = double(result.freeParameters);
    double fit = kNaN;
    if (weighting == TWeighting::Column)
        fit = result.chi2;
    else if (chi2Scaled > 0)
        fit = n * (std::log(chi2Scaled / n) + logUnits);
    result.aic = fit + 2 * p;
    result.bic = fit + p * std::log(n);
}

// Im, A and B are in the curve's unit; Tm, E, b, σ and C are not.
bool InCurrentUnit(TParam param)
{
    return param == TParam::Im || param == TParam::A || param == TParam::B;
}

// The model with every value and bound in the curve's unit multiplied by
// `factor`.
TFitModel ScaledCurrents(TFitModel model, double factor)
{
    auto scale = [factor](TParameter& parameter) {
        parameter.value *= factor;
        if (parameter.lower)
            *parameter.lower *= factor;
        if (parameter.upper)
            *parameter.upper *= factor;
    };
    for (TComponentParameters& component : model.components)
        scale(component.Im);
    scale(model.background.A);
    scale(model.background.B);
    return model;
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
        const double bytes = SolveBytes(data.size(), FreeParameterCount(model));
        if (bytes > kSolveMemoryBytes)
            throw EFitInput("測定点 " + std::to_string(data.size()) + " 点、自由なパラメータ " +
                            std::to_string(FreeParameterCount(model)) + " 個の当てはめには約 " +
                            core::SignificantText(bytes / (1024.0 * 1024 * 1024), 2) +
                            " GiB のメモリが要ります（上限 2 GiB）: 点を間引くか、パラメータを減らしてください");
        stop_.cancel = options.cancel;
        const double seconds = std::min(options.maxSeconds, 1e7);
        stop_.deadline = begin_ + std::chrono::duration_cast<TClock::duration>(std::chrono::duration<double>(seconds));
        // The fit works on the curve over about its largest magnitude, so that
        // neither the solver nor the covariance sees the current's unit
        // (1e-160 A and 1e170 counts are the same fit).
        // A power of two, so that the scaling itself rounds nothing.
        double largest = 0;
        for (const double y : data.y)
            largest = std::max(largest, std::fabs(y));
        scale_ = largest > 0 && std::isfinite(largest) ? std::ldexp(1.0, std::ilogb(largest)) : 1.0;
        TFitData scaled = data;
        for (double& y : scaled.y)
            y /= scale_;
        for (double& sigma : scaled.sigma)
            sigma /= scale_;
        scaledModel_ = ScaledCurrents(model, 1 / scale_);
        setup_ = MakeProblemSetup(scaled, scaledModel_, options.weighting, T0_);
    }

    TFitResult Run()
    {
        const std::vector<double> start = FreeValues(scaledModel_, setup_.slots);
        result_.startsRequested = options_.starts;
        if (setup_.slots.empty()) {
            result_.end = TFitEnd::NotFitted;
            result_.converged = true;
            result_.notes.push_back("すべてのパラメータが固定されているので、当てはめずにモデルを計算しました");
            return Finish(start);
        }
        const TSolveSettings settings = Settings();
        TSolveSettings screen = settings;
        screen.maxIterations = std::min(settings.maxIterations, kScreenIterations);
        TSolveSettings deepen = settings;
        deepen.maxIterations = std::min(settings.maxIterations, kDeepenIterations);

        // The starts go in batches of a fixed size, in the order of their
        // numbers: every start of a batch a few iterations, its most
        // promising some more. Whether to go on is decided between batches
        // on the starts so far alone, so that the threads change nothing.
        std::vector<std::vector<double>> starts;
        std::vector<TStartRecord> screened;  // by start number
        std::vector<TCandidate> candidates;  // the deepened ones, batch by batch
        bool settled = false;
        double bestSoFar = std::numeric_limits<double>::infinity();
        std::size_t idleBatches = 0;  // batches in a row that did not lower it
        for (std::size_t first = 0; first < options_.starts && !settled; first += kBatchStarts) {
            const std::size_t last = std::min(first + kBatchStarts, options_.starts);
            std::vector<std::vector<double>> batch;
            for (std::size_t i = first; i < last; ++i)
                batch.push_back(Perturbed(setup_, start, i, options_));
            std::function<void(std::size_t)> progress;
            if (options_.progress)
                progress = [&, first](std::size_t done) { options_.progress(first + done, options_.starts); };
            std::vector<TStartRecord> records = RunStarts(setup_, batch, screen, options_, stop_, progress);
            const std::vector<std::size_t> promising = Best(records, kDeepenedPerBatch);
            std::vector<std::vector<double>> further;
            for (const std::size_t i : promising)
                further.push_back(records[i].outcome.x);
            const std::vector<TStartRecord> deeper = RunStarts(setup_, further, deepen, options_, stop_, nullptr);
            for (std::size_t j = 0; j < promising.size(); ++j)
                candidates.push_back(TCandidate{first + promising[j], deeper[j]});
            for (std::size_t i = 0; i < batch.size(); ++i) {
                starts.push_back(std::move(batch[i]));
                screened.push_back(std::move(records[i]));
            }
            if (stop_.Now())
                break;
            const double best = LowestFom(candidates);
            idleBatches = best < bestSoFar * (1 - kImprovement) - kFomFloor ? 0 : idleBatches + 1;
            bestSoFar = std::min(bestSoFar, best);
            settled = options_.adaptive && (Settled(candidates, best) || idleBatches >= kPatienceBatches);
        }
        for (const TStartRecord& record : screened) {
            if (record.done)
                ++result_.starts;
            if (record.Failed())
                ++result_.startsFailed;
        }
        std::size_t attempted = 0;
        for (const TStartRecord& record : screened)
            attempted += record.attempted ? 1 : 0;
        result_.startsSettled = settled && screened.size() < options_.starts;

        // Whether the deadline or the user cut any of it short; starts left
        // out because the best was found again cut nothing short.
        bool limited = screened.size() < options_.starts && !settled;
        for (const TStartRecord& record : screened)
            limited = limited || record.Limited();
        for (const TCandidate& candidate : candidates)
            limited = limited || candidate.record.Limited();
        if (result_.startsFailed > 0) {
            result_.notes.push_back(std::to_string(result_.startsFailed) +
                                    " 組の開始値からはモデルを計算できず、当てはめが進みませんでした");
        }

        const std::vector<std::size_t> best = Best(screened, 1);
        if (best.empty()) {
            // Not one start got anywhere: the start values, marked.
            result_.end = stop_.Cancelled() ? TFitEnd::Cancelled
                : limited && stop_.TimeUp() ? TFitEnd::TimeLimit
                                            : TFitEnd::NotConverged;
            result_.solverMessage = screened.empty() ? "" : screened[0].outcome.message;
            result_.notes.push_back("どの開始値からも当てはめが進みませんでした: 開始値のモデルを示します");
            return Finish(start);
        }
        // The finalists: the deepened starts of the lowest figures of merit
        // (the lower start number among equals), or the best screened one
        // where no deepened start got anywhere. Each runs to convergence;
        // the lowest figure of merit after that is the result. Refining
        // more than one keeps a rugged curve from hanging on which start
        // happened to be ahead after the first iterations.
        struct TFinalist {
            std::size_t index;
            std::vector<double> x;
            int iterations;
            std::string message;
            double fom;
        };
        std::vector<TFinalist> finalists;
        for (const TCandidate& candidate : candidates) {
            if (candidate.record.done)
                finalists.push_back({candidate.index, candidate.record.outcome.x,
                                     screened[candidate.index].outcome.iterations + candidate.record.outcome.iterations,
                                     candidate.record.outcome.message, candidate.record.fom});
        }
        if (finalists.empty()) {
            const TStartRecord& record = screened[best.front()];
            finalists.push_back(
                {best.front(), record.outcome.x, record.outcome.iterations, record.outcome.message, record.fom});
        }
        auto lower = [](const TFinalist& a, const TFinalist& b) {
            return a.fom < b.fom || (a.fom == b.fom && a.index < b.index);
        };
        std::stable_sort(finalists.begin(), finalists.end(), lower);
        if (finalists.size() > kRefined)
            finalists.resize(kRefined);
        std::vector<std::vector<double>> from;
        for (const TFinalist& finalist : finalists)
            from.push_back(finalist.x);
        const std::vector<TStartRecord> refinedRecords = RunStarts(setup_, from, settings, options_, stop_, nullptr);
        std::size_t pick = 0;
        TSolveOutcome refined;
        refined.failed = true;
        for (std::size_t j = 0; j < finalists.size(); ++j) {
            const TStartRecord& r = refinedRecords[j];
            if (r.done) {
                TFinalist after = finalists[j];
                after.fom = r.fom;
                finalists[j].fom = r.fom;
            }
        }
        for (std::size_t j = 1; j < finalists.size(); ++j) {
            if (lower(finalists[j], finalists[pick]))
                pick = j;
        }
        const TFinalist& chosen = finalists[pick];
        refined = refinedRecords[pick].outcome;
        refined.failed = !refinedRecords[pick].done;
        result_.bestStart = chosen.index + 1;
        std::vector<double> x = chosen.x;
        result_.iterations = chosen.iterations;
        result_.solverMessage = chosen.message;
        if (!refined.failed) {
            x = refined.x;
            result_.iterations += refined.iterations;
            result_.solverMessage = refined.message;
        }
        const std::size_t chosenIndex = chosen.index;
        for (const TStartRecord& r : refinedRecords)
            limited = limited || r.Limited();
        limited = limited || refined.timeUp || refined.cancelled;
        if (stop_.Cancelled() && limited) {
            result_.end = TFitEnd::Cancelled;
        } else if (limited) {
            result_.end = TFitEnd::TimeLimit;
        } else {
            result_.end = refined.converged ? TFitEnd::Converged : TFitEnd::NotConverged;
        }
        result_.converged = result_.end == TFitEnd::Converged;
        unmoved_ = x == starts[chosenIndex];
        if (attempted < options_.starts && !result_.startsSettled) {
            result_.notes.push_back(std::to_string(options_.starts) + " 組の開始値のうち " + std::to_string(attempted) +
                                    " 組だけを試しました");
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

    // x, values and the solver's residuals are in the fit's own terms (the
    // currents over scale_); what the result says is in the curve's.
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
        const double s = scale_;
        result_.weighting = options_.weighting;
        result_.T0 = T0_;
        result_.T = data_.T;
        result_.y = data_.y;
        result_.points = data_.size();
        result_.freeParameters = setup_.slots.size();
        const TStatistics stats = StatisticsOf(setup_, curves.total);
        result_.fom = stats.fom;
        result_.ssr = stats.ssr * s * s;
        const std::size_t n = data_.size();
        double mean = 0;
        for (const double y : setup_.y)
            mean += y / double(n);
        double total = 0;
        double weighted = 0;  // Σ r² with the solver's weights
        for (std::size_t i = 0; i < n; ++i) {
            const double residual = setup_.y[i] - curves.total[i];
            total += (setup_.y[i] - mean) * (setup_.y[i] - mean);
            const double r = setup_.weights[i] * residual;
            weighted += r * r;
        }
        // χ² in the data's own terms: SSR unweighted, Σ(y − ŷ)²/y with
        // Poisson weights (a current's unit, once), Σ((y − ŷ)/σ)² with the
        // σ column (no unit): χ² is in the fit's terms times s^chi2Power.
        const double chi2Scaled = options_.weighting == TWeighting::None ? stats.ssr : weighted * setup_.chi2Factor;
        const double chi2Power = options_.weighting == TWeighting::None ? 2
            : options_.weighting == TWeighting::Poisson                 ? 1
                                                                        : 0;
        result_.chi2 = chi2Scaled * std::pow(s, chi2Power);
        // A flat curve has no variance for R² to be a fraction of.
        double squares = 0;
        for (const double y : setup_.y)
            squares += y * y;
        result_.r2 = total > 1e-24 * squares ? 1 - stats.ssr / total : kNaN;
        if (result_.end == TFitEnd::Converged && unmoved_ && !(result_.r2 > 0)) {
            // The solver stopped where it started because nothing moved the
            // fit: a start so far from the data that its gradient vanishes.
            result_.end = TFitEnd::StuckAtStart;
            result_.converged = false;
            result_.notes.push_back("当てはめは開始値から一歩も進まず、データを説明していません（R² ≤ 0）: "
                                    "開始値がデータから遠すぎます。ピークの近くに開始値を置いてください");
        }
        const std::size_t dof = result_.points - result_.freeParameters;
        if (dof > 0)
            result_.chi2Reduced = result_.chi2 / double(dof);
        SetCriteria(result_, options_.weighting, chi2Scaled, chi2Power * std::log(s));

        result_.model = model_;
        for (std::size_t k = 0; k < setup_.slots.size(); ++k)
            ParameterAt(result_.model, setup_.slots[k]).value = x[k] * UnitOf(setup_.slots[k].param);
        for (double& y : curves.total)
            y *= s;
        for (std::vector<double>& component : curves.components) {
            for (double& y : component)
                y *= s;
        }
        for (double& y : curves.background)
            y *= s;
        result_.fitted = curves.total;
        result_.residuals.resize(n);
        for (std::size_t i = 0; i < n; ++i)
            result_.residuals[i] = data_.y[i] - curves.total[i];
        MakeParameterResults(x, curves, weighted, dof);
        result_.seconds = std::chrono::duration<double>(TClock::now() - begin_).count();
        return std::move(result_);
    }

    // What a free parameter's value in the fit's terms is multiplied by.
    double UnitOf(TParam param) const { return InCurrentUnit(param) ? scale_ : 1.0; }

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
            if (parameters.Has(TParam::R))
                component.R = MakeEstimate(parameters.R, parameters.R.value);
            if (parameters.Has(TParam::Alpha))
                component.alpha = MakeEstimate(parameters.alpha, parameters.alpha.value);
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

        if (result_.end == TFitEnd::NotFitted || result_.end == TFitEnd::StuckAtStart) {
            // ν and Nt of the model as given, without errors (a fit stuck
            // where it started has none worth the name).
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
                estimate.error = std::sqrt(variance) * UnitOf(slot.param);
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
            const double r = setup_.weights[i] * (result_.residuals[i] / scale_);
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
                // The covariance is in the fit's terms, and so must be the
                // gradients it is carried through.
                kinetics::TPeak fitsTerms = values.peaks[c];
                fitsTerms.Im /= scale_;
                const kinetics::TPeakCurve scaledCurve(fitsTerms, T0_);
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
                    propagate(scaledCurve.FrequencyFactorLogGradient(), curve.FrequencyFactor(heating.BetaKPerMin));
                if (options_.area && values.peaks[c].Im > 0)
                    component.Nt = propagate(scaledCurve.TrapDensityLogGradient(), curve.TrapDensity(heating));
            } catch (const core::ETscError& error) {
                result_.notes.push_back("成分 " + std::to_string(c + 1) + ": " + error.what());
            }
        }
    }

    const TFitData& data_;
    const TFitModel& model_;
    TFitModel scaledModel_;  // in the fit's terms
    const TFitOptions& options_;
    TClock::time_point begin_;
    double T0_ = 0;
    TStop stop_;
    TProblemSetup setup_;
    double scale_ = 1;  // about the largest |y|: the fit's unit of current
    // The result is the chosen start's values as they were: no step of any
    // solve was taken.
    bool unmoved_ = false;
    TFitResult result_;
};

}  // namespace

void CheckHeatingRate(double betaKPerMin)
{
    if (!(betaKPerMin >= kMinBetaKPerMin && betaKPerMin <= kMaxBetaKPerMin))
        throw EFitInput("昇温速度 β = " + core::SignificantText(betaKPerMin) +
                        " K/min は測定の昇温速度としてありえません（" + core::SignificantText(kMinBetaKPerMin) +
                        " から " + core::SignificantText(kMaxBetaKPerMin) + " K/min まで）");
}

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
