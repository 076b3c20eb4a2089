/*
 * Solves a bounded nonlinear least-squares problem with Ceres Levenberg–Marquardt, and estimates a
 * parameter covariance at a given point. TProblemCost wraps the problem as one Ceres residual
 * block over the free parameters, each divided by a scale, and maps Jacobian columns back with the
 * chain rule. SolveLeastSquares scales the start and bounds, runs Ceres under a deadline and
 * cancel callback, then unscales the result. LeastSquaresCovarianceAt takes scales that give the
 * estimable Jacobian columns unit length, has Ceres compute a dense-SVD covariance in those units,
 * and converts it back.
 */
#include "fitting/LeastSquares.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

#include <ceres/ceres.h>
#include <glog/logging.h>

namespace fitting {

namespace {

// Bounds at plus or minus infinity are never passed to Ceres.
constexpr double kInf = std::numeric_limits<double>::infinity();
// Residuals and Jacobian kept between Ceres' two evaluations of one point
// take at most this many doubles (16 MiB).
constexpr std::size_t kMaxCachedValues = std::size_t(1) << 21;

void SilenceSolverLog()
{
    // call_once makes the glog flag be written once even if several fits start at once.
    static std::once_flag once;
    std::call_once(once, [] { FLAGS_minloglevel = google::GLOG_FATAL; });
}

// The problem's free parameters (those `active` marks, the others held at
// `base`) in units of their scales, one parameter block of size 1 each.
// Ceres asks for the residuals at a trial point and, once the step is taken,
// for the Jacobian at the same point: the first evaluation computes both
// and keeps them for the second.
class TProblemCost final : public ceres::CostFunction {
public:
    // The active and scale vectors are held by reference and must outlive the cost. x_ starts as a
    // copy of base, so inactive parameters keep their base values.
    TProblemCost(const TLeastSquaresProblem& problem, const std::vector<std::size_t>& active,
                 const std::vector<double>& scales, const std::vector<double>& base)
        : problem_(problem)
        , active_(active)
        , scales_(scales)
        , x_(base)
        , n_(problem.ResidualCount())
        , all_(problem.ParameterCount())
    {
        set_num_residuals(static_cast<int>(n_));
        mutable_parameter_block_sizes()->assign(active_.size(), 1);
        // Example: 10 parameters and 1000 points need 11000 values, far below the limit.
        cache_ = (all_ + 1) * n_ <= kMaxCachedValues;
        // Holds a column for every problem parameter, active or not, because the problem is handed
        // one column pointer per parameter.
        columns_.assign(all_ * n_, 0.0);
        for (std::size_t k = 0; k < all_; ++k)
            pointers_.push_back(columns_.data() + k * n_);
    }

    bool Evaluate(double const* const* parameters, double* residuals, double** jacobians) const override
    {
        const std::size_t p = active_.size();
        // Takes the cached path only for a Jacobian request at exactly the point of the last
        // successful evaluation.
        if (cache_ && cachedValid_ && jacobians != nullptr && SameAsCached(parameters)) {
            std::copy(cachedResiduals_.begin(), cachedResiduals_.end(), residuals);
            CopyJacobian(jacobians);
            return true;
        }
        for (std::size_t k = 0; k < p; ++k)
            x_[active_[k]] = scales_[k] * parameters[k][0];
        // With caching on, columns are computed even when Ceres asks only for residuals, so its
        // Jacobian request at the accepted point can reuse them.
        const bool withColumns = jacobians != nullptr || cache_;
        // Invalidates the cache before evaluating, so a failed evaluation never leaves stale
        // values behind for the next request.
        cachedValid_ = false;
        if (!problem_.Evaluate(x_.data(), residuals, withColumns ? pointers_.data() : nullptr))
            return false;
        for (std::size_t i = 0; i < n_; ++i) {
            // A non-finite residual returns false, which Ceres treats as an unusable step.
            if (!std::isfinite(residuals[i]))
                return false;
        }
        if (jacobians != nullptr)
            CopyJacobian(jacobians);
        if (cache_) {
            cachedParameters_.assign(p, 0.0);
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
        for (std::size_t k = 0; k < active_.size(); ++k) {
            // Exact equality is intended: Ceres repeats a point with identical values.
            if (parameters[k][0] != cachedParameters_[k])
                return false;
        }
        return true;
    }

    // Since x = s·u, dr/du = dr/dx · s: a column entry of 0.5 with scale 2 becomes 1.0. Null
    // blocks are ones Ceres does not request and are skipped.
    void CopyJacobian(double** jacobians) const
    {
        for (std::size_t k = 0; k < active_.size(); ++k) {
            if (jacobians[k] == nullptr)
                continue;
            const double* column = columns_.data() + active_[k] * n_;
            for (std::size_t i = 0; i < n_; ++i)
                jacobians[k][i] = column[i] * scales_[k];
        }
    }

    const TLeastSquaresProblem& problem_;
    const std::vector<std::size_t>& active_;
    const std::vector<double>& scales_;
    mutable std::vector<double> x_;
    std::size_t n_;
    std::size_t all_;
    mutable std::vector<double> columns_;
    mutable std::vector<double*> pointers_;
    bool cache_ = false;
    mutable bool cachedValid_ = false;
    mutable std::vector<double> cachedParameters_;
    mutable std::vector<double> cachedResiduals_;
};

class TStopCallback final : public ceres::IterationCallback {
public:
    // Holds the stop object by reference, so it must outlive the solve.
    explicit TStopCallback(const TLeastSquaresStop& stop)
        : stop_(stop)
    {
    }

