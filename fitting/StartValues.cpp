/*
 * Works out start values for the fit's components: from peaks found on the curve, at temperatures
 * the user names, or from rows of numbers, and builds the fit model from them. Long curves are
 * averaged down before any peak search. A peak's energy comes from its shape, or else from a
 * typical frequency factor. TStartPeak::Given marks which values came from the user, and only the
 * others are passed to HoldInsideBounds. PeakOfResiduals proposes one more peak where a fit leaves
 * the most residual, and CompleteStartPeaks repeats fit-then-add towards a requested count.
 */
#include "fitting/StartValues.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "analysis/Curve.h"
#include "analysis/PeakShape.h"
#include "analysis/Peaks.h"
#include "core/Numbers.h"
#include "fitting/FitErrors.h"
#include "kinetics/Units.h"

namespace fitting {

namespace {

// b starts here when neither the found peak's shape nor the user gave one.
constexpr double kDefaultOrder = 1.5;
constexpr double kDefaultSigma = 0.05;  // eV
// OTOR and mixed order start half-way between first and second order.
constexpr double kDefaultRetrapping = 0.5;
// α starts here for every component; it is never taken from a start peak.
constexpr double kDefaultAlpha = 0.5;

// Start values need the shape of the curve, not every point of it: a curve
// of more points is first averaged over runs of neighbours in temperature
// down to about this many, which bounds the time of the peak search and
// lowers the noise it has to see through.
constexpr std::size_t kMaxStartValuePoints = 1000;

// Averages runs of ⌈n/1000⌉ points in order of T. For example, 2500 points give runs of 3 and 834
// averages, the last of a single point. y is averaged over the same indices, and a curve of at
// most 1000 points passes through unchanged.
analysis::TPreparedCurve Prepared(const TFitData& data)
{
    std::vector<double> T = data.T;
    std::vector<double> y = data.y;
    const std::size_t n = data.size();
    if (n > kMaxStartValuePoints) {
        std::vector<std::size_t> order(n);
        for (std::size_t i = 0; i < n; ++i)
            order[i] = i;
        // NaN would break the sort; PrepareCurve names such a point below.
        const bool finite = std::all_of(data.T.begin(), data.T.end(), [](double t) { return std::isfinite(t); });
        if (finite) {
            std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return data.T[a] < data.T[b]; });
            const std::size_t run = (n + kMaxStartValuePoints - 1) / kMaxStartValuePoints;
            T.clear();
            y.clear();
            for (std::size_t from = 0; from < n; from += run) {
                const std::size_t to = std::min(from + run, n);
                double sumT = 0, sumY = 0;
                for (std::size_t k = from; k < to; ++k) {
                    sumT += data.T[order[k]];
                    sumY += data.y[order[k]];
                }
                // The last run may be shorter, and dividing by its own length keeps it a true
                // mean.
                T.push_back(sumT / double(to - from));
                y.push_back(sumY / double(to - from));
            }
        }
    }
    // The analysis library's input errors reach callers as EFitInput.
    try {
        return analysis::PrepareCurve(std::move(T), std::move(y));
    } catch (const analysis::EAnalysisInput& error) {
        throw EFitInput(error.what());
    }
}

// E of a peak at Tm whose frequency factor is a typical 1e12 /s, heated at
// 1 K/s (the peak condition E/kTm² = (ν/β)·exp(−E/kTm), solved by
// iteration): where the curve tells nothing of the width.
double TypicalEnergy(double Tm)
{
    const double kT = core::kBoltzmannEv * Tm;
    // Fixed-point iteration starting at 25 kT. Each step moves E by about kT/E ≈ 1/30 of the
    // previous move, so 20 steps are ample. At Tm = 400 K (kT ≈ 0.0345 eV) the steps go 0.862,
    // 1.048, 1.041 eV and settle near 1.04 eV.
    double E = 25 * kT;
    for (int i = 0; i < 20; ++i)
        E = kT * std::log(1e12 * kT * Tm / E);
    return E;
}

