// A glow curve made ready for the analysis methods: validated, sorted by
// temperature, and smoothed once, with the smoothed slope and curvature that
// the peak finder, the shoulder search and the integrals share.
#pragma once

#include <cstddef>
#include <vector>

#include "core/Errors.h"
#include "core/PhysicalConstants.h"

namespace analysis {

// Invalid input to an analysis method (a curve that is not one, a heating
// rate that is not positive, ...). A method that simply cannot apply to a
// valid curve does not throw; it says why in its result.
class EAnalysisInput : public core::ETscError {
public:
    using core::ETscError::ETscError;
};

// The fewest points a curve may have.
constexpr std::size_t kMinAnalysisPoints = 5;

struct TSmoothingOptions {
    // Savitzky–Golay window in points (odd, 1 = no smoothing); 0 chooses from
    // the curve's noise: none for a curve smooth to kSmoothCurveNoise of its
    // range (so exact curves are measured as they are), kNoisyCurveWindow
    // otherwise.
    int window = 0;
    int degree = 4;  // of the smoothing polynomial, 2 to 6
    // Window of the slope and curvature (odd, at least 7); 0 chooses
    // max(7, 2·window + 1), since a curvature needs more points than a value
    // for the same noise.
    int derivativeWindow = 0;
};

constexpr double kSmoothCurveNoise = 1e-5;
// Below this many points the noise is not estimated (taken as none).
constexpr std::size_t kMinNoisePoints = 16;
constexpr int kNoisyCurveWindow = 9;

struct TPreparedCurve {
    std::vector<double> T;       // K, strictly increasing
    std::vector<double> I;       // as given (A, or counts)
    std::vector<double> smooth;  // I after smoothing (= I when window is 1)
    // dI/dT and d²I/dT² from the derivative window's fits (per K, per K²),
    // and the deviation the noise gives the curvature at each point.
    std::vector<double> slope;
    std::vector<double> curvature;
    std::vector<double> curvatureNoise;
    int window = 1;  // the smoothing actually used
    int derivativeWindow = 7;
    int degree = 4;
    bool uniform = false;          // equal steps (to 1e-9 of a step)
    double noise = 0;              // estimated standard deviation of I's noise
    std::size_t mergedPoints = 0;  // points dropped because their temperature repeated

    std::size_t size() const { return T.size(); }
};

// Checks and prepares a curve: T and I of the same length, at least
// kMinAnalysisPoints points, every T finite and > 0 K, every I finite (negative
// currents are allowed: measured currents scatter about zero). The points are
// sorted by temperature (real measurements have backward steps); points with
// the same temperature are merged into one with their mean current.
// Throws EAnalysisInput naming the first bad point (numbered from 1 in the
// order given) or the bad option.
TPreparedCurve PrepareCurve(std::vector<double> T, std::vector<double> I, const TSmoothingOptions& options = {});

}  // namespace analysis
