#include "Solver.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>

#include <ceres/ceres.h>
#include <glog/logging.h>

#include "fitting/FitErrors.h"

namespace fitting::detail {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// The residuals and Jacobian of a cached evaluation take at most this many
// doubles (16 MiB); larger problems are evaluated twice where Ceres asks
// twice.
constexpr std::size_t kMaxCachedValues = std::size_t(1) << 21;

// Ceres reports through glog; a fit's own results say what went wrong, and
// a command's standard error must carry nothing else (Ceres logs, e.g., a
// rank-deficient covariance as an error).
void SilenceSolverLog()
{
    static std::once_flag once;
    std::call_once(once, [] { FLAGS_minloglevel = google::GLOG_FATAL; });
}

// All residuals r_i = w_i·(ŷ_i − y_i) in one block, one parameter block of
// size 1 per free parameter, holding the parameter over its scale. The
// Jacobian comes from the closed forms of the kinetics library.
//
// Ceres evaluates the residuals alone at a trial point and, once the step is
// taken, the residuals with the Jacobian at the same point. Both cost about
// the same, so the first evaluation computes the Jacobian too and keeps it
// for the second.
class TCurveCost final : public ceres::CostFunction {
public:
    TCurveCost(const TProblemSetup& setup, const std::vector<TSlot>& slots, const std::vector<double>& scales,
               const TModelValues& base, const TStop& stop)
        : setup_(setup)
        , slots_(slots)
        , scales_(scales)
        , base_(base)
        , stop_(stop)
        , evaluator_(setup.T, setup.T0)
        , n_(setup.T.size())
        , yhat_(n_)
    {
        set_num_residuals(static_cast<int>(n_));
        mutable_parameter_block_sizes()->assign(slots_.size(), 1);
        columns_.assign(slots_.size() * n_, 0.0);
        for (std::size_t k = 0; k < slots_.size(); ++k)
            columnPointers_.push_back(columns_.data() + k * n_);
        cache_ = (slots_.size() + 1) * n_ <= kMaxCachedValues;
    }

    bool Evaluate(double const* const* parameters, double* residuals, double** jacobians) const override
    {
        const std::size_t p = slots_.size();
        if (cache_ && cachedValid_ && jacobians != nullptr && SameAsCached(parameters)) {
            std::copy(cachedResiduals_.begin(), cachedResiduals_.end(), residuals);
            CopyJacobian(jacobians);
            return true;
        }
        TModelValues values = base_;
        for (std::size_t k = 0; k < p; ++k)
            ValueAt(values, slots_[k]) = scales_[k] * parameters[k][0];
        const bool withColumns = jacobians != nullptr || cache_;
        cachedValid_ = false;
        if (!evaluator_.Evaluate(values, yhat_.data(), slots_, withColumns ? columnPointers_.data() : nullptr, stop_))
            return false;
        for (std::size_t i = 0; i < n_; ++i)
            residuals[i] = setup_.weights[i] * (yhat_[i] - setup_.y[i]);
        for (std::size_t i = 0; i < n_; ++i) {
            if (!std::isfinite(residuals[i]))
                return false;
        }
        if (withColumns) {
            for (std::size_t k = 0; k < p; ++k) {
                double* column = columns_.data() + k * n_;
                for (std::size_t i = 0; i < n_; ++i)
                    column[i] *= setup_.weights[i] * scales_[k];
            }
        }
        if (jacobians != nullptr)
            CopyJacobian(jacobians);
        if (cache_) {
            cachedParameters_.resize(p);
            for (std::size_t k = 0; k < p; ++k)
                cachedParameters_[k] = parameters[k][0];
            cachedResiduals_.assign(residuals, residuals + n_);
            cachedValid_ = true;
        }
        return true;
    }

private:
    bool SameAsCached(double const* const* parameters) const
    {
        for (std::size_t k = 0; k < slots_.size(); ++k) {
            if (parameters[k][0] != cachedParameters_[k])
                return false;
        }
        return true;
    }