// The largest of the energies a peak's shape gives (a neighbour only widens
// a peak, which lowers its E), or none.
std::optional<double> ShapeEnergy(const analysis::TPeak& peak)
{
    // Nonfinite, zero and negative energies are ignored, and only a strictly larger one replaces
    // the best.
    std::optional<double> best;
    auto consider = [&](std::optional<double> E) {
        if (E && std::isfinite(*E) && *E > 0 && (!best || *E > *best))
            best = E;
    };
    const analysis::TPeakShape shape = analysis::PeakShapeEnergies(peak);
    consider(shape.firstOrder.tau);
    consider(shape.firstOrder.delta);
    consider(shape.firstOrder.omega);
    if (peak.curvatureWidth)
        consider(analysis::ChenEnergies(peak.Tm, std::nullopt, std::nullopt, peak.curvatureWidth, 0.42).omega);
    return best;
}

TStartPeak FromFoundPeak(const analysis::TPeak& peak)
{
    TStartPeak start;
    start.Tm = peak.Tm;
    // A shoulder's value at Tm is mostly its big neighbour's.
    start.Im = peak.shoulder ? std::max(peak.prominence, 0.3 * peak.Im) : peak.Im;
    // Without any usable shape energy, E takes the typical energy at Tm. b stays unset when the
    // shape gives no order, so MakeFitModel uses kDefaultOrder.
    start.E = ShapeEnergy(peak).value_or(TypicalEnergy(peak.Tm));
    if (std::optional<double> order = analysis::PeakShapeEnergies(peak).order)
        start.b = order;
    start.prominence = peak.prominence;
    return start;
}

// Rejects a Tm outside [min T, max T]; a NaN Tm fails both comparisons and is rejected too. `what`
// starts the message with the peak or row it concerns.
void CheckInData(const TFitData& data, double Tm, const std::string& what)
{
    const auto [low, high] = std::minmax_element(data.T.begin(), data.T.end());
    if (!(Tm >= *low && Tm <= *high))
        throw EFitInput(what + "Tm = " + core::SignificantText(Tm) + " K がデータの温度範囲 " +
                        core::RangeText(*low, *high) + " K の外です");
}

TParameter StartAt(double value, TParam param, const TStartPeak& peak, const TFitData& data, double T0)
{
    TParameter parameter;
    parameter.value = value;
    // Values the user gave go in exactly as given; only estimated ones pass through
    // HoldInsideBounds.
    if (!peak.Given(param))
        HoldInsideBounds(parameter, param, data, T0);
    return parameter;
}

}  // namespace

bool TStartPeak::Given(TParam param) const
{
    // A row gives Im, Tm, E, and b when it had one; a given temperature gives only Tm; an estimate
    // gives nothing. σ, R and α are never given.
    switch (source) {
    case TStartSource::Estimated:
        return false;
    case TStartSource::GivenTm:
        return param == TParam::Tm;
    case TStartSource::GivenRow:
        return param == TParam::Im || param == TParam::Tm || param == TParam::E || (param == TParam::b && b);
    }
    return false;
}

std::vector<TStartPeak> FindStartPeaks(const TFitData& data, std::optional<std::size_t> count)
{
    if (count && *count == 0)
        throw EFitInput("ピークの数は 1 以上にしてください");
    const analysis::TPreparedCurve curve = Prepared(data);
    analysis::TPeakOptions options;
    analysis::TPeakSearch search = analysis::FindPeaks(curve, options);
    // The looser search is tried only when a count asks for more peaks than the default search
    // found, and it is kept only if it finds more.
    if (count && search.peaks.size() < *count) {
        // Fainter peaks, and shoulders on steep flanks, which the fit then
        // tells from the tail of a neighbour.
        options.convexShoulders = true;
        options.noiseMargin = 0.3;
        options.minProminence = 1e-4;
        options.minShoulderCurvature = 1e-4;
        analysis::TPeakSearch fainter = analysis::FindPeaks(curve, options);
        if (fainter.peaks.size() > search.peaks.size())
            search = std::move(fainter);
    }
    if (search.peaks.empty())
        throw EFitInput("曲線にピークが見つかりません" +
                        (search.reason.empty() ? std::string() : ": " + search.reason));
    // Said before any start value is worked out for them.
    if (!count && search.peaks.size() > kMaxComponents)
        throw EFitInput("曲線に " + std::to_string(search.peaks.size()) + " 個のピークが見つかりました（成分は " +
                        std::to_string(kMaxComponents) + " 個まで）: ピークの数か位置を指定してください");
    const std::vector<analysis::TPeak> kept = count ? analysis::MostProminent(search.peaks, *count) : search.peaks;
    std::vector<TStartPeak> peaks;
    for (const analysis::TPeak& peak : kept)
        peaks.push_back(FromFoundPeak(peak));
    return peaks;
}

