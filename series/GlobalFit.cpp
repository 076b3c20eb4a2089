/*
 * Fits a series of glow curves together: each curve is first fitted alone, and those fits give the
 * number of components, each curve's noise weight and the start values for one least-squares
 * problem that links the curves through parameters shared across them or kept per curve. FitSeries
 * builds one TSeriesRun, whose Run calls Check, FitEachCurve, MakeModel, Starts and Fit in that
 * order. Each step fills members the next one reads: count_ and singles_, then shared_,
 * populations_, model_ and the bounds in settings_. The starts are screened in parallel with few
 * iterations, the best quarter is deepened, and the best of those is refined under the full
 * iteration cap. Finish then turns the final vector into per-component and per-curve estimates,
 * with errors taken from the covariance. The free functions at the end map the shared parameters'
 * names to and from text.
 */
#include "series/GlobalFit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <mutex>
#include <random>
#include <thread>

#include <Eigen/Dense>

#include "SeriesModel.h"
#include "analysis/HeatingRate.h"
#include "core/Errors.h"
#include "core/PhysicalConstants.h"
#include "core/Units.h"
#include "fitting/FitErrors.h"
#include "fitting/StartValues.h"
#include "fitting/Types.h"

namespace series {

using namespace detail;
using fitting::TEstimate;

namespace {

using TClock = std::chrono::steady_clock;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kLn10 = 2.302585092994046;
// Upper limit on worker threads in RunStarts, whatever options.threads or the hardware reports.
constexpr std::size_t kMaxThreads = 64;
// Check accepts options.starts and options.curveStarts only from 1 up to this value.
constexpr std::size_t kMaxStarts = 10000;
// Iterations per start in Fit's screening pass; the deepening pass uses kDeepenIterations, and
// options.maxIterations caps both.
constexpr int kScreenIterations = 4;
constexpr int kDeepenIterations = 25;
constexpr double kNoiseFraction = 1e-2;  // as the fit of one curve: χ² changes by 1 % of the noise's variance
// log₁₀ ν from 10⁰ to 10⁴⁰ Hz, the lag within ±20 K at the fastest heating.
constexpr double kLowestLogNu = 0, kHighestLogNu = 40;
// The lag bound in seconds is this divided by the fastest heating rate in K/s: at 10 K/min (1/6
// K/s) the lag lies within ±120 s.
constexpr double kMaxLagK = 20;

// The names of the shared parameters, the one table of them.
constexpr std::array<const char*, kSeriesParams> kParamNames = {"E", "nu", "b", "sigma", "Nt"};

// Converts by enumerator number, so the first kSeriesParams enumerators of TSlotKind must be in
// the order of TSeriesParam.
TSlotKind KindOf(TSeriesParam param)
{
    return static_cast<TSlotKind>(static_cast<std::size_t>(param));
}

// Takes the values by copy, so sorting leaves the caller's vector alone. An even count averages
// the two middle values, e.g. {3, 1, 2, 4} gives 2.5; an empty vector gives NaN.
double Median(std::vector<double> values)
{
    if (values.empty())
        return kNaN;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// u uniform in [−1, 1] from (seed, start, draw) alone, the same on every
// platform (the bits of mt19937_64, which the standard fixes).
class TDraws {
public:
    // The four 32-bit halves of seed and start feed the seed_seq. Each start index therefore gets
    // its own stream, whichever thread builds it and in whatever order.
    TDraws(std::uint64_t seed, std::uint64_t start)
    {
        std::seed_seq sequence{std::uint32_t(seed), std::uint32_t(seed >> 32), std::uint32_t(start),
                               std::uint32_t(start >> 32)};
        engine_.seed(sequence);
    }
    // Keeps the top 53 bits of a 64-bit draw and scales them by 2⁻⁵², giving [0, 2) before the
    // shift. A zero draw maps to −1 and the largest draw maps to 1 − 2⁻⁵².
    double Symmetric() { return double(engine_() >> 11) * 0x1.0p-52 - 1.0; }

private:
    std::mt19937_64 engine_;
};

// One curve's own fit, together with the residual scatter that NoiseOf derives from it.
struct TSingleFit {
    fitting::TFitResult result;
    double noise = 0;  // the curve's unit
};

// Which parameters of which component are shared, and how its population goes.
struct TShares {
    std::vector<std::array<bool, kSeriesParams>> shared;  // [j][param]
};

class TSeriesRun {
public:
    // The 1e7 s cap keeps the converted deadline within the clock's range even when maxSeconds is
    // huge or infinite. The series and options are held by reference and must outlive the run.
    TSeriesRun(const TSeries& series, const TGlobalFitOptions& options)
        : series_(series)
        , options_(options)
        , begin_(TClock::now())
    {
        stop_.cancel = options.cancel;
        const double seconds = std::min(options.maxSeconds, 1e7);
        stop_.deadline = begin_ + std::chrono::duration_cast<TClock::duration>(std::chrono::duration<double>(seconds));
    }

    // The order matters, because each step reads what the step before it filled in.
    TGlobalFitResult Run()
    {
        Check();
        FitEachCurve();
        MakeModel();
        const std::vector<std::vector<double>> starts = Starts();
        return Fit(starts);
    }

private:
    // --- checks ---------------------------------------------------------

    void Check()
    {
        const TGlobalFitOptions& o = options_;
        // A single curve has nothing to share, so at least two curves are required.
        if (series_.curves.size() < 2)
            throw core::ETscError(
                "シリーズの当てはめには 2 本以上の曲線が必要です（1 本なら tscsim-fit FILE で当てはめてください）");
        if (o.weighting == fitting::TWeighting::Poisson)
            throw core::ETscError(
                "シリーズの当てはめではポアソンの重みはまだ使えません（none か column にしてください）");
        if (o.starts < 1 || o.starts > kMaxStarts || o.curveStarts < 1 || o.curveStarts > kMaxStarts)
            throw core::ETscError("開始値の組の数は 1 から " + std::to_string(kMaxStarts) + " までです");
        if (!(o.spread >= 0 && o.spread <= 1))
            throw core::ETscError("シリーズの開始値のばらつきは 0 から 1 までの数にしてください");
        if (!(o.maxSeconds > 0))
            throw core::ETscError("当てはめの時間の上限は正の数にしてください");
        // The area is optional; when it is given it must be positive and finite.
        if (o.area && !(*o.area > 0 && std::isfinite(*o.area)))
            throw core::ETscError("電極面積 S は正の有限の数にしてください");
        if (o.models.empty())
            throw core::ETscError("成分の速度論を指定してください");
        // With several models, an explicit component count must equal their number. With one
        // model, the count comes from options.components or from the peaks.
        if (o.models.size() > 1 && o.components && *o.components != o.models.size())
            throw core::ETscError("成分の数と速度論の数が合いません");
        CheckSeries(series_);
        for (const TSeriesCurve& curve : series_.curves) {
            if (o.weighting == fitting::TWeighting::Column && curve.curve.sigma.empty())
                throw core::ETscError("曲線 " + curve.file +
                                      " に σ の列がありません（--weights column には --columns T,I,t,σ が必要です）");
            // Each curve's thermal history goes through PopulationAfterHistory once per model with
            // placeholder trap values. A history that a kinetics cannot handle therefore fails
            // here, with the curve's file named, and not later inside the fit.
            for (const fitting::TComponentModel model : o.models) {
                kinetics::TTrap trap;
                trap.Kinetics = fitting::KineticsOf(model);
                trap.E = 1;
                trap.Nu = 1e12;
                trap.Nt = 1;
                trap.b = 1.5;
                trap.Sigma = 0.05;
                try {
                    kinetics::PopulationAfterHistory(trap, curve.history, curve.T0());
                } catch (const core::ETscError& error) {
                    throw core::ETscError("曲線 " + curve.file + ": " + error.what());
                }
            }
        }
    }

    // At least 1 ms, so a single-curve fit started after the deadline still receives a positive
    // time limit instead of zero or a negative one.
    double Remaining() const
    {
        return std::max(1e-3, std::chrono::duration<double>(stop_.deadline - TClock::now()).count());
    }

    // --- the single-curve fits -------------------------------------------

    fitting::TComponentModel ModelOf(std::size_t j) const
    {
        // With one model every component uses it; otherwise component j takes the j-th model of
        // the list.
        return options_.models.size() == 1 ? options_.models.front() : options_.models[j];
    }

    void FitEachCurve()
    {
        // The component count is the length of the model list when there are several models, else
        // options.components. A count of 0 is replaced by the number of peaks found on the first
        // curve, and that number then holds for all later curves.
        count_ = options_.models.size() > 1 ? options_.models.size() : options_.components.value_or(0);
        for (const TSeriesCurve& curve : series_.curves) {
            const fitting::TFitData data{curve.curve.T, curve.curve.I, curve.curve.sigma};
            try {
                if (count_ == 0)
                    count_ = fitting::FindStartPeaks(data).size();
                fitting::TFitOptions fit;
                fit.weighting = options_.weighting;
                fit.betaKPerMin = curve.history.BetaKPerMin;
                fit.area = Area();
                fit.starts = options_.curveStarts;
                fit.seed = options_.seed;
                fit.threads = options_.threads;
                fit.maxSeconds = Remaining();
                fit.cancel = options_.cancel;
                // Peaks beyond count_ are dropped and too few are completed by CompleteStartPeaks.
                // If the curve is still short, it fails with the count in the message.
                std::vector<fitting::TStartPeak> peaks = fitting::FindStartPeaks(data, count_);
                if (peaks.size() > count_)
                    peaks.resize(count_);
                if (peaks.size() < count_)
                    peaks = fitting::CompleteStartPeaks(data, peaks, count_, options_.models, options_.background, fit);
                if (peaks.size() < count_)
                    throw core::ETscError(std::to_string(count_) + " 個の成分の開始値が見つかりません");
                fitting::TFitModel model = fitting::MakeFitModel(data, peaks, options_.models, options_.background);
                TSingleFit single;
                // Each curve's fit shares the series' seed, thread count and cancel flag, and gets
                // the time left before the series deadline. The sort that follows gives component
                // j the same rank by Tm on every curve, which Shapes and the slot layout index by.
                single.result = fitting::FitCurve(data, model, fit);
                // In order of temperature, as the components of the series are.
                std::stable_sort(single.result.components.begin(), single.result.components.end(),
                                 [](const fitting::TComponentResult& a, const fitting::TComponentResult& b) {
                                     return a.Tm.value < b.Tm.value;
                                 });
                single.noise = NoiseOf(single.result, data);
                singles_.push_back(std::move(single));
            } catch (const core::ETscError& error) {
                // An error on any one curve aborts the whole series, with that curve's file put in
                // front of the message.
                throw core::ETscError("曲線 " + curve.file + ": " + error.what());
            }
        }
    }

    // Without an area option the model and the single fits use S = 1.
    double Area() const { return options_.area.value_or(1.0); }

    // The scatter of a curve: the weight of its residuals in the global fit.
    // Its own fit's residuals overstate it where that fit found a poorer
    // minimum, the fourth differences of neighbouring points where the
    // curve is sampled coarsely (a glow peak's own fourth difference then
    // shows): the smaller of the two.
    static double NoiseOf(const fitting::TFitResult& result, const fitting::TFitData& data)
    {
        // The largest |y| only sets the floor used at the end. With a largest value of 2e-6, a
        // noise at or below 2e-15, or a non-finite noise, becomes 2e-15; all-zero data gives
        // 1e-300.
        double largest = 0;
        for (const double y : data.y)
            largest = std::max(largest, std::fabs(y));
        const std::size_t dof = result.points > result.freeParameters ? result.points - result.freeParameters : 0;
        // The residual RMS of the curve's own fit, √(ssr / (points − free)). With no degrees of
        // freedom it is infinite, so the difference estimate or the floor decides.
        double noise = dof > 0 ? std::sqrt(result.ssr / double(dof)) : kInf;
        const std::vector<double>& y = data.y;
        // Nine points give five fourth differences, the fewest for which the difference estimate
        // is used.
        if (y.size() >= 9) {
            // The median |Δ⁴y| of normal noise σ is 0.6745·√70·σ.
            std::vector<double> differences;
            for (std::size_t i = 0; i + 4 < y.size(); ++i)
                differences.push_back(std::fabs(y[i] - 4 * y[i + 1] + 6 * y[i + 2] - 4 * y[i + 3] + y[i + 4]));
            // The weights 1, −4, 6, −4, 1 have squares summing to 70, which is where √70 comes
            // from. A median |Δ⁴y| of 0.1 gives σ ≈ 0.1 / 5.643 ≈ 0.0177.
            noise = std::min(noise, Median(differences) / (0.6745 * std::sqrt(70.0)));
        }
        // A curve fitted to rounding: a floor that keeps its weight finite.
        return noise > 1e-9 * largest && std::isfinite(noise) ? noise : std::max(1e-9 * largest, 1e-300);
    }

    // --- the model ---------------------------------------------------------

    TPopulationMode DefaultPopulation() const
    {
        // The default is Dose when the series carries doses, Shared for a partial-heating series,
        // and one population per curve otherwise. MakeModel starts every component from this mode.
        if (series_.doseGiven)
            return TPopulationMode::Dose;
        if (series_.IsPartialHeating())
            return TPopulationMode::Shared;
        return TPopulationMode::PerCurve;
    }

    bool Has(std::size_t j, TSeriesParam param) const
    {
        // b exists only for general order and σ only for the Gaussian model, so no slot or setting
        // for those parameters is made for other components.
        const fitting::TComponentModel model = ModelOf(j);
        if (param == TSeriesParam::b)
            return model == fitting::TComponentModel::GeneralOrder;
        if (param == TSeriesParam::Sigma)
            return model == fitting::TComponentModel::Gaussian;
        return true;
    }

    void ApplySetting(const TSeriesParamName& name, bool shared)
    {
        // A name with a component number touches only that component; a name without one touches
        // each component that has the parameter. If no component matches, the name is rejected,
        // reported with its 1-based number.
        bool any = false;
        for (std::size_t j = 0; j < count_; ++j) {
            if (name.component && *name.component != j)
                continue;
            if (!Has(j, name.param))
                continue;
            any = true;
            shared_[j][static_cast<std::size_t>(name.param)] = shared;
        }
        if (!any)
            throw core::ETscError(std::string("パラメータ ") + SeriesParamName(name.param) +
                                  (name.component ? std::to_string(*name.component + 1) : std::string()) +
                                  " はこのモデルにありません");
    }

    void MakeModel()
    {
        // Every parameter starts out shared, except the population, whose flag follows the default
        // mode.
        shared_.assign(count_, {true, true, true, true, true});
        populations_.assign(count_, DefaultPopulation());
        for (std::size_t j = 0; j < count_; ++j)
            shared_[j][static_cast<std::size_t>(TSeriesParam::Population)] =
                populations_[j] != TPopulationMode::PerCurve;
        // Per-curve settings are applied after the shared ones, so a parameter named in both ends
        // up per curve.
        for (const TSeriesParamName& name : options_.share)
            ApplySetting(name, true);
        for (const TSeriesParamName& name : options_.perCurve)
            ApplySetting(name, false);
        // Brings the modes in line with the population flags. A population that is not shared
        // becomes PerCurve. A shared population whose mode is PerCurve becomes Dose when doses are
        // given, Shared otherwise.
        for (std::size_t j = 0; j < count_; ++j) {
            const bool sharedPopulation = shared_[j][static_cast<std::size_t>(TSeriesParam::Population)];
            if (!sharedPopulation)
                populations_[j] = TPopulationMode::PerCurve;
            else if (populations_[j] == TPopulationMode::PerCurve)
                populations_[j] = series_.doseGiven ? TPopulationMode::Dose : TPopulationMode::Shared;
        }

        std::vector<TModelComponent> components(count_);
        for (std::size_t j = 0; j < count_; ++j) {
            components[j].model = ModelOf(j);
            components[j].kinetics = fitting::KineticsOf(ModelOf(j));
            // Second order holds b at fitting::kSecondOrderB and the other kinetics get 1. General
            // order's b is a slot instead, per Has.
            components[j].fixedB = ModelOf(j) == fitting::TComponentModel::SecondOrder ? fitting::kSecondOrderB : 1.0;
        }
        std::vector<TModelCurve> curves;
        for (std::size_t c = 0; c < series_.curves.size(); ++c) {
            const TSeriesCurve& s = series_.curves[c];
            TModelCurve curve;
            curve.T = s.curve.T;
            curve.y = s.curve.I;
            curve.T0 = s.T0();
            curve.betaKPerMin = s.history.BetaKPerMin;
            // With column weighting each point has the weight 1/σᵢ. Otherwise a curve's points all
            // share 1/noise of its own fit, so each curve's residuals enter in units of its own
            // scatter.
            curve.w.resize(curve.T.size());
            for (std::size_t i = 0; i < curve.T.size(); ++i)
                curve.w[i] =
                    options_.weighting == fitting::TWeighting::Column ? 1 / s.curve.sigma[i] : 1 / singles_[c].noise;
            for (std::size_t j = 0; j < count_; ++j) {
                // One history per component. Components whose population is not dose-driven get
                // Dose = 1, so their population slot alone carries the amount; Dose components
                // keep the curve's dose.
                kinetics::TThermalHistory history = s.history;
                if (populations_[j] != TPopulationMode::Dose)
                    history.Dose = 1;  // a free population takes the dose in
                curve.histories.push_back(history);
            }
            curves.push_back(std::move(curve));
        }

        // The slots: each component's parameters, shared or per curve, then
        // the backgrounds, then the lag.
        std::vector<TSlot> slots;
        // For example, three curves and one first-order component with E and ν shared and Nt per
        // curve give the slots E, ν, Nt₁, Nt₂, Nt₃. Has skips b and σ. The background slots and
        // the lag follow.
        const std::size_t m = series_.curves.size();
        for (std::size_t j = 0; j < count_; ++j) {
            for (std::size_t p = 0; p < kSeriesParams; ++p) {
                const TSeriesParam param = static_cast<TSeriesParam>(p);
                if (!Has(j, param))
                    continue;
                if (shared_[j][p]) {
                    slots.push_back({KindOf(param), j, kNone});
                } else {
                    for (std::size_t c = 0; c < m; ++c)
                        slots.push_back({KindOf(param), j, c});
                }
            }
        }
        for (std::size_t c = 0; c < m; ++c) {
            for (const TSlotKind kind : {TSlotKind::A, TSlotKind::B, TSlotKind::C}) {
                const fitting::TParam param = kind == TSlotKind::A ? fitting::TParam::A
                    : kind == TSlotKind::B                         ? fitting::TParam::B
                                                                   : fitting::TParam::C;
                // A curve gets only the background terms that its single fit had.
                if (singles_[c].result.model.background.Has(param))
                    slots.push_back({kind, kNone, c});
            }
        }
        if (options_.fitLag)
            slots.push_back({TSlotKind::Lag, kNone, kNone});
        // The model takes ownership of curves, components and slots. From here on, slot index k is
        // the parameter index in x, in the bounds and in the scales.
        model_ = std::make_unique<TSeriesModel>(std::move(curves), std::move(components), options_.background, Area(),
                                                std::move(slots));
        // Guarantees n − p > 0, which Fit's function tolerance and Finish's reduced χ² divide by.
        if (model_->ResidualCount() <= model_->ParameterCount())
            throw core::ETscError("測定点の数が自由なパラメータの数より少なくなっています");
        MakeBounds();
    }

    void MakeBounds()
    {
        // The bounds are rebuilt in slot order; settings_.lower[k] and upper[k] must stay aligned
        // with model_->Slots()[k].
        const std::vector<TSlot>& slots = model_->Slots();
        const fitting::TFitData first{series_.curves.front().curve.T, series_.curves.front().curve.I, {}};
        // The fastest heating rate, in K/s, sets the width of the lag range.
        double fastest = 0;
        for (const TSeriesCurve& curve : series_.curves)
            fastest = std::max(fastest, core::KPerSFromKPerMin(curve.history.BetaKPerMin));
        settings_.lower.clear();
        settings_.upper.clear();
        for (const TSlot& slot : slots) {
            double lower = -kInf, upper = kInf;
            auto bounds = [&](fitting::TParam param, const fitting::TFitData& data, double T0) {
                const fitting::TBounds b = fitting::DefaultBounds(param, data, T0);
                lower = b.lower;
                upper = b.upper;
            };
            switch (slot.kind) {
            case TSlotKind::E:
                // E, b and σ take the default bounds computed from the first curve alone, even
                // when the slot is kept per curve.
                bounds(fitting::TParam::E, first, series_.curves.front().T0());
                break;
            case TSlotKind::b:
                bounds(fitting::TParam::b, first, series_.curves.front().T0());
                break;
            case TSlotKind::Sigma:
                bounds(fitting::TParam::Sigma, first, series_.curves.front().T0());
                break;
            case TSlotKind::LogNu:
                lower = kLowestLogNu;
                upper = kHighestLogNu;
                break;
            // Populations get only a lower bound of 0; their upper bound stays infinite.
            case TSlotKind::Population:
                lower = 0;
                break;
            case TSlotKind::A:
            case TSlotKind::B:
            case TSlotKind::C: {
                // Background bounds come from the slot's own curve and that curve's T0.
                const TSeriesCurve& curve = series_.curves[slot.curve];
                const fitting::TFitData data{curve.curve.T, curve.curve.I, {}};
                bounds(slot.kind == TSlotKind::A       ? fitting::TParam::A
                           : slot.kind == TSlotKind::B ? fitting::TParam::B
                                                       : fitting::TParam::C,
                       data, curve.T0());
                break;
            }
            case TSlotKind::Lag:
                lower = -kMaxLagK / fastest;
                upper = kMaxLagK / fastest;
                break;
            }
            settings_.lower.push_back(lower);
            settings_.upper.push_back(upper);
        }
    }

    // --- start values -------------------------------------------------------

    struct TShape {
        // Each vector is indexed by component j, in the Tm order set by FitEachCurve.
        std::vector<double> E, logNu, b, sigma;  // per component
    };

    // The shapes to start from: the heating-rate method on the single fits'
    // peak temperatures, their medians, and the single fit of the curve
    // whose history released the least.
    std::vector<TShape> Shapes() const
    {
        // Up to three shapes, in this order: the medians, the heating-rate shape when every
        // component allows it, and the reference curve's own fit.
        std::vector<TShape> shapes;
        TShape median;
        // Medians over the curves of each component's E, log₁₀ν, b and σ; ν ≤ 0 and missing values
        // are skipped. A component with none falls back to log₁₀ν = 12, b = 1.5 or σ = 0.05.
        for (std::size_t j = 0; j < count_; ++j) {
            std::vector<double> E, logNu, b, sigma;
            for (const TSingleFit& single : singles_) {
                const fitting::TComponentResult& component = single.result.components[j];
                E.push_back(component.E.value);
                if (component.nu && component.nu->value > 0)
                    logNu.push_back(std::log10(component.nu->value));
                if (component.b)
                    b.push_back(component.b->value);
                if (component.sigma)
                    sigma.push_back(component.sigma->value);
            }
            median.E.push_back(Median(E));
            median.logNu.push_back(logNu.empty() ? 12.0 : Median(logNu));
            median.b.push_back(b.empty() ? 1.5 : Median(b));
            median.sigma.push_back(sigma.empty() ? 0.05 : Median(sigma));
        }
        shapes.push_back(median);

        // Replaces E and log₁₀ν with the heating-rate method applied to the single fits' (β, Tm)
        // pairs. The loop stops at the first component without an applied result having 0.1 < E <
        // 5 and ν > 0, and the shape is then dropped as a whole.
        TShape rate = median;
        bool applied = true;
        for (std::size_t j = 0; j < count_ && applied; ++j) {
            std::vector<analysis::THeatingRatePoint> points;
            for (std::size_t c = 0; c < singles_.size(); ++c)
                points.push_back({series_.curves[c].history.BetaKPerMin, singles_[c].result.components[j].Tm.value});
            try {
                const analysis::THeatingRate method = analysis::HeatingRateMethod(points);
                applied = method.Applied() && method.E > 0.1 && method.E < 5 && method.nu > 0;
                if (applied) {
                    rate.E[j] = method.E;
                    rate.logNu[j] = std::log10(method.nu);
                }
            } catch (const core::ETscError&) {
                applied = false;
            }
        }
        if (applied)
            shapes.push_back(rate);

        // The curve that lost the least before its recorded heating.
        std::size_t reference = 0;
        // The reference is the curve whose history, run with the first component's median E and ν,
        // unit dose and no polarisation, leaves the largest lnFraction. Ties keep the earlier
        // curve.
        double most = -kInf;
        for (std::size_t c = 0; c < series_.curves.size(); ++c) {
            kinetics::TTrap trap;
            trap.E = median.E.front();
            trap.Nu = std::pow(10.0, median.logNu.front());
            trap.Nt = 1;
            kinetics::TThermalHistory history = series_.curves[c].history;
            history.Dose = 1;
            history.Polarisation.reset();
            const double left = kinetics::PopulationAfterHistory(trap, history, series_.curves[c].T0()).lnFraction;
            if (left > most) {
                most = left;
                reference = c;
            }
        }
        // The median shape, overwritten with the reference curve's single-fit values where that
        // fit has them.
        TShape own = median;
        for (std::size_t j = 0; j < count_; ++j) {
            const fitting::TComponentResult& component = singles_[reference].result.components[j];
            own.E[j] = component.E.value;
            if (component.nu && component.nu->value > 0)
                own.logNu[j] = std::log10(component.nu->value);
            if (component.b)
                own.b[j] = component.b->value;
            if (component.sigma)
                own.sigma[j] = component.sigma->value;
        }
        shapes.push_back(own);
        return shapes;
    }

    // A start vector of the shape, with the backgrounds of the single fits
    // and the populations (and linear background terms) that fit best.
    std::vector<double> StartOf(const TShape& shape) const
    {
        const std::vector<TSlot>& slots = model_->Slots();
        std::vector<double> x(slots.size(), 0.0);
        for (std::size_t k = 0; k < slots.size(); ++k) {
            const TSlot& slot = slots[k];
            switch (slot.kind) {
            case TSlotKind::E:
                x[k] = shape.E[slot.component];
                break;
            case TSlotKind::LogNu:
                x[k] = shape.logNu[slot.component];
                break;
            case TSlotKind::b:
                x[k] = shape.b[slot.component];
                break;
            case TSlotKind::Sigma:
                x[k] = shape.sigma[slot.component];
                break;
            case TSlotKind::Population:
                // Populations start at 1 and are then replaced by LinearStep.
                x[k] = 1;
                break;
            case TSlotKind::A:
            case TSlotKind::B:
            case TSlotKind::C: {
                const fitting::TBackgroundResult& b = singles_[slot.curve].result.background;
                const std::optional<TEstimate>& e = slot.kind == TSlotKind::A ? b.A
                    : slot.kind == TSlotKind::B                               ? b.B
                                                                              : b.C;
                // Background terms start at the single fit's estimate, or at 0 when that fit had
                // none.
                x[k] = e ? e->value : 0.0;
                break;
            }
            case TSlotKind::Lag:
                x[k] = 0;
                break;
            }
            // Each value is clamped into its bounds before the linear step, so the start lies
            // inside the box.
            x[k] = std::clamp(x[k], settings_.lower[k], settings_.upper[k]);
        }
        LinearStep(x);
        return x;
    }

    // The populations and the background terms a curve is linear in (A,
    // and B of the linear background) that fit best for the rest of x: one
    // Gauss–Newton step is the exact least-squares solution there.
    // Populations that come out negative are held just above 0.
    void LinearStep(std::vector<double>& x) const
    {
        // The linear slots are the populations, A, and B when the background is linear.
        const std::vector<TSlot>& slots = model_->Slots();
        std::vector<std::size_t> linear;
        for (std::size_t k = 0; k < slots.size(); ++k) {
            const TSlotKind kind = slots[k].kind;
            if (kind == TSlotKind::Population || kind == TSlotKind::A ||
                (kind == TSlotKind::B && options_.background == kinetics::TBackgroundKind::Linear))
                linear.push_back(k);
        }
        const std::size_t n = model_->ResidualCount();
        // One Jacobian column per slot, n values each, in one contiguous block. Evaluate fills all
        // the columns, and only the linear ones are copied into J.
        std::vector<double> r(n), columns(slots.size() * n);
        std::vector<double*> pointers;
        for (std::size_t k = 0; k < slots.size(); ++k)
            pointers.push_back(columns.data() + k * n);
        // When the model cannot be evaluated at x, x is left as it was.
        if (!model_->Evaluate(x.data(), r.data(), pointers.data()))
            return;
        Eigen::MatrixXd J(n, linear.size());
        for (std::size_t a = 0; a < linear.size(); ++a)
            J.col(Eigen::Index(a)) = Eigen::Map<const Eigen::VectorXd>(pointers[linear[a]], Eigen::Index(n));
        // Column-pivoted QR gives the least-squares step for the tall system J·step = −r, also
        // when J is rank deficient.
        const Eigen::VectorXd step =
            J.colPivHouseholderQr().solve(-Eigen::Map<const Eigen::VectorXd>(r.data(), Eigen::Index(n)));
        // Populations below 1e-3 of the largest one are raised to that level, e.g. 5 and −2 become
        // 5 and 0.005. If no population is positive, all of them become 1.
        double largest = 0;
        for (std::size_t a = 0; a < linear.size(); ++a) {
            x[linear[a]] += step(Eigen::Index(a));
            if (slots[linear[a]].kind == TSlotKind::Population)
                largest = std::max(largest, x[linear[a]]);
        }
        for (std::size_t a = 0; a < linear.size(); ++a) {
            const std::size_t k = linear[a];
            if (slots[k].kind == TSlotKind::Population && !(x[k] > 1e-3 * largest))
                x[k] = largest > 0 ? 1e-3 * largest : 1.0;
            x[k] = std::clamp(x[k], settings_.lower[k], settings_.upper[k]);
        }
    }

    std::vector<std::vector<double>> Starts()
    {
        // A candidate is built from each shape and ranked by cost. The stable sort keeps shape
        // order on ties, and at most options.starts candidates are kept; perturbations of the best
        // fill the remaining places.
        std::vector<std::vector<double>> candidates;
        for (const TShape& shape : Shapes())
            candidates.push_back(StartOf(shape));
        // The best candidate first, the others after it.
        std::vector<double> costs;
        for (const std::vector<double>& x : candidates)
            costs.push_back(CostAt(x));
        std::vector<std::size_t> order(candidates.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return costs[a] < costs[b]; });
        std::vector<std::vector<double>> starts;
        for (const std::size_t i : order)
            starts.push_back(candidates[i]);
        if (starts.size() > options_.starts)
            starts.resize(options_.starts);
        // Perturbations of the best: E by a factor 1 + spread·u, log₁₀ ν with
        // it so that the peak stays near where it was (βE/kTm² = ν·e^(−E/kTm)
        // moves ln ν by ΔE/kTm), the populations refitted.
        const std::vector<double> best = starts.front();
        for (std::size_t s = starts.size(); s < options_.starts; ++s) {
            // Start s draws from (seed, s), so a given start is the same in every run with that
            // seed. One draw is taken per slot in slot order, and only E, b and σ slots use
            // theirs.
            TDraws draws(options_.seed, s);
            std::vector<double> x = best;
            const std::vector<TSlot>& slots = model_->Slots();
            std::vector<double> dE(count_, 0.0);
            for (std::size_t k = 0; k < slots.size(); ++k) {
                const TSlot& slot = slots[k];
                const double u = draws.Symmetric();
                if (slot.kind == TSlotKind::E) {
                    const double E = x[k] * (1 + options_.spread * u);
                    dE[slot.component] = E - x[k];
                    x[k] = E;
                } else if (slot.kind == TSlotKind::b || slot.kind == TSlotKind::Sigma) {
                    // b and σ are scaled by the same kind of factor, with no companion shift.
                    x[k] *= 1 + options_.spread * u;
                }
            }
            for (std::size_t k = 0; k < slots.size(); ++k) {
                const TSlot& slot = slots[k];
                if (slot.kind == TSlotKind::LogNu) {
                    // The ν shift uses the first curve's single-fit Tm. ΔE = 0.05 eV at Tm = 300 K
                    // (kTm ≈ 0.0259 eV) raises log₁₀ν by 0.05 / (0.0259 · 2.3026) ≈ 0.84.
                    const double Tm = singles_.front().result.components[slot.component].Tm.value;
                    x[k] += dE[slot.component] / (core::kBoltzmannEv * Tm * kLn10);
                }
                x[k] = std::clamp(x[k], settings_.lower[k], settings_.upper[k]);
            }
            // The populations and linear background terms are refitted to the perturbed shape.
            LinearStep(x);
            starts.push_back(std::move(x));
        }
        return starts;
    }

    double CostAt(const std::vector<double>& x) const
    {
        // The sum of squared weighted residuals. A failed evaluation or a non-finite sum gives
        // infinity, so such candidates sort last in Starts.
        std::vector<double> r(model_->ResidualCount());
        if (!model_->Evaluate(x.data(), r.data(), nullptr))
            return kInf;
        double sum = 0;
        for (const double v : r)
            sum += v * v;
        return std::isfinite(sum) ? sum : kInf;
    }

    // The mean of the curves' FOM at x (NaN when the model fails there).
    double FomAt(const std::vector<double>& x) const
    {
        double sum = 0;
        try {
            // If CurvesOf throws for any curve, the mean becomes NaN, and RunStarts then marks the
            // record as not done.
            for (std::size_t c = 0; c < series_.curves.size(); ++c)
                sum += CurveFom(c, model_->CurvesOf(x.data(), c).total);
        } catch (const core::ETscError&) {
            return kNaN;
        }
        return sum / double(series_.curves.size());
    }

    // The figure of merit in percent, 100 · Σ|yᵢ − fᵢ| / Σfᵢ. Absolute residuals summing to 2 over
    // a fitted total of 100 give 2; a zero fitted total gives NaN.
    double CurveFom(std::size_t c, const std::vector<double>& fitted) const
    {
        const std::vector<double>& y = series_.curves[c].curve.I;
        double absolute = 0, total = 0;
        for (std::size_t i = 0; i < y.size(); ++i) {
            absolute += std::fabs(y[i] - fitted[i]);
            total += fitted[i];
        }
        return total != 0 ? 100 * absolute / total : kNaN;
    }

    // --- the fit -------------------------------------------------------------

    struct TRecord {
        // True only when the solver did not fail and both cost and FOM are finite numbers. Only
        // done records are counted, ranked or fed into the best FOM.
        bool done = false;
        fitting::TLeastSquaresOutcome outcome;
        double fom = kNaN;
    };

    std::vector<TRecord> RunStarts(const std::vector<std::vector<double>>& starts,
                                   const fitting::TLeastSquaresSettings& settings, bool report)
    {
        const std::size_t count = starts.size();
        std::vector<TRecord> records(count);
        // threads = 0 on an 8-core machine with 3 starts gives min(8, 3, 64) = 3 workers: two
        // spawned threads plus the caller. A hardware count of 0 is treated as 1.
        std::size_t threads =
            options_.threads != 0 ? options_.threads : std::max(1u, std::thread::hardware_concurrency());
        threads = std::min({threads, count, kMaxThreads});
        std::mutex mutex;
        std::size_t next = 0, done = 0;
        double bestFom = kInf;
        auto work = [&] {
            for (;;) {
                std::size_t index;
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    // Workers take the next index under the mutex and stop once all indices are
                    // taken or the stop fires. Starts never taken keep a default record, with done
                    // false.
                    if (next >= count || stop_.Cancelled() || stop_.TimeUp())
                        return;
                    index = next++;
                }
                TRecord record;
                // The solver runs outside the lock; each start writes only its own record slot,
                // and does so under the lock.
                record.outcome = fitting::SolveLeastSquares(*model_, starts[index], settings, stop_);
                if (!record.outcome.failed)
                    record.fom = FomAt(record.outcome.x);
                record.done = !record.outcome.failed && std::isfinite(record.outcome.cost) && !std::isnan(record.fom);
                std::lock_guard<std::mutex> lock(mutex);
                if (record.done)
                    bestFom = std::min(bestFom, record.fom);
                records[index] = std::move(record);
                ++done;
                if (report && options_.progress)
                    options_.progress(done, count, bestFom);
            }
        };
        std::vector<std::thread> pool;
        for (std::size_t t = 1; t < threads; ++t)
            pool.emplace_back(work);
        work();
        for (std::thread& thread : pool)
            thread.join();
        return records;
    }