    void CopyJacobian(double** jacobians) const
    {
        for (std::size_t k = 0; k < slots_.size(); ++k) {
            if (jacobians[k] != nullptr)
                std::copy(columns_.begin() + std::ptrdiff_t(k * n_), columns_.begin() + std::ptrdiff_t((k + 1) * n_),
                          jacobians[k]);
        }
    }

    const TProblemSetup& setup_;
    const std::vector<TSlot>& slots_;
    const std::vector<double>& scales_;
    const TModelValues& base_;
    const TStop& stop_;
    mutable TModelEvaluator evaluator_;
    std::size_t n_;
    mutable std::vector<double> yhat_;
    mutable std::vector<double> columns_;  // column-major: one free parameter after another
    mutable std::vector<double*> columnPointers_;
    bool cache_ = false;
    mutable bool cachedValid_ = false;
    mutable std::vector<double> cachedParameters_;
    mutable std::vector<double> cachedResiduals_;
};

// Stops the solver at the deadline or when the user cancels; the state of
// the last iteration stays in the parameter blocks (update_state_every_iteration).
class TStopCallback final : public ceres::IterationCallback {
public:
    explicit TStopCallback(const TStop& stop)
        : stop_(stop)
    {
    }

    ceres::CallbackReturnType operator()(const ceres::IterationSummary&) override
    {
        if (stop_.Cancelled()) {
            cancelled = true;
            return ceres::SOLVER_ABORT;
        }
        if (stop_.TimeUp()) {
            timeUp = true;
            return ceres::SOLVER_ABORT;
        }
        return ceres::SOLVER_CONTINUE;
    }

    bool cancelled = false;
    bool timeUp = false;

private:
    const TStop& stop_;
};

double LargestMagnitude(const std::vector<double>& values)
{
    double largest = 0;
    for (const double v : values)
        largest = std::max(largest, std::fabs(v));
    return largest;
}

}  // namespace

TProblemSetup MakeProblemSetup(const TFitData& data, const TFitModel& model, TWeighting weighting, double T0)
{
    TProblemSetup setup;
    setup.T = data.T;
    setup.y = data.y;
    setup.T0 = T0;
    setup.base = ValuesOf(model);
    setup.slots = SlotsOf(model, true);
    const std::size_t n = data.size();
    const double yScale = LargestMagnitude(data.y);
    setup.weights.resize(n);
    setup.floored.assign(n, false);
    switch (weighting) {
    case TWeighting::None:
        std::fill(setup.weights.begin(), setup.weights.end(), 1 / yScale);
        setup.chi2Factor = yScale * yScale;
        break;
    case TWeighting::Poisson: {
        const double largest = *std::max_element(data.y.begin(), data.y.end());
        if (!(largest > 0))
            throw EFitInput("ポアソンの重みには正の値の点が必要です");
        // 1/√y relative to the largest point: with 1/√y itself a current of
        // 1e-10 A would make every residual and gradient so small that the
        // solver stopped at the start, its gradient tolerance being absolute.
        const double floor = kPoissonFloor * largest;
        for (std::size_t i = 0; i < n; ++i) {
            setup.floored[i] = !(data.y[i] > floor);
            setup.weights[i] = 1 / std::sqrt(std::max(data.y[i], floor) * largest);
        }
        setup.chi2Factor = largest;
        break;
    }
    case TWeighting::Column:
        for (std::size_t i = 0; i < n; ++i)
            setup.weights[i] = 1 / data.sigma[i];
        break;
    }
    const double Tmax = *std::max_element(data.T.begin(), data.T.end());
    for (const TSlot& slot : setup.slots) {
        const TParameter& parameter = ParameterAt(model, slot);
        const TBounds bounds = BoundsOf(parameter, slot.param, data, T0);
        setup.lower.push_back(bounds.lower);
        setup.upper.push_back(bounds.upper);
        double scale = 1;
        switch (slot.param) {
        case TParam::Im:
        case TParam::A:
            scale = yScale;
            break;
        case TParam::B:
            if (model.background.kind == kinetics::TBackgroundKind::Linear) {
                scale = yScale / Tmax;
            } else {
                const double C = model.background.C.value;
                scale = std::max(std::fabs(parameter.value), yScale * std::exp(-Tmax / C));
            }
            break;
        default:
            break;
        }
        setup.scales.push_back(scale > 0 && std::isfinite(scale) ? scale : 1.0);
    }
    return setup;
}