std::vector<TStartPeak> StartPeaksAt(const TFitData& data, const std::vector<double>& Tm)
{
    if (Tm.empty())
        throw EFitInput("ピーク温度 Tm が一つもありません");
    for (std::size_t i = 0; i < Tm.size(); ++i)
        CheckInData(data, Tm[i], "ピーク " + std::to_string(i + 1) + " の ");
    const analysis::TPreparedCurve curve = Prepared(data);
    analysis::TPeakOptions options;
    options.convexShoulders = true;
    options.noiseMargin = 0.3;
    // One search serves all the given temperatures, with looser shoulder and noise settings but
    // the default prominence.
    const analysis::TPeakSearch search = analysis::FindPeaks(curve, options);
    std::vector<TStartPeak> peaks;
    for (const double T : Tm) {
        TStartPeak start;
        start.source = TStartSource::GivenTm;
        start.Tm = T;
        // Im is the smoothed curve at T, never negative; E is replaced below when a found peak
        // covers T.
        start.Im = std::max(0.0, analysis::SmoothedValueAt(curve, T));
        start.E = TypicalEnergy(T);
        // The shape of the found peak nearest to T, if T lies within it.
        const analysis::TPeak* nearest = nullptr;
        for (const analysis::TPeak& peak : search.peaks) {
            // A found peak covers T when T lies between its valleys; of several, the one whose Tm
            // is closest wins. Without one, prominence and b keep their defaults.
            const bool within = T >= curve.T[peak.leftValley] && T <= curve.T[peak.rightValley];
            if (within && (nearest == nullptr || std::fabs(peak.Tm - T) < std::fabs(nearest->Tm - T)))
                nearest = &peak;
        }
        if (nearest != nullptr) {
            if (std::optional<double> E = ShapeEnergy(*nearest))
                start.E = *E;
            start.prominence = nearest->prominence;
            start.b = analysis::PeakShapeEnergies(*nearest).order;
        }
        peaks.push_back(start);
    }
    return peaks;
}

std::vector<TStartPeak> StartPeaksFromRows(const TFitData& data, const std::vector<std::vector<double>>& rows)
{
    if (rows.empty())
        throw EFitInput("開始値の行がありません");
    std::vector<TStartPeak> peaks;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const std::vector<double>& row = rows[r];
        // Rows are Im, E, Tm and an optional b, and every message names the row counted from 1.
        const std::string where = "開始値の " + std::to_string(r + 1) + " 行目: ";
        if (row.size() < 3 || row.size() > 4)
            throw EFitInput(where + "Im, E, Tm[, b] の 3 つか 4 つの数が必要です（" + std::to_string(row.size()) +
                            " 個あります）");
        TStartPeak start;
        start.source = TStartSource::GivenRow;
        start.Im = row[0];
        start.E = row[1];
        start.Tm = row[2];
        if (row.size() == 4)
            start.b = row[3];
        // Infinity would pass the sign checks below, so finiteness is checked first, b included.
        for (const double v : row) {
            if (!std::isfinite(v))
                throw EFitInput(where + "有限でない数があります");
        }
        if (!(start.Im >= 0))
            throw EFitInput(where + "Im = " + core::SignificantText(start.Im) + " は 0 以上にしてください");
        if (!(start.E > 0))
            throw EFitInput(where + "E = " + core::SignificantText(start.E) + " eV は正の数にしてください");
        if (start.b && !(*start.b > 0))
            throw EFitInput(where + "b = " + core::SignificantText(*start.b) + " は正の数にしてください");
        CheckInData(data, start.Tm, where);
        // Prominence is set to Im, and the component-count scan drops the start peak with the
        // least prominence.
        start.prominence = start.Im;
        peaks.push_back(start);
    }
    return peaks;
}