    // The indices of the `count` done records of the least cost, best first.
    static std::vector<std::size_t> Best(const std::vector<TRecord>& records, std::size_t count)
    {
        // Only done records are ranked; the stable sort keeps the lower index among equal costs.
        std::vector<std::size_t> order;
        for (std::size_t i = 0; i < records.size(); ++i) {
            if (records[i].done)
                order.push_back(i);
        }
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return records[a].outcome.cost < records[b].outcome.cost;
        });
        if (order.size() > count)
            order.resize(count);
        return order;
    }

    TGlobalFitResult Fit(const std::vector<std::vector<double>>& starts)
    {
        const std::size_t n = model_->ResidualCount();
        const std::size_t p = model_->ParameterCount();
        settings_.maxIterations = options_.maxIterations;
        // The function tolerance is spread over the degrees of freedom: n = 1000 and p = 20 give
        // 0.01 / 980 ≈ 1.02e-5.
        settings_.functionTolerance = kNoiseFraction / double(n - p);
        settings_.gradientTolerance = 1e-10;
        settings_.parameterTolerance = 1e-10;
        settings_.scales.clear();
        // Populations, A and B are scaled by the size of their first-start value, and other kinds
        // by 1. The lag scale set here is replaced in the next loop.
        for (std::size_t k = 0; k < p; ++k) {
            const double v = std::fabs(starts.front()[k]);
            const TSlotKind kind = model_->Slots()[k].kind;
            double scale = 1;
            if (kind == TSlotKind::Population || kind == TSlotKind::A || kind == TSlotKind::B)
                scale = v > 0 ? v : 1;
            else if (kind == TSlotKind::Lag)
                scale = 1 / std::max(1e-12, settings_.upper[k]);
            settings_.scales.push_back(scale);
        }
        for (std::size_t k = 0; k < p; ++k) {
            if (model_->Slots()[k].kind == TSlotKind::Lag)
                settings_.scales[k] = settings_.upper[k] / kMaxLagK;  // 1 K of lag at the fastest rate
        }
        // Backgrounds' A and B may start at 0: their scale from the curve's size.
        for (std::size_t k = 0; k < p; ++k) {
            const TSlot& slot = model_->Slots()[k];
            // An A or B that starts at 0 is scaled by the largest |I| of its curve, e.g. 3e-9 for
            // a curve peaking at 3e-9, or 1 for an all-zero curve.
            if ((slot.kind == TSlotKind::A || slot.kind == TSlotKind::B) && !(std::fabs(starts.front()[k]) > 0)) {
                double largest = 0;
                for (const double y : series_.curves[slot.curve].curve.I)
                    largest = std::max(largest, std::fabs(y));
                settings_.scales[k] = largest > 0 ? largest : 1;
            }
        }

        result_.startsRequested = starts.size();
        fitting::TLeastSquaresSettings screen = settings_;
        screen.maxIterations = std::min(settings_.maxIterations, kScreenIterations);
        // Every start is screened with at most four iterations, with progress reported;
        // result_.starts counts the starts that finished as done.
        const std::vector<TRecord> records = RunStarts(starts, screen, true);
        for (const TRecord& record : records)
            result_.starts += record.done ? 1 : 0;
        // The best quarter, rounded up, goes on to deepening: 10 starts give 3, and a single start
        // gives 1.
        const std::vector<std::size_t> promising = Best(records, (starts.size() + 3) / 4);
        std::vector<double> x = starts.front();
        bool limited = result_.starts < starts.size();
        fitting::TLeastSquaresOutcome refined;
        refined.failed = true;
        // With nothing done, x stays at the first start and refined stays failed, so the end is
        // NotConverged unless a cancel or the deadline cut a stage short.
        if (promising.empty()) {
            result_.notes.push_back("どの開始値からも当てはめが進みませんでした: 開始値のモデルを示します");
        } else {
            std::vector<std::vector<double>> further;
            for (const std::size_t i : promising)
                further.push_back(records[i].outcome.x);
            fitting::TLeastSquaresSettings deepen = settings_;
            deepen.maxIterations = std::min(settings_.maxIterations, kDeepenIterations);
            // deeper[i] belongs to promising[i], because further was built in promising's order;
            // the iteration sum below relies on that pairing.
            const std::vector<TRecord> deeper = RunStarts(further, deepen, false);
            x = records[promising.front()].outcome.x;
            result_.iterations = records[promising.front()].outcome.iterations;
            double cost = records[promising.front()].outcome.cost;
            const std::vector<std::size_t> bestDeeper = Best(deeper, 1);
            // The deepened result replaces the screened best only when its cost is no larger. The
            // count then adds that start's screening and deepening iterations.
            if (!bestDeeper.empty() && deeper[bestDeeper.front()].outcome.cost <= cost) {
                x = deeper[bestDeeper.front()].outcome.x;
                result_.iterations = records[promising[bestDeeper.front()]].outcome.iterations +
                    deeper[bestDeeper.front()].outcome.iterations;
            }
            for (const TRecord& record : deeper)
                limited = limited || !record.done || record.outcome.timeUp || record.outcome.cancelled;
            // The final refinement starts from x under the full iteration cap; if it fails, x
            // keeps the earlier best.
            refined = fitting::SolveLeastSquares(*model_, x, settings_, stop_);
            if (!refined.failed) {
                x = refined.x;
                result_.iterations += refined.iterations;
                result_.solverMessage = refined.message;
            }
            limited = limited || refined.timeUp || refined.cancelled;
        }
        // Cancelled and TimeLimit are reported only when some stage was actually cut short.
        // Otherwise the end follows the refinement's convergence.
        if (stop_.Cancelled() && limited)
            result_.end = fitting::TFitEnd::Cancelled;
        else if (limited && stop_.TimeUp())
            result_.end = fitting::TFitEnd::TimeLimit;
        else
            result_.end =
                !refined.failed && refined.converged ? fitting::TFitEnd::Converged : fitting::TFitEnd::NotConverged;
        result_.converged = result_.end == fitting::TFitEnd::Converged;
        if (result_.starts < starts.size())
            result_.notes.push_back(std::to_string(starts.size()) + " 組の開始値のうち " +
                                    std::to_string(result_.starts) + " 組だけを試しました");
        return Finish(x);
    }

    // --- the results ---------------------------------------------------------

    static bool OnBound(double x, double lower, double upper, double scale)
    {
        // The tolerance is 1e-9 of the box width; an infinite width uses max(|x|, scale). With
        // lower 0, upper ∞, x = 1e-12 and scale 5, the tolerance is 5e-9, so x counts as on the
        // bound.
        const double width = std::isfinite(upper - lower) ? upper - lower : std::max(std::fabs(x), scale);
        const double tolerance = 1e-9 * width;
        return x <= lower + tolerance || x >= upper - tolerance;
    }

    TGlobalFitResult Finish(const std::vector<double>& x)
    {
        const std::vector<TSlot>& slots = model_->Slots();
        const std::size_t n = model_->ResidualCount();
        const std::size_t p = slots.size();
        result_.points = n;
        result_.freeParameters = p;
        std::vector<double> r(n);
        if (!model_->Evaluate(x.data(), r.data(), nullptr))
            throw core::ETscError("当てはめの結果でモデルを計算できません");
        double chi2 = 0;
        for (const double v : r)
            chi2 += v * v;
        result_.chi2 = chi2;
        // MakeModel's check makes dof positive.
        const std::size_t dof = n - p;
        result_.chi2Reduced = chi2 / double(dof);
        // With σ weights χ² enters AIC and BIC directly; otherwise n·ln(χ²/n) does. For n = 100,
        // χ² = 50, p = 5: AIC = −69.3 + 10 = −59.3 and BIC = −69.3 + 5·4.61 = −46.3.
        const double fit =
            options_.weighting == fitting::TWeighting::Column ? chi2 : double(n) * std::log(chi2 / double(n));
        result_.aic = fit + 2 * double(p);
        result_.bic = fit + double(p) * std::log(double(n));

        // Which parameters cannot be estimated: on a bound, and the shape of
        // a component whose population vanished.
        std::vector<bool> estimable(p, true);
        std::vector<std::string> atBound;
        for (std::size_t k = 0; k < p; ++k) {
            if (!OnBound(x[k], settings_.lower[k], settings_.upper[k], settings_.scales[k]))
                continue;
            estimable[k] = false;
            // A population on its lower bound makes its component's slots non-estimable: shared
            // slots together with any population, per-curve slots only with a population of the
            // same curve. One note is added per such population slot.
            if (slots[k].kind == TSlotKind::Population && x[k] <= settings_.lower[k]) {
                for (std::size_t q = 0; q < p; ++q) {
                    if (slots[q].component == slots[k].component &&
                        (slots[q].curve == kNone || slots[k].curve == kNone || slots[q].curve == slots[k].curve))
                        estimable[q] = false;
                }
                result_.notes.push_back("成分 " + std::to_string(slots[k].component + 1) +
                                        " は Nt = 0 に消えたので、その形のパラメータは決まりません");
            }
        }
        std::vector<double> covariance;
        // row maps each estimable slot to its row in the compact covariance. After the loop, q is
        // their count and serves as the matrix's stride.
        std::vector<std::size_t> row(p, kNone);
        double factor = 1;
        // Without σ weights the covariance is multiplied by χ²/dof, e.g. 1.2 for χ² = 120 over 100
        // degrees of freedom.
        if (options_.weighting != fitting::TWeighting::Column)
            factor = chi2 / double(dof);
        const fitting::TLeastSquaresCovariance cov = fitting::LeastSquaresCovarianceAt(*model_, x, estimable, stop_);
        result_.errors = cov.status;
        if (cov.status == fitting::TErrorsStatus::RankDeficient)
            result_.notes.push_back(
                "パラメータがデータから互いに決まらない（ヤコビ行列の階数が足りない）ので、標準誤差はありません");
        std::size_t q = 0;
        for (std::size_t k = 0; k < p; ++k) {
            if (estimable[k])
                row[k] = q++;
        }
        if (cov.status == fitting::TErrorsStatus::Computed)
            covariance = cov.matrix;
        // The variance of gᵀx (g over the slots), scaled; empty without errors.
        auto variance = [&](const std::vector<double>& g) -> std::optional<double> {
            if (covariance.empty())
                return std::nullopt;
            double v = 0;
            for (std::size_t a = 0; a < p; ++a) {
                if (g[a] == 0)
                    continue;
                if (row[a] == kNone)
                    return std::nullopt;  // it moves with a parameter that has no error
                for (std::size_t b = 0; b < p; ++b) {
                    if (g[b] != 0 && row[b] != kNone)
                        v += g[a] * g[b] * covariance[row[a] * q + row[b]];
                }
            }
            v *= factor;
            if (!(v >= 0) || !std::isfinite(v))
                return std::nullopt;
            return v;
        };
        // atBound marks only non-estimable slots that actually sit on a bound, not slots excluded
        // because their population vanished.
        auto estimate = [&](std::size_t k) {
            TEstimate e;
            e.value = x[k];
            e.free = true;
            e.atBound = !estimable[k] && OnBound(x[k], settings_.lower[k], settings_.upper[k], settings_.scales[k]);
            std::vector<double> g(p, 0.0);
            g[k] = 1;
            if (const std::optional<double> v = variance(g))
                e.error = std::sqrt(*v);
            return e;
        };
        // The error follows d(10^v)/dv = 10^v·ln 10: log₁₀ν = 12 ± 0.1 gives ν = 1e12 ± 2.3e11.
        auto exp10 = [](TEstimate e) {
            TEstimate out = e;
            out.value = std::pow(10.0, e.value);
            if (e.error)
                out.error = out.value * kLn10 * *e.error;
            return out;
        };

        // The shared values of each component.
        for (std::size_t j = 0; j < count_; ++j) {
            TSeriesComponentResult component;
            component.model = ModelOf(j);
            component.populationMode = populations_[j];
            for (std::size_t k = 0; k < p; ++k) {
                const TSlot& slot = slots[k];
                // Only shared slots (curve kNone) go into the component result; per-curve values
                // go into each curve's component entry.
                if (slot.component != j || slot.curve != kNone)
                    continue;
                const TEstimate e = estimate(k);
                if (e.atBound)
                    component.atBound.push_back(SlotLabel(slot));
                switch (slot.kind) {
                case TSlotKind::E:
                    component.E = e;
                    break;
                case TSlotKind::LogNu:
                    component.log10Nu = e;
                    component.nu = exp10(e);
                    break;
                case TSlotKind::b:
                    component.b = e;
                    break;
                case TSlotKind::Sigma:
                    component.sigma = e;
                    break;
                case TSlotKind::Population:
                    component.population = e;
                    // Nt is reported only when an area was given; otherwise only the population
                    // is.
                    if (options_.area)
                        component.Nt = e;
                    break;
                default:
                    break;
                }
            }
            // Second order has no b slot, so its fixed b is reported without an error.
            if (ModelOf(j) == fitting::TComponentModel::SecondOrder) {
                TEstimate b;
                b.value = fitting::kSecondOrderB;
                component.b = b;
            }
            result_.components.push_back(std::move(component));
        }

        // Each curve: its statistics, background, and each component's peak.
        double fomSum = 0;
        for (std::size_t c = 0; c < series_.curves.size(); ++c) {
            const TSeriesCurve& s = series_.curves[c];
            // The total, the background and each component's curve for curve c at x.
            const TSeriesModel::TCurves curves = model_->CurvesOf(x.data(), c);
            TCurveResult curve;
            curve.file = s.file;
            curve.betaKPerMin = s.history.BetaKPerMin;
            curve.points = s.curve.T.size();
            curve.noise = singles_[c].noise;
            curve.T = s.curve.T;
            curve.y = s.curve.I;
            curve.fitted = curves.total;
            curve.backgroundCurve = curves.background;
            curve.residuals.resize(curve.points);
            for (std::size_t i = 0; i < curve.points; ++i) {
                curve.residuals[i] = curve.y[i] - curve.fitted[i];
                // Offset(c) is where curve c's residuals start in r. The curve's χ² uses the
                // weighted residuals, while curve.residuals are unweighted.
                const double v = r[model_->Offset(c) + i];
                curve.chi2 += v * v;
            }
            curve.fom = CurveFom(c, curve.fitted);
            fomSum += curve.fom;
            curve.background = options_.background;
            for (const TSlotKind kind : {TSlotKind::A, TSlotKind::B, TSlotKind::C}) {
                // kNone means the curve has no such background term.
                const std::size_t k = model_->BackgroundIndexOf(c, kind);
                if (k == kNone)
                    continue;
                (kind == TSlotKind::A ? curve.A : kind == TSlotKind::B ? curve.B : curve.C) = estimate(k);
            }
            for (std::size_t j = 0; j < count_; ++j)
                curve.components.push_back(CurveComponent(x, c, j, curves.components[j], estimate, variance));
            result_.curves.push_back(std::move(curve));
        }
        result_.fom = fomSum / double(series_.curves.size());
        // The lag is reported only when options.fitLag made a lag slot.
        if (model_->LagIndex() != kNone)
            result_.lagS = estimate(model_->LagIndex());
        result_.seconds = std::chrono::duration<double>(TClock::now() - begin_).count();
        // result_ is moved out, so a run yields its result only once.
        return std::move(result_);
    }

    template <class TEstimateOf, class TVariance>
    TCurveComponentResult CurveComponent(const std::vector<double>& x, std::size_t c, std::size_t j,
                                         const std::vector<double>& values, TEstimateOf& estimate,
                                         TVariance& variance) const
    {
        // Builds one curve's view of component j: per-curve E and ν when they have slots, and the
        // peak's Tm, Im and Nt with errors from the variance of their gradients over the slots.
        const std::size_t p = model_->Slots().size();
        TCurveComponentResult out;
        out.curve = values;
        const TPeakTerms t = model_->PeakTermsOf(x.data(), c, j);
        out.fraction = t.fraction;
        const std::size_t kE = model_->IndexOf(c, j, TSlotKind::E);
        const std::size_t kNu = model_->IndexOf(c, j, TSlotKind::LogNu);
        const std::size_t kB = model_->IndexOf(c, j, TSlotKind::b);
        const std::size_t kSigma = model_->IndexOf(c, j, TSlotKind::Sigma);
        const std::size_t kP = model_->IndexOf(c, j, TSlotKind::Population);
        // Shared E and ν are already in the component result, so only per-curve slots are repeated
        // here.
        if (model_->Slots()[kE].curve != kNone)
            out.E = estimate(kE);
        if (model_->Slots()[kNu].curve != kNone) {
            TEstimate e = estimate(kNu);
            e.value = std::pow(10.0, e.value);
            if (e.error)
                e.error = e.value * kLn10 * *e.error;
            out.nu = e;
        }
        // A component with no remaining fraction reports Im = 0 and no Tm or errors.
        if (!(t.fraction > 0)) {
            out.Im.value = 0;
            return out;
        }
        // Tm and ln Im of the recorded peak, and ln Nt at the heating's start,
        // as functions of the slots: their gradients give their errors.
        const kinetics::THistoryPopulation& u = t.population;
        // bm1 is zero outside general order, which drops the terms through the population's log
        // derivatives.
        const double bm1 = t.general ? t.b - 1 : 0.0;
        const double Im1 = t.peak.Im;
        std::vector<double> gTm(p, 0.0), gLnIm(p, 0.0), gLnNt(p, 0.0);
        auto add = [](std::vector<double>& g, std::size_t k, double v) {
            if (k != kNone)
                g[k] += v;
        };
        // Each entry is the direct sensitivity plus, for general order, a term through u.dLnE,
        // u.dLnLnNu or u.dLnB scaled by b − 1. The ν entries carry ln 10 because the slot holds
        // log₁₀ν.
        add(gTm, kE, t.tmE + t.tmNu * bm1 * u.dLnE);
        add(gTm, kNu, kLn10 * t.tmNu * (1 + bm1 * u.dLnLnNu));
        add(gTm, kB, t.tmB + t.tmNu * (t.lnFraction + bm1 * u.dLnB));
        add(gTm, kSigma, t.tmSigma);
        add(gLnIm, kE, (t.imE + t.imNu * bm1 * u.dLnE) / Im1 + u.dLnE);
        add(gLnIm, kNu, kLn10 * (t.imNu * (1 + bm1 * u.dLnLnNu) / Im1 + u.dLnLnNu));
        add(gLnIm, kB, (t.imB + t.imNu * (t.lnFraction + bm1 * u.dLnB)) / Im1 + u.dLnB);
        add(gLnIm, kSigma, t.imSigma / Im1);
        // ln Im and ln Nt are linear in ln P, so the population slot contributes 1/P, or nothing
        // when P is not positive.
        add(gLnIm, kP, t.P > 0 ? 1 / t.P : 0.0);
        add(gLnNt, kE, u.dLnE);
        add(gLnNt, kNu, kLn10 * u.dLnLnNu);
        add(gLnNt, kB, u.dLnB);
        add(gLnNt, kP, t.P > 0 ? 1 / t.P : 0.0);
        out.Tm.value = t.peak.Tm;
        out.Tm.free = true;
        if (const std::optional<double> v = variance(gTm))
            out.Tm.error = std::sqrt(*v);
        // Im = P · fraction · Im1, and its error is relative: Im times the standard deviation of
        // ln Im.
        out.Im.value = t.P * t.fraction * Im1;
        out.Im.free = true;
        if (const std::optional<double> v = variance(gLnIm))
            out.Im.error = out.Im.value * std::sqrt(*v);
        // Nt = P · fraction, reported only when an area was given.
        if (options_.area) {
            TEstimate Nt;
            Nt.value = t.P * t.fraction;
            Nt.free = true;
            if (const std::optional<double> v = variance(gLnNt))
                Nt.error = Nt.value * std::sqrt(*v);
            out.Nt = Nt;
        }
        return out;
    }

    std::string SlotLabel(const TSlot& slot) const
    {
        // Labels for the component's atBound list. Background and lag slots, which never reach
        // that list, give an empty name.
        const char* name = "";
        switch (slot.kind) {
        case TSlotKind::E:
            name = "E";
            break;
        case TSlotKind::LogNu:
            name = "nu";
            break;
        case TSlotKind::b:
            name = "b";
            break;
        case TSlotKind::Sigma:
            name = "sigma";
            break;
        case TSlotKind::Population:
            name = "Nt";
            break;
        default:
            break;
        }
        return name;
    }

    // The caller's series and options, held by reference; FitSeries keeps both alive for the whole
    // run.
    const TSeries& series_;
    const TGlobalFitOptions& options_;
    TClock::time_point begin_;
    // Carries the cancel flag and the deadline for each solver call and for the single fits'
    // limit, through Remaining.
    fitting::TLeastSquaresStop stop_;
    // The component count, set in FitEachCurve and read by every later step.
    std::size_t count_ = 0;
    std::vector<TSingleFit> singles_;
    // shared_[j][param], filled by MakeModel and read when laying out the slots.
    std::vector<std::array<bool, kSeriesParams>> shared_;
    std::vector<TPopulationMode> populations_;
    std::unique_ptr<TSeriesModel> model_;
    // Bounds from MakeBounds; tolerances and scales from Fit. Finish reads the bounds and scales
    // back.
    fitting::TLeastSquaresSettings settings_;
    TGlobalFitResult result_;
};

}  // namespace