std::vector<double> FreeValues(const TFitModel& model, const std::vector<TSlot>& slots)
{
    std::vector<double> x;
    for (const TSlot& slot : slots)
        x.push_back(ParameterAt(model, slot).value);
    return x;
}

TModelValues ValuesAt(const TProblemSetup& setup, const std::vector<double>& x)
{
    TModelValues values = setup.base;
    for (std::size_t k = 0; k < setup.slots.size(); ++k)
        ValueAt(values, setup.slots[k]) = x[k];
    return values;
}

TSolveOutcome Solve(const TProblemSetup& setup, const std::vector<double>& start, const TSolveSettings& settings,
                    const TStop& stop)
{
    SilenceSolverLog();
    const std::size_t p = setup.slots.size();
    TSolveOutcome outcome;
    outcome.x = start;
    if (stop.Now()) {
        outcome.cancelled = stop.Cancelled();
        outcome.timeUp = !outcome.cancelled;
        outcome.message = "no time left";
        return outcome;
    }
    TCurveCost cost(setup, setup.slots, setup.scales, setup.base, stop);
    std::vector<double> u(p);
    for (std::size_t k = 0; k < p; ++k)
        u[k] = start[k] / setup.scales[k];
    ceres::Problem::Options problemOptions;
    problemOptions.cost_function_ownership = ceres::DO_NOT_TAKE_OWNERSHIP;
    ceres::Problem problem(problemOptions);
    std::vector<double*> blocks;
    for (std::size_t k = 0; k < p; ++k)
        blocks.push_back(&u[k]);
    problem.AddResidualBlock(&cost, nullptr, blocks);
    for (std::size_t k = 0; k < p; ++k) {
        if (setup.lower[k] > -kInf)
            problem.SetParameterLowerBound(&u[k], 0, setup.lower[k] / setup.scales[k]);
        if (setup.upper[k] < kInf)
            problem.SetParameterUpperBound(&u[k], 0, setup.upper[k] / setup.scales[k]);
    }

    TStopCallback callback(stop);
    ceres::Solver::Options options;
    options.minimizer_type = ceres::TRUST_REGION;
    options.trust_region_strategy_type = ceres::LEVENBERG_MARQUARDT;
    options.linear_solver_type = ceres::DENSE_QR;
    options.max_num_iterations = settings.maxIterations;
    options.function_tolerance = settings.functionTolerance;
    options.gradient_tolerance = settings.gradientTolerance;
    options.parameter_tolerance = settings.parameterTolerance;
    const double remaining = std::chrono::duration<double>(stop.deadline - TClock::now()).count();
    options.max_solver_time_in_seconds = std::max(0.0, std::min(remaining, 1e9));
    options.num_threads = 1;
    options.logging_type = ceres::SILENT;
    options.minimizer_progress_to_stdout = false;
    options.update_state_every_iteration = true;
    // Ceres follows each step with a projected line search where there are
    // bounds; it costs an evaluation with the Jacobian per iteration, and
    // the trust region alone handles the bounds (a projected step that
    // does not lower the cost is refused and the region shrinks).
    options.max_num_line_search_step_size_iterations = 0;
    options.callbacks.push_back(&callback);

    ceres::Solver::Summary summary;
    ceres::Solve(options, &problem, &summary);

    outcome.iterations = static_cast<int>(summary.iterations.size() > 0 ? summary.iterations.size() - 1 : 0);
    outcome.message = summary.message;
    outcome.cancelled = callback.cancelled;
    outcome.timeUp = callback.timeUp || (summary.termination_type == ceres::NO_CONVERGENCE && stop.TimeUp());
    outcome.converged = summary.termination_type == ceres::CONVERGENCE;
    // Without a first evaluation Ceres leaves the start as it was (and so
    // when the deadline or the user stopped that evaluation).
    outcome.failed = summary.termination_type == ceres::FAILURE && summary.iterations.empty();
    if (outcome.failed && stop.Now()) {
        outcome.failed = false;
        outcome.cancelled = stop.Cancelled();
        outcome.timeUp = !outcome.cancelled;
    }
    for (std::size_t k = 0; k < p; ++k)
        outcome.x[k] = u[k] * setup.scales[k];
    return outcome;
}

