// A bounded least-squares problem given by its residuals and their exact
// Jacobian, solved and its covariance computed as the fit of one curve does
// (Ceres Solver's trust-region Levenberg–Marquardt; its dense SVD for the
// covariance): for fits whose parameters are not one curve's peaks, such as
// one model fitted to a series of curves.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "fitting/Fit.h"

namespace fitting {

class TLeastSquaresProblem {
public:
    virtual ~TLeastSquaresProblem() = default;

    virtual std::size_t ResidualCount() const = 0;
    virtual std::size_t ParameterCount() const = 0;

    // The residuals at x (ResidualCount values) and, when columns is not
    // null, ∂r/∂x_k into columns[k] (ResidualCount values each). False when
    // the model refuses x (the solver then takes a shorter step). Called
    // from several threads at once: it must not change shared state.
    virtual bool Evaluate(const double* x, double* residuals, double* const* columns) const = 0;
};

// When the work must stop: the flag (set from any thread) or the deadline.
struct TLeastSquaresStop {
    const std::atomic<bool>* cancel = nullptr;
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();

    bool Cancelled() const { return cancel != nullptr && cancel->load(std::memory_order_relaxed); }
    bool TimeUp() const { return std::chrono::steady_clock::now() >= deadline; }
};

struct TLeastSquaresSettings {
    // Per parameter: its bounds (±inf for none) and its scale, the size of
    // a change that matters (the solver works in units of it).
    std::vector<double> lower, upper, scales;
    int maxIterations = 200;
    double functionTolerance = 1e-12;
    double gradientTolerance = 1e-10;
    double parameterTolerance = 1e-10;
};

struct TLeastSquaresOutcome {
    std::vector<double> x;  // at the end (the start when not even it could be evaluated)
    double cost = 0;        // Σr²/2 at x
    int iterations = 0;
    bool converged = false;
    bool timeUp = false;
    bool cancelled = false;
    bool failed = false;  // the start could not be evaluated
    std::string message;  // Ceres' own words
};

TLeastSquaresOutcome SolveLeastSquares(const TLeastSquaresProblem& problem, const std::vector<double>& start,
                                       const TLeastSquaresSettings& settings, const TLeastSquaresStop& stop);

struct TLeastSquaresCovariance {
    TErrorsStatus status = TErrorsStatus::NotComputed;
    // (JᵀJ)⁻¹ over the parameters `estimable` marks, in their order,
    // row-major; the others held at x. Not scaled by any χ².
    std::vector<double> matrix;
};

// Computed on the Jacobian with unit columns, so that "rank deficient"
// means the data cannot tell the parameters apart, not that their units
// differ.
TLeastSquaresCovariance LeastSquaresCovarianceAt(const TLeastSquaresProblem& problem, const std::vector<double>& x,
                                                 const std::vector<bool>& estimable, const TLeastSquaresStop& stop);

}  // namespace fitting
