// One trap model fitted to every curve of a series at once, each curve
// through its own thermal history (kinetics/ThermalHistory.h).
//
// The parameters of component j:
//   E_j, log₁₀ ν_j, b_j (general order), σ_j (Gaussian)   shared by default
//   the population P (Nt at the reference filling, 1/cm² with the electrode
//   area, else per m² of a unit area): proportional to the dose where the
//   series gives doses; one for all curves of a partial-heating series
//   (the partial heatings empty the traps, by the physics); free per curve
//   otherwise
// and per curve its background; optionally one thermal lag τ shared by all,
// the sample at T_recorded − τ·β. Shares can be overridden by name ("E3"
// per curve, "Nt" shared).
//
// Every population enters its curve linearly, so that for given shapes the
// best populations are a linear least-squares problem: the start values are
// the shapes of the single-curve fits and of the heating-rate method, each
// with its best populations, and the global fit starts from the best of
// them and perturbations of it. Residuals are weighted by each curve's noise
// as its single-curve fit estimates it (or by the σ column), so that a curve
// at 20 K/min does not outweigh one at 0.5 K/min; the reduced χ² of the
// series then says how much worse the shared model does than the curves
// fitted alone (about 1 when it holds).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fitting/Fit.h"
#include "fitting/FitModel.h"
#include "series/SeriesFile.h"

namespace series {

// What a share or per-curve setting names: E, nu (its log₁₀ is fitted), b,
// sigma, Nt (the population), of one component ("E3", from 1) or of all.
enum class TSeriesParam { E, LogNu, b, Sigma, Population };
constexpr std::size_t kSeriesParams = 5;
const char* SeriesParamName(TSeriesParam param);  // "E", "nu", "b", "sigma", "Nt"

struct TSeriesParamName {
    TSeriesParam param = TSeriesParam::E;
    std::optional<std::size_t> component;  // from 0; empty: every component
};
// Throws core::ETscError for a name that names nothing.
TSeriesParamName ParseSeriesParamName(const std::string& name);

enum class TPopulationMode { Dose, Shared, PerCurve };
const char* PopulationModeName(TPopulationMode mode);  // "dose", "shared", "per_curve"

struct TGlobalFitOptions {
    // One kinetics for every component, or one each; `components` sets the
    // count when one is given (default: as many as the first curve shows).
    std::vector<fitting::TComponentModel> models = {fitting::TComponentModel::FirstOrder};
    std::optional<std::size_t> components;
    kinetics::TBackgroundKind background = kinetics::TBackgroundKind::None;
    fitting::TWeighting weighting = fitting::TWeighting::None;  // None or Column
    std::optional<double> area;                                 // m²

    std::vector<TSeriesParamName> share;     // applied after the defaults
    std::vector<TSeriesParamName> perCurve;  // applied after share
    bool fitLag = false;

    // The global fit's own starts (the best start values, then perturbed
    // by spread as the fit of one curve perturbs), and those of each
    // single-curve fit that gives start values.
    std::size_t starts = 8;
    std::size_t curveStarts = 20;
    double spread = 0.05;
    std::uint64_t seed = 1;
    std::size_t threads = 0;  // 0: one per core
    double maxSeconds = fitting::kDefaultMaxSeconds;
    int maxIterations = 200;
    const std::atomic<bool>* cancel = nullptr;
    // After each finished start of the global fit: (done, total, best FOM
    // so far), one call at a time.
    std::function<void(std::size_t done, std::size_t total, double bestFom)> progress;
};

struct TCurveComponentResult {
    fitting::TEstimate Im, Tm;             // of the recorded curve
    std::optional<fitting::TEstimate> Nt;  // 1/cm² at the heating's start, given the area
    std::optional<fitting::TEstimate> E;   // where E is fitted per curve
    std::optional<fitting::TEstimate> nu;  // where ν is fitted per curve
    double fraction = 1;                   // of the reference population left by the history
    std::vector<double> curve;             // at the curve's temperatures
};

struct TCurveResult {
    std::string file;
    double betaKPerMin = 0;
    std::size_t points = 0;
    double fom = 0;    // %
    double chi2 = 0;   // Σr² of its points with the fit's weights
    double noise = 0;  // the weight's scale: its single fit's noise, in the curve's unit
    kinetics::TBackgroundKind background = kinetics::TBackgroundKind::None;
    std::optional<fitting::TEstimate> A, B, C;
    std::vector<double> T, y, fitted, residuals, backgroundCurve;
    std::vector<TCurveComponentResult> components;
};

struct TSeriesComponentResult {
    fitting::TComponentModel model = fitting::TComponentModel::FirstOrder;
    // Shared values (empty where fitted per curve).
    std::optional<fitting::TEstimate> E, log10Nu, nu, b, sigma;
    std::optional<fitting::TEstimate> Nt;          // the shared reference population, given the area
    std::optional<fitting::TEstimate> population;  // the same, in the fit's own unit (per m² of S = 1 without area)
    TPopulationMode populationMode = TPopulationMode::PerCurve;
    std::vector<std::string> atBound;
};

struct TGlobalFitResult {
    std::vector<TCurveResult> curves;
    std::vector<TSeriesComponentResult> components;
    std::optional<fitting::TEstimate> lagS;

    double fom = 0;  // the mean of the curves' FOM, %
    double chi2 = 0;
    std::optional<double> chi2Reduced;
    double aic = 0, bic = 0;
    std::size_t points = 0;
    std::size_t freeParameters = 0;
    bool converged = false;
    fitting::TFitEnd end = fitting::TFitEnd::NotConverged;
    fitting::TErrorsStatus errors = fitting::TErrorsStatus::NotComputed;
    std::string solverMessage;
    int iterations = 0;
    std::size_t starts = 0;
    std::size_t startsRequested = 0;
    double seconds = 0;
    std::vector<std::string> notes;
};

// Throws core::ETscError with the user's message before any fit for: fewer
// than two curves, a curve without β, Poisson weights, histories the
// kinetics cannot compute (a Gaussian after a partial heating), a share
// setting naming what the model does not have, a model list of the wrong
// length; and what a single-curve fit refuses, naming the curve.
TGlobalFitResult FitSeries(const TSeries& series, const TGlobalFitOptions& options);

}  // namespace series