const char* SeriesParamName(TSeriesParam param)
{
    // Indexes the name table by enumerator value, so TSeriesParam must follow the table's order.
    return kParamNames[static_cast<std::size_t>(param)];
}

TSeriesParamName ParseSeriesParamName(const std::string& name)
{
    // Bases are tried in table order. A name matching a base prefix but carrying a bad suffix
    // breaks out to the error without trying the later bases.
    for (std::size_t p = 0; p < kSeriesParams; ++p) {
        const std::string base = kParamNames[p];
        std::string rest;
        if (name.compare(0, base.size(), base) == 0)
            rest = name.substr(base.size());
        else if (base == "sigma" && (name.compare(0, 5, "Sigma") == 0))
            rest = name.substr(5);
        else if (base == "sigma" && name.compare(0, 2, "σ") == 0)
            rest = name.substr(2);
        else
            continue;
        TSeriesParamName parsed;
        parsed.param = static_cast<TSeriesParam>(p);
        if (rest.empty())
            return parsed;
        // The suffix must be one or two digits with no leading zero, within 1..kMaxComponents.
        // "E2" gives E of component index 1, while "E0" and "E123" are rejected.
        if (rest.size() > 2 || rest.find_first_not_of("0123456789") != std::string::npos || rest[0] == '0')
            break;
        const std::size_t number = std::stoul(rest);
        if (number < 1 || number > fitting::kMaxComponents)
            break;
        parsed.component = number - 1;
        return parsed;
    }
    throw core::ETscError("パラメータ名 '" + name +
                          "' は E, nu, b, sigma, Nt（成分の番号を付けて E2 など）のどれでもありません");
}

const char* PopulationModeName(TPopulationMode mode)
{
    switch (mode) {
    case TPopulationMode::Dose:
        return "dose";
    case TPopulationMode::Shared:
        return "shared";
    case TPopulationMode::PerCurve:
        return "per_curve";
    }
    // Reached only for a value outside the three modes.
    return "";
}

TGlobalFitResult FitSeries(const TSeries& series, const TGlobalFitOptions& options)
{
    // Each call builds a fresh run, so no state carries over between series.
    TSeriesRun run(series, options);
    return run.Run();
}

}  // namespace series
