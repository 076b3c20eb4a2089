// One least-squares problem and Ceres Solver's work on it: a solve from one
// start, and the covariance at a result. Private to the fitting library.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "ModelEvaluation.h"
#include "fitting/Fit.h"

namespace fitting::detail {

// What every start of one fit shares, read-only once made: the points and
// their weights, the fixed part of the model, the free parameters with their
// bounds and their scales (what the solver's variables are in units of).
struct TProblemSetup {
    std::vector<double> T;
    std::vector<double> y;
    std::vector<double> weights;  // r = w·(ŷ − y)
    // Σr² times this is χ² in the data's own terms. The weights are
    // free of the curve's unit (a current in A, a count), so that the
    // solver's tolerances mean the same for every curve.
    double chi2Factor = 1;
    // Points whose weight is held at the Poisson floor: their variance is
    // not what the weights say, so the noise is estimated without them.
    std::vector<bool> floored;
    double T0 = 0;
    TModelValues base;         // every parameter at its start or fixed value
    std::vector<TSlot> slots;  // the free parameters
    std::vector<double> lower, upper;
    std::vector<double> scales;
};

TProblemSetup MakeProblemSetup(const TFitData& data, const TFitModel& model, TWeighting weighting, double T0);

// The physical values of the free parameters, in the order of `slots`.
std::vector<double> FreeValues(const TFitModel& model, const std::vector<TSlot>& slots);

struct TSolveSettings {
    int maxIterations = 200;
    double functionTolerance = 1e-12;
    double gradientTolerance = 1e-14;
    double parameterTolerance = 1e-12;
};

struct TSolveOutcome {
    std::vector<double> x;  // the free parameters at the end (the start when the solve failed)
    int iterations = 0;
    bool converged = false;
    bool timeUp = false;
    bool cancelled = false;
    bool failed = false;  // not even the start could be evaluated
    std::string message;
};

TSolveOutcome Solve(const TProblemSetup& setup, const std::vector<double>& start, const TSolveSettings& settings,
                    const TStop& stop);

// The model's values with the free parameters at x.
TModelValues ValuesAt(const TProblemSetup& setup, const std::vector<double>& x);

struct TCovarianceOutcome {
    TErrorsStatus status = TErrorsStatus::NotComputed;
    // Row-major over the parameters `estimable` selects (in slot order),
    // physical units, not yet scaled by the reduced χ².
    std::vector<double> matrix;
};

// The covariance (JᵀJ)⁻¹ of the free parameters that `estimable` marks, the
// others held at x. Ceres' dense SVD on the Jacobian with unit columns, so
// that "rank deficient" means the data cannot tell the parameters apart,
// not that their units differ.
TCovarianceOutcome Covariance(const TProblemSetup& setup, const std::vector<double>& x,
                              const std::vector<bool>& estimable, const TStop& stop);

}  // namespace fitting::detail
