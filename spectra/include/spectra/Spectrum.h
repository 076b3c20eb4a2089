// The distribution of activation energies g(E) behind one or more measured
// curves of a continuum of first-order traps,
//
//   I(T) = ∫ g(E)·k(T, E; ν, β) dE,   g ≥ 0,
//
// k the exact first-order current of one level (kinetics/TrapCurve.h) with
// Nt = 1/cm². Curves at several heating rates are inverted jointly: that is
// what tells E from ν. The problem is ill-posed; it is solved as
//
//   min Σ_c ‖(I_c − K_c·g − background_c)/max|I_c|‖² + λ·s·‖L·g‖²,  g ≥ 0,
//
// each curve weighted by its own largest current so that a slow heating
// counts as much as a fast one, L the second derivative of g on the grid
// (the roughness), s = trace(KᵀK)/trace(LᵀL) so that λ has no unit and means
// the same whatever the curves' size and grid. Non-negativity is exact
// (spectra/Nnls.h); λ is given or chosen by the L-curve's corner or by
// generalised cross-validation.
//
// Units: E, widths and resolution in eV, T in K, β in K/min, ν in Hz, the
// area S in m². g is in 1/(cm²·eV) and Nt in 1/cm² where S is given;
// without it g is q·S·n(E), the charge per eV (the curve's unit times
// seconds per eV: C/eV for a curve in A) and Nt the charge released.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kinetics/Background.h"

namespace spectra {

// One measured curve: the points in any order, the current in A (or any
// unit, which g then carries), the heating rate. Heating is taken to start
// at the curve's lowest temperature with every level filled.
struct TSpectrumCurve {
    std::vector<double> T;
    std::vector<double> I;
    double betaKPerMin = 0;
};

enum class TNuMode {
    Given,            // one ν for every level
    CompensationLaw,  // ln ν = lawA + lawB·E (ν in Hz, E in eV)
    Fitted,           // one shared ν, the one that minimises the regularised misfit
};

struct TNuSetting {
    TNuMode mode = TNuMode::Given;
    double nu = 1e12;
    double lawA = 0;
    double lawB = 0;
    // Where a fitted ν is looked for (log₁₀ of Hz).
    double log10Lowest = 6;
    double log10Highest = 18;
};

enum class TLambdaRule { Given, LCurve, Gcv };
const char* LambdaRuleName(TLambdaRule rule);  // "given", "lcurve", "gcv"

// The energy grid: `levels` equally spaced energies from EMin to EMax.
constexpr double kDefaultEMinEv = 0.1;
constexpr double kDefaultEMaxEv = 2.5;
constexpr std::size_t kDefaultLevels = 241;
constexpr std::size_t kMinLevels = 5;
constexpr std::size_t kMinPoints = 5;  // of each curve
// The solve's cost grows as the fourth power of the levels: 501 take some
// seconds.
constexpr std::size_t kMaxLevels = 501;
constexpr std::size_t kMaxBootstrap = 10000;
constexpr double kDefaultMaxSeconds = 60;

struct TSpectrumOptions {
    double EMinEv = kDefaultEMinEv;
    double EMaxEv = kDefaultEMaxEv;
    std::size_t levels = kDefaultLevels;
    TNuSetting nu;
    std::optional<double> area;  // m²

    TLambdaRule rule = TLambdaRule::LCurve;
    double lambda = 0;  // for TLambdaRule::Given, > 0
    // The candidates an L-curve or GCV chooses among: log-spaced from
    // 10^log10LambdaLowest to 10^log10LambdaHighest.
    double log10LambdaLowest = -6;
    double log10LambdaHighest = 6;
    std::size_t lambdaCount = 49;

    // Constant or linear (in T), one for each curve, free in sign; not
    // exponential.
    kinetics::TBackgroundKind background = kinetics::TBackgroundKind::None;

    // Residual bootstrap replicates for the band (0: none): each resamples
    // every curve's residuals, centred, from a generator seeded with (seed,
    // replicate) alone, and is inverted at the chosen λ and ν.
    std::size_t bootstrap = 0;
    std::uint64_t seed = 1;

    // The whole inversion ends within about this many seconds, with the best
    // result so far, marked.
    double maxSeconds = kDefaultMaxSeconds;
};

// One λ of the L-curve: the weighted residual norm and the roughness ‖L·g‖.
struct TLCurvePoint {
    double lambda = 0;
    double residual = 0;
    double roughness = 0;
    double gcv = 0;  // the generalised cross-validation function there
};

// A maximum of g(E) and the lobe around it (down to the minima that part it
// from its neighbours).
struct TSpectrumPeak {
    double centroid = 0;  // eV: ∫E·g/∫g over the lobe
    double maximum = 0;   // eV: where g is largest (interpolated)
    double width = 0;     // eV: full width at half maximum within the lobe
    double Nt = 0;        // ∫g over the lobe
};

// One curve with the inversion's curve: at the curve's points, in its order.
struct TCurveFit {
    double betaKPerMin = 0;
    std::vector<double> T, I;
    std::vector<double> fitted;      // K·g + background
    std::vector<double> background;  // 0 without one
    std::vector<double> residuals;   // I − fitted
};

struct TSpectrumResult {
    std::vector<double> E;
    std::vector<double> g;
    // The band of the bootstrap: its 5 % and 95 % quantiles (90 % of the
    // replicates between them); g itself without bootstrap.
    std::vector<double> gLow, gHigh;
    bool areaGiven = false;
    double Nt = 0;  // ∫g dE
    std::vector<TSpectrumPeak> peaks;

    // The levels the curves reach: g is determined only from
    // E[reachFirst] to E[reachLast]; 0 outside.
    std::size_t reachFirst = 0, reachLast = 0;

    TLambdaRule rule = TLambdaRule::LCurve;
    double lambda = 0;
    std::vector<TLCurvePoint> lcurve;  // by increasing λ; empty for a given λ
    double residual = 0;               // at the chosen λ, as in the L-curve
    double roughness = 0;

    TNuMode nuMode = TNuMode::Given;
    double nu = 0;  // Hz: the given or fitted ν (of the lowest level for a law)
    double log10Nu = 0;
    std::optional<double> log10NuError;  // fitted ν: from the misfit's curvature
    std::optional<double> nuError;       // Hz, the same linearised

    double fom = 0;  // %: 100·Σ|I − fitted|/Σ fitted over every curve
    std::vector<TCurveFit> curves;

    // The resolution: the full width at half maximum of the model resolution
    // matrix's response to one level, at each E (NaN outside the reach), and
    // at the largest maximum of g. Two levels closer than it are not told
    // apart at this λ; a feature narrower than it shows as this wide.
    std::vector<double> resolution;
    double resolutionEv = 0;

    std::size_t bootstrapRequested = 0;
    std::size_t bootstrapDone = 0;
    bool timeLimit = false;          // maxSeconds ran out: the best so far
    std::vector<std::string> notes;  // what the user should know about the result
    double seconds = 0;
};

// Throws ESpectrumInput (before any work) for curves or options that cannot
// be inverted; kinetics::EKineticsRange where a ν of the compensation law
// leaves the double range.
TSpectrumResult InvertSpectrum(const std::vector<TSpectrumCurve>& curves, const TSpectrumOptions& options = {});

}  // namespace spectra