TFitModel MakeFitModel(const TFitData& data, const std::vector<TStartPeak>& peaks,
                       const std::vector<TComponentModel>& models, kinetics::TBackgroundKind background,
                       std::optional<double> T0)
{
    // One model shared by all components, or one per peak in the same order.
    if (models.size() != 1 && models.size() != peaks.size()) {
        throw EFitInput("成分のモデルは 1 つか、ピークの数（" + std::to_string(peaks.size()) +
                        "）だけ指定してください（" + std::to_string(models.size()) + " 個あります）");
    }
    // The temperature the bounds are worked out from: T0 when given, else the data's lowest
    // temperature.
    const double start = T0.value_or(LowestTemperature(data));
    TFitModel model;
    for (std::size_t i = 0; i < peaks.size(); ++i) {
        const TStartPeak& peak = peaks[i];
        TComponentParameters parameters;
        parameters.Im = StartAt(peak.Im, TParam::Im, peak, data, start);
        parameters.Tm = StartAt(peak.Tm, TParam::Tm, peak, data, start);
        parameters.E = StartAt(peak.E, TParam::E, peak, data, start);
        // All seven parameters get starts whatever the model, before SetComponentModel applies the
        // component's model.
        parameters.b = StartAt(peak.b.value_or(kDefaultOrder), TParam::b, peak, data, start);
        parameters.sigma = StartAt(peak.sigma.value_or(kDefaultSigma), TParam::Sigma, peak, data, start);
        parameters.R = StartAt(kDefaultRetrapping, TParam::R, peak, data, start);
        parameters.alpha = StartAt(kDefaultAlpha, TParam::Alpha, peak, data, start);
        SetComponentModel(parameters, models.size() == 1 ? models[0] : models[i]);
        model.components.push_back(parameters);
    }
    model.background.kind = background;
    if (background != kinetics::TBackgroundKind::None) {
        const double lowest = *std::min_element(data.y.begin(), data.y.end());
        const auto last = std::max_element(data.T.begin(), data.T.end());
        const double Tmax = *last;
        // yLast is y at the highest temperature, the first such point on ties, which need not be
        // the last point in the data.
        const double yLast = data.y[std::size_t(last - data.T.begin())];
        model.background.A.value = std::max(0.0, lowest);
        model.background.B.value = 0;
        if (background == kinetics::TBackgroundKind::Exponential) {
            // A rise that makes up part of the last point, over a tenth of the
            // temperature span: a B of 0 would leave C without a gradient.
            const double span = Tmax - LowestTemperature(data);
            const TBounds cBounds = DefaultBounds(TParam::C, data, start);
            model.background.C.value = std::clamp(span / 10, cBounds.lower, cBounds.upper);
            double largest = 0;
            for (const double y : data.y)
                largest = std::max(largest, std::fabs(y));
            // The rise is half of what the last point rises above A, but at least 1e-3 of the
            // largest |y|, and B makes B·exp(Tmax/C) equal to it. For example, T from 300 to 600 K
            // gives C = 30 K if the bounds allow. A = 1 and yLast = 5 then give a rise of 2, when
            // 1e-3·max|y| is below 2, and B = 2·e⁻²⁰ ≈ 4.1e-9.
            const double rise = std::max(0.5 * (yLast - model.background.A.value), 1e-3 * largest);
            model.background.B.value = rise * std::exp(-Tmax / model.background.C.value);
        }
    }
    return model;
}

void HoldEstimatesInsideBounds(TFitModel& model, const std::vector<TStartPeak>& peaks, const TFitData& data, double T0)
{
    // Only components with a matching start peak are held, and only parameters they have that the
    // user did not give. Every background parameter present is held.
    for (std::size_t c = 0; c < model.components.size() && c < peaks.size(); ++c) {
        for (const TParam param : kComponentParams) {
            if (model.components[c].Has(param) && !peaks[c].Given(param))
                HoldInsideBounds(model.components[c][param], param, data, T0);
        }
    }
    for (const TParam param : {TParam::A, TParam::B, TParam::C}) {
        if (model.background.Has(param))
            HoldInsideBounds(model.background[param], param, data, T0);
    }
}

