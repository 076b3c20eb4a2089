// The fit of a measured curve: bounded trust-region Levenberg–Marquardt
// (Ceres Solver) with the exact Jacobian of kinetics/PeakCurve.h, from
// several perturbed starts in parallel. The starts run in batches: every
// start a few iterations, the most promising of each batch some more; they
// end once the lowest figure of merit has been found again or stops
// improving, and the best few then run to convergence: a fit has converged
// when an iteration changes χ² by less than 1 % of the noise's variance
// χ²/(n − p), far less than any standard error. The covariance of its free
// parameters gives the standard errors of every result, ν and Nt included.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fitting/FitModel.h"

namespace fitting {

constexpr std::size_t kDefaultStarts = 60;
constexpr double kDefaultSpread = 0.2;
constexpr double kDefaultMaxSeconds = 60;

// The heating rates a fit accepts (K/min): from slow creep measurements to
// flash heating, with room on both sides. A rate outside makes ν (which
// scales with β) meaningless, so it is refused rather than converted.
constexpr double kMinBetaKPerMin = 1e-4;
constexpr double kMaxBetaKPerMin = 1e6;

// Throws EFitInput naming the limits for a β outside them (or not finite).
void CheckHeatingRate(double betaKPerMin);

struct TFitOptions {
    TWeighting weighting = TWeighting::None;
    // Heating rate (K/min) and electrode area (m²): ν needs β, Nt both.
    std::optional<double> betaKPerMin;
    std::optional<double> area;
    // Where heating starts (K); the lowest temperature of the data when
    // empty. Only a Gaussian's shape depends on it (and ν, Nt slightly).
    std::optional<double> T0;

    // Start 1 is the model's start values as they are; every further start
    // perturbs each free parameter: Im, E, b and σ by a factor 1 + spread·u,
    // Tm by spread·u times the component's half-height width, u uniform in
    // [−1, 1], drawn from a generator seeded with (seed, start number) alone,
    // so that a run repeats exactly, whatever the threads do.
    std::size_t starts = kDefaultStarts;
    // Whether the starts may end before `starts`: once the lowest figure of
    // merit has been found again by several starts, decided after each
    // batch of starts in their order (so that the threads change nothing).
    bool adaptive = true;
    double spread = kDefaultSpread;
    std::uint64_t seed = 1;
    // Worker threads for the starts; 0: one per core.
    std::size_t threads = 0;

    // The whole fit (every start, the refinement, the errors) ends within
    // this many seconds (to within one evaluation of the model), with the
    // best result so far, marked as not converged.
    double maxSeconds = kDefaultMaxSeconds;
    // Iterations of one start, and of the refinement of the best.
    int maxIterations = 200;

    // Set from any thread to stop the fit as soon as each running start
    // notices (within one evaluation): the best result so far is returned,
    // marked cancelled.
    const std::atomic<bool>* cancel = nullptr;
    // Called after each finished start with (starts done, starts in all),
    // from the fit's worker threads, one call at a time.
    std::function<void(std::size_t done, std::size_t total)> progress;
};

// One fitted quantity. error is empty where there is none: a fixed
// parameter, one that ended on a bound, or every one when the covariance
// could not be computed.
struct TEstimate {
    double value = 0;
    std::optional<double> error;
    bool free = false;
    bool atBound = false;
};

struct TComponentResult {
    TComponentModel model = TComponentModel::FirstOrder;
    TEstimate Im, Tm, E;
    std::optional<TEstimate> b;        // general order (second: fixed at 2)
    std::optional<TEstimate> sigma;    // Gaussian
    std::optional<TEstimate> R;        // OTOR
    std::optional<TEstimate> alpha;    // mixed order
    std::optional<TEstimate> nu;       // 1/s, given β (at 300 K under a power law)
    std::optional<TEstimate> Nt;       // 1/cm², given β and S
    std::vector<std::string> atBound;  // the names of the parameters on a bound
    std::vector<double> curve;         // at the data's temperatures
};

struct TBackgroundResult {
    kinetics::TBackgroundKind kind = kinetics::TBackgroundKind::None;
    std::optional<TEstimate> A, B, C;
    std::vector<std::string> atBound;
    std::vector<double> curve;  // empty without background
};

struct TFitResult {
    std::vector<TComponentResult> components;
    TBackgroundResult background;

    double fom = 0;                     // %: 100·Σ|y − ŷ|/Σŷ (NaN when Σŷ is 0)
    double ssr = 0;                     // Σ(y − ŷ)², in the curve's unit squared
    double chi2 = 0;                    // Σ r² with the weights
    std::optional<double> chi2Reduced;  // χ²/(n − p); empty for n = p
    double r2 = 0;                      // 1 − SSR/Σ(y − ȳ)²
    // For comparing models of one curve: with the σ column
    // AIC = χ² + 2p, otherwise (the noise unknown) AIC = n·ln(χ²/n) + 2p;
    // BIC with p·ln n in place of 2p.
    double aic = 0;
    double bic = 0;
    std::size_t points = 0;
    std::size_t freeParameters = 0;

    bool converged = false;
    TFitEnd end = TFitEnd::NotConverged;
    std::string solverMessage;     // Ceres' own words on the refinement's end
    int iterations = 0;            // of the best start and its refinement
    std::size_t starts = 0;        // starts that ran to a result
    std::size_t startsFailed = 0;  // starts from which the model could not be evaluated
    std::size_t startsRequested = 0;
    bool startsSettled = false;  // the starts ended early: the best was found again
    std::size_t bestStart = 0;   // from 1
    TErrorsStatus errors = TErrorsStatus::NotComputed;
    double seconds = 0;  // wall time of the whole fit

    TWeighting weighting = TWeighting::None;
    double T0 = 0;
    std::vector<double> T, y;        // the data, in its order
    std::vector<double> fitted;      // ŷ
    std::vector<double> residuals;   // y − ŷ
    std::vector<std::string> notes;  // what the user should know about the result

    // The fitted model, with every parameter at its result: for the next fit
    // or for curves.
    TFitModel model;
};

// Fits `model` (its values are the start values) to `data`. Throws
// EFitInput (CheckFit) before any work for data or model that cannot be
// fitted. A model whose parameters are all fixed is evaluated, not fitted.
TFitResult FitCurve(const TFitData& data, const TFitModel& model, const TFitOptions& options = {});

// The curve a model gives at `T` (each component and the background), with
// every parameter as the model holds it. T0 as in TFitOptions.
struct TModelCurves {
    std::vector<double> total;
    std::vector<std::vector<double>> components;
    std::vector<double> background;
};
TModelCurves EvaluateModel(const TFitModel& model, const std::vector<double>& T, double T0);

}  // namespace fitting