TCovarianceOutcome Covariance(const TProblemSetup& setup, const std::vector<double>& x,
                              const std::vector<bool>& estimable, const TStop& stop)
{
    SilenceSolverLog();
    TCovarianceOutcome outcome;
    std::vector<TSlot> slots;
    TModelValues base = ValuesAt(setup, x);
    std::vector<double> values;
    for (std::size_t k = 0; k < setup.slots.size(); ++k) {
        if (estimable[k]) {
            slots.push_back(setup.slots[k]);
            values.push_back(x[k]);
        }
    }
    const std::size_t p = slots.size();
    if (p == 0)
        return outcome;
    const std::size_t n = setup.T.size();

    // Unit columns: each parameter's scale is the reciprocal of its column's
    // length at the result.
    TModelEvaluator evaluator(setup.T, setup.T0);
    std::vector<double> yhat(n);
    std::vector<double> columns(p * n);
    std::vector<double*> pointers;
    for (std::size_t k = 0; k < p; ++k)
        pointers.push_back(columns.data() + k * n);
    if (!evaluator.Evaluate(base, yhat.data(), slots, pointers.data(), stop))
        return outcome;
    std::vector<double> scales(p);
    for (std::size_t k = 0; k < p; ++k) {
        double squares = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const double v = setup.weights[i] * columns[k * n + i];
            squares += v * v;
        }
        if (!(squares > 0) || !std::isfinite(squares)) {
            // The data do not move with this parameter at all.
            outcome.status = TErrorsStatus::RankDeficient;
            return outcome;
        }
        scales[k] = 1 / std::sqrt(squares);
    }

    TCurveCost cost(setup, slots, scales, base, stop);
    std::vector<double> u(p);
    for (std::size_t k = 0; k < p; ++k)
        u[k] = values[k] / scales[k];
    ceres::Problem::Options problemOptions;
    problemOptions.cost_function_ownership = ceres::DO_NOT_TAKE_OWNERSHIP;
    ceres::Problem problem(problemOptions);
    std::vector<double*> blocks;
    for (std::size_t k = 0; k < p; ++k)
        blocks.push_back(&u[k]);
    problem.AddResidualBlock(&cost, nullptr, blocks);

    ceres::Covariance::Options options;
    options.algorithm_type = ceres::DENSE_SVD;
    options.null_space_rank = 0;
    options.num_threads = 1;
    ceres::Covariance covariance(options);
    const std::vector<const double*> constBlocks(blocks.begin(), blocks.end());
    if (!covariance.Compute(constBlocks, &problem)) {
        outcome.status = stop.Now() ? TErrorsStatus::NotComputed : TErrorsStatus::RankDeficient;
        return outcome;
    }
    std::vector<double> unit(p * p);
    if (!covariance.GetCovarianceMatrix(constBlocks, unit.data()))
        return outcome;
    outcome.matrix.resize(p * p);
    for (std::size_t i = 0; i < p; ++i) {
        for (std::size_t j = 0; j < p; ++j)
            outcome.matrix[i * p + j] = scales[i] * scales[j] * unit[i * p + j];
    }
    outcome.status = TErrorsStatus::Computed;
    return outcome;
}

}  // namespace fitting::detail