std::optional<TStartPeak> PeakOfResiduals(const TFitResult& result)
{
    // Too few residuals, or residuals the analysis refuses, give no new peak rather than an error.
    if (result.T.size() < analysis::kMinAnalysisPoints)
        return std::nullopt;
    analysis::TPreparedCurve residual;
    try {
        residual = Prepared(TFitData{result.T, result.residuals, {}});
    } catch (const EFitInput&) {
        return std::nullopt;
    }
    // Takes the highest smoothed residual, the first on ties. It must be positive, so residuals at
    // or below zero everywhere give none.
    std::size_t best = 0;
    for (std::size_t i = 1; i < residual.size(); ++i) {
        if (residual.smooth[i] > residual.smooth[best])
            best = i;
    }
    if (!(residual.smooth[best] > 0))
        return std::nullopt;
    TStartPeak peak;
    peak.Tm = residual.T[best];
    peak.Im = residual.smooth[best];
    peak.E = TypicalEnergy(peak.Tm);
    peak.prominence = peak.Im;
    const TComponentResult* nearest = nullptr;
    for (const TComponentResult& component : result.components) {
        if (nearest == nullptr || std::fabs(component.Tm.value - peak.Tm) < std::fabs(nearest->Tm.value - peak.Tm))
            nearest = &component;
    }
    // E is scaled by Tm from the nearest fitted component, keeping its E/Tm: a neighbour of 1.2 eV
    // at 400 K gives 1.35 eV at 450 K. A nearest component with Tm ≤ 0 leaves the typical energy.
    if (nearest != nullptr && nearest->Tm.value > 0)
        peak.E = nearest->E.value * peak.Tm / nearest->Tm.value;
    return peak;
}

std::vector<TStartPeak> CompleteStartPeaks(const TFitData& data, std::vector<TStartPeak> peaks, std::size_t count,
                                           const std::vector<TComponentModel>& models,
                                           kinetics::TBackgroundKind background, const TFitOptions& options)
{
    // The growing fits use the shared model, or first order for every component when models are
    // given per peak, because the count changes each round.
    const std::vector<TComponentModel> growing =
        models.size() == 1 ? models : std::vector<TComponentModel>{TComponentModel::FirstOrder};
    TFitOptions quick = options;
    quick.starts = 1;
    // Each round is a single quick start of at most 50 iterations, without progress reports.
    quick.maxIterations = std::min(options.maxIterations, 50);
    quick.progress = nullptr;
    const auto begin = std::chrono::steady_clock::now();
    while (peaks.size() < count && peaks.size() < kMaxComponents) {
        const double used = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        // All rounds share options.maxSeconds. The loop stops once that time is spent, on cancel,
        // at kMaxComponents or when no residual peak is found, and may then return fewer than
        // `count` peaks.
        quick.maxSeconds = options.maxSeconds - used;
        if (!(quick.maxSeconds > 0) || (options.cancel != nullptr && options.cancel->load()))
            break;
        const TFitResult fit = FitCurve(data, MakeFitModel(data, peaks, growing, background, options.T0), quick);
        const std::optional<TStartPeak> more = PeakOfResiduals(fit);
        if (!more)
            break;
        // The fitted peaks start the next round: they have found their places.
        std::vector<TStartPeak> next;
        for (std::size_t c = 0; c < fit.components.size(); ++c) {
            // Each fitted component pairs with the start peak at its index and keeps that peak's
            // other fields.
            TStartPeak peak = peaks[c];
            peak.Im = fit.components[c].Im.value;
            peak.Tm = fit.components[c].Tm.value;
            peak.E = fit.components[c].E.value;
            peak.source = TStartSource::Estimated;
            next.push_back(peak);
        }
        next.push_back(*more);
        // Sorting by Tm puts the new peak in its place among the others.
        std::sort(next.begin(), next.end(), [](const TStartPeak& a, const TStartPeak& b) { return a.Tm < b.Tm; });
        peaks = std::move(next);
    }
    return peaks;
}

}  // namespace fitting
