// The peaks of a glow curve: the maxima of the smoothed curve that stand out
// by a prominence threshold, and the shoulders that its curvature shows
// (components too close to a bigger one to make a maximum of their own).
// Each peak carries Tm and Im interpolated between the samples, and for a
// maximum the half-intensity temperatures T1 < Tm < T2 where the curve shows
// them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "analysis/Curve.h"

namespace analysis {

struct TPeakOptions {
    // A maximum counts when it stands out of the smoothed curve by at least
    // this fraction of the curve's range (its topographic prominence: the
    // height above the higher of the lowest points between it and the next
    // higher point, or the curve's end, on either side).
    double minProminence = 0.001;
    // Shoulders: peaks of −d²I/dT² where the curve is concave that no maximum
    // accounts for, standing out by at least minShoulderCurvature of the
    // largest |d²I/dT²|, whose bump rises above the chord of its concave
    // stretch by at least minProminence of the range.
    bool shoulders = true;
    double minShoulderCurvature = 0.001;
    // Also the dips of a positive d²I/dT²: a component on the steep flank of
    // a bigger one can leave the curve convex, but the tail of one peak
    // meeting the rise of the next makes the same dip. For start values of a
    // fit, which then tells the two apart; not for a table of peaks.
    bool convexShoulders = false;
    // Whatever the thresholds, a peak must also stand out of the noise, by
    // noiseMargin·√2·(√(2 ln n) + 2) deviations of the smoothed curve's noise
    // (of its curvature, for a shoulder): at noiseMargin 1 as far as the
    // largest noise peak of an n-point curve reaches (pure noise makes a
    // peak in about one curve of 200). Lower it to see fainter peaks where a
    // ranking sorts them out (start values for a fit); 0 turns it off.
    double noiseMargin = 1;
};

struct TPeak {
    double Tm = 0;  // K
    double Im = 0;  // the curve's unit
    bool shoulder = false;
    // For a maximum its topographic prominence; for a shoulder the height of
    // its bump above the chord between the ends of its concave stretch.
    double prominence = 0;
    std::size_t rank = 0;   // 1 = the most prominent of the search
    std::size_t index = 0;  // the sample at (or nearest) the peak
    // The samples that bound the peak: the lowest points of the smoothed
    // curve between it and the neighbouring maxima (or the curve's ends);
    // for a shoulder the ends of its curvature peak.
    std::size_t leftValley = 0, rightValley = 0;
    // Where the curve falls to Im/2 below and above Tm; missing where a
    // neighbouring peak or the curve's end hides the point (reason says which).
    std::optional<double> T1, T2;
    std::string halfWidthReason;
    // The full width at half height a Gaussian of the same height and
    // curvature at the peak would have, 2.355·sqrt(A/−I''(Tm)), A being Im
    // for a maximum and the bump's height for a shoulder: a width for start
    // values where T1 and T2 are hidden.
    std::optional<double> curvatureWidth;

    std::optional<double> Tau() const;    // Tm − T1
    std::optional<double> Delta() const;  // T2 − Tm
    std::optional<double> Omega() const;  // T2 − T1
    std::optional<double> MuG() const;    // δ/ω, the symmetry factor
};

struct TPeakSearch {
    std::vector<TPeak> peaks;  // in order of temperature
    std::string reason;        // why there are none, when there are none
};

// Throws EAnalysisInput for thresholds outside (0, 1) or a negative
// noiseMargin.
TPeakSearch FindPeaks(const TPreparedCurve& curve, const TPeakOptions& options = {});

// The n most prominent of the peaks (all when there are fewer), in order of
// temperature.
std::vector<TPeak> MostProminent(const std::vector<TPeak>& peaks, std::size_t n);

// The most prominent maximum (not a shoulder), the one a single-peak method
// works on by default; nullptr when there is none.
const TPeak* MostProminentMaximum(const std::vector<TPeak>& peaks);

// The smoothed curve between the samples (the interpolation the peak search
// uses). Throws EAnalysisInput for T outside the curve.
double SmoothedValueAt(const TPreparedCurve& curve, double T);

}  // namespace analysis