    // Runs after each iteration. Cancellation is checked before the deadline, so when both hold
    // only cancelled is set.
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
    const TLeastSquaresStop& stop_;
};

}  // namespace

// Requires settings.scales, lower and upper to have one entry per element of start.
TLeastSquaresOutcome SolveLeastSquares(const TLeastSquaresProblem& problem, const std::vector<double>& start,
                                       const TLeastSquaresSettings& settings, const TLeastSquaresStop& stop)
{
    SilenceSolverLog();
    const std::size_t p = start.size();
    TLeastSquaresOutcome outcome;
    outcome.x = start;
    // With no time left, returns the start unchanged; timeUp is set only when not cancelled.
    if (stop.Cancelled() || stop.TimeUp()) {
        outcome.cancelled = stop.Cancelled();
        outcome.timeUp = !outcome.cancelled;
        outcome.message = "no time left";
        return outcome;
    }
    // Every parameter is active here, so scales, bounds and u all share the index k.
    std::vector<std::size_t> active(p);
    for (std::size_t k = 0; k < p; ++k)
        active[k] = k;
    TProblemCost cost(problem, active, settings.scales, start);
    std::vector<double> u(p);
    for (std::size_t k = 0; k < p; ++k)
        u[k] = start[k] / settings.scales[k];
    ceres::Problem::Options problemOptions;
    problemOptions.cost_function_ownership = ceres::DO_NOT_TAKE_OWNERSHIP;
    ceres::Problem ceresProblem(problemOptions);
    std::vector<double*> blocks;
    for (std::size_t k = 0; k < p; ++k)
        blocks.push_back(&u[k]);
    ceresProblem.AddResidualBlock(&cost, nullptr, blocks);
    // Bounds are divided by the same scale as the unknowns; infinite bounds are left unset.
    for (std::size_t k = 0; k < p; ++k) {
        if (settings.lower[k] > -kInf)
            ceresProblem.SetParameterLowerBound(&u[k], 0, settings.lower[k] / settings.scales[k]);
        if (settings.upper[k] < kInf)
            ceresProblem.SetParameterUpperBound(&u[k], 0, settings.upper[k] / settings.scales[k]);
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
    const double remaining = std::chrono::duration<double>(stop.deadline - std::chrono::steady_clock::now()).count();
    // A past deadline gives 0; the cap at 1e9 keeps a far-off deadline a finite number.
    options.max_solver_time_in_seconds = std::max(0.0, std::min(remaining, 1e9));
    options.num_threads = 1;
    options.logging_type = ceres::SILENT;
    options.minimizer_progress_to_stdout = false;
    // Needed so that after the callback aborts, u holds the last iterate instead of staying at the
    // start.
    options.update_state_every_iteration = true;
    // As the fit of one curve: the trust region alone handles the bounds.
    options.max_num_line_search_step_size_iterations = 0;
    options.callbacks.push_back(&callback);

    ceres::Solver::Summary summary;
    ceres::Solve(options, &ceresProblem, &summary);

    // Ceres' list of iterations includes iteration 0, the starting evaluation, so it is not
    // counted.
    outcome.iterations = static_cast<int>(summary.iterations.size() > 0 ? summary.iterations.size() - 1 : 0);
    outcome.message = summary.message;
    outcome.cancelled = callback.cancelled;
    // Also counts Ceres' own time limit, which ends with NO_CONVERGENCE, when the deadline has
    // passed by then.
    outcome.timeUp = callback.timeUp || (summary.termination_type == ceres::NO_CONVERGENCE && stop.TimeUp());
    outcome.converged = summary.termination_type == ceres::CONVERGENCE;
    // Only a failure before any iteration counts as failed; if a stop had triggered by then, it is
    // reported as that stop instead.
    outcome.failed = summary.termination_type == ceres::FAILURE && summary.iterations.empty();
    if (outcome.failed && (stop.Cancelled() || stop.TimeUp())) {
        outcome.failed = false;
        outcome.cancelled = stop.Cancelled();
        outcome.timeUp = !outcome.cancelled;
    }
    outcome.cost = summary.final_cost;
    // u is converted back to problem units, including after an abort.
    for (std::size_t k = 0; k < p; ++k)
        outcome.x[k] = u[k] * settings.scales[k];
    return outcome;
}

// Requires estimable to have one entry per element of x. Parameters not marked estimable are held
// at x and left out of the matrix, which is p by p in the order of the estimable ones.
TLeastSquaresCovariance LeastSquaresCovarianceAt(const TLeastSquaresProblem& problem, const std::vector<double>& x,
                                                 const std::vector<bool>& estimable, const TLeastSquaresStop& stop)
{
    SilenceSolverLog();
    TLeastSquaresCovariance outcome;
    std::vector<std::size_t> active;
    for (std::size_t k = 0; k < x.size(); ++k) {
        if (estimable[k])
            active.push_back(k);
    }
    const std::size_t p = active.size();
    // With nothing estimable or no time left, returns the default outcome without evaluating.
    if (p == 0 || stop.Cancelled() || stop.TimeUp())
        return outcome;
    const std::size_t n = problem.ResidualCount();
    std::vector<double> residuals(n);
    std::vector<double> columns(x.size() * n);
    std::vector<double*> pointers;
    for (std::size_t k = 0; k < x.size(); ++k)
        pointers.push_back(columns.data() + k * n);
    // A single evaluation at x supplies every Jacobian column for the scaling below.
    if (!problem.Evaluate(x.data(), residuals.data(), pointers.data()))
        return outcome;
    // Unit columns: each scale the reciprocal of its column's length.
    std::vector<double> scales(p);
    for (std::size_t k = 0; k < p; ++k) {
        double squares = 0;
        for (std::size_t i = 0; i < n; ++i)
            squares += columns[active[k] * n + i] * columns[active[k] * n + i];
        // A zero or non-finite column means the parameter has no usable effect on the residuals,
        // so the covariance cannot be computed.
        if (!(squares > 0) || !std::isfinite(squares)) {
            outcome.status = TErrorsStatus::RankDeficient;
            return outcome;
        }
        // Example: a column [3, 4] has length 5, giving scale 0.2 and a unit-length scaled column.
        scales[k] = 1 / std::sqrt(squares);
    }
    TProblemCost cost(problem, active, scales, x);
    std::vector<double> u(p);
    for (std::size_t k = 0; k < p; ++k)
        u[k] = x[active[k]] / scales[k];
    ceres::Problem::Options problemOptions;
    problemOptions.cost_function_ownership = ceres::DO_NOT_TAKE_OWNERSHIP;
    ceres::Problem ceresProblem(problemOptions);
    std::vector<double*> blocks;
    for (std::size_t k = 0; k < p; ++k)
        blocks.push_back(&u[k]);
    ceresProblem.AddResidualBlock(&cost, nullptr, blocks);

    ceres::Covariance::Options options;
    options.algorithm_type = ceres::DENSE_SVD;
    // With a null-space rank of 0, Compute fails on a rank-deficient Jacobian instead of dropping
    // directions, and that failure is reported as RankDeficient.
    options.null_space_rank = 0;
    options.num_threads = 1;
    ceres::Covariance covariance(options);
    const std::vector<const double*> constBlocks(blocks.begin(), blocks.end());
    if (!covariance.Compute(constBlocks, &ceresProblem)) {
        outcome.status = TErrorsStatus::RankDeficient;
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

}  // namespace fitting
