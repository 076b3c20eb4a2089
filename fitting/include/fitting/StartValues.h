// Start values of a fit: found on the curve by the analysis library's peak
// finder, placed at given peak temperatures, or given whole; and the model
// made from them.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "fitting/Fit.h"
#include "fitting/FitModel.h"

namespace fitting {

// Where a start peak's values come from: the program's estimates are held
// inside the bounds, the user's are checked against them (CheckFit).
enum class TStartSource {
    Estimated,  // found on the curve or in a fit's residual
    GivenTm,    // Tm typed by the user, Im and E estimated there
    GivenRow,   // Im, E, Tm (and b where the row has it) typed by the user
};

// One peak to start a component from.
struct TStartPeak {
    double Im = 0;  // the curve's unit
    double Tm = 0;  // K
    double E = 0;   // eV
    std::optional<double> b;
    std::optional<double> sigma;
    // How much the peak stands out of the curve (the peak finder's
    // prominence): the one of the least goes first when a model is made
    // smaller.
    double prominence = 0;
    TStartSource source = TStartSource::Estimated;

    // Whether the user gave this parameter's start value.
    bool Given(TParam param) const;
};

// The peaks of the smoothed curve, its maxima and the shoulders its second
// derivative shows, each with E from its shape (Chen's formulas on the
// half-height widths where the curve shows them, on the width its curvature
// gives where not: the largest of these, since a neighbour only widens a
// peak) and Im the smoothed curve at Tm. With `count`, the `count` most
// prominent; fainter peaks are looked for when fewer are found (the result
// may still have fewer: CompleteStartPeaks adds the rest). In order of
// temperature. Throws EFitInput when there is no peak at all, with the peak
// finder's reason.
std::vector<TStartPeak> FindStartPeaks(const TFitData& data, std::optional<std::size_t> count = std::nullopt);

// Start peaks at the given peak temperatures, Im and E from the curve there.
// Throws EFitInput for a Tm outside the data.
std::vector<TStartPeak> StartPeaksAt(const TFitData& data, const std::vector<double>& Tm);

// Whole rows (Im, E, Tm[, b]), checked: Tm within the data, Im >= 0, E > 0.
// Throws EFitInput naming the row (from 1).
std::vector<TStartPeak> StartPeaksFromRows(const TFitData& data, const std::vector<std::vector<double>>& rows);

// The model of these peaks: `models` holds one kinetics for all or one per
// peak. Estimated start values are held inside their default bounds (given
// ones are left for CheckFit to judge); b starts at the
// peak's b, else at the order its shape suggests, else 1.5 (second order:
// fixed at 2); σ at the peak's, else 0.05 eV. The background starts from
// the lowest values of the curve. Throws EFitInput when `models` has
// neither one nor as many entries as there are peaks.
TFitModel MakeFitModel(const TFitData& data, const std::vector<TStartPeak>& peaks,
                       const std::vector<TComponentModel>& models, kinetics::TBackgroundKind background,
                       std::optional<double> T0 = std::nullopt);

// Holds the estimated start values of a model made from `peaks` inside the
// bounds it has now (after the user's bounds are set).
void HoldEstimatesInsideBounds(TFitModel& model, const std::vector<TStartPeak>& peaks, const TFitData& data, double T0);

// A start peak for one more component: where the smoothed residual of a fit
// stands highest, E scaled from the fitted component nearest in Tm. Empty
// when nothing of the curve is left unexplained (no positive residual).
std::optional<TStartPeak> PeakOfResiduals(const TFitResult& result);

// Adds peaks until there are `count`: each from a quick fit (one start) of
// the peaks so far, where its residual stands highest. Stops early (with
// fewer) when the residual shows no more or the time in `options` runs out.
std::vector<TStartPeak> CompleteStartPeaks(const TFitData& data, std::vector<TStartPeak> peaks, std::size_t count,
                                           const std::vector<TComponentModel>& models,
                                           kinetics::TBackgroundKind background, const TFitOptions& options);

}  // namespace fitting
