/*
 * Turns measured or computed curves into TAnalysisCurve records and edits the start-value fit
 * model attached to them. LoadCurveFile and CurveFromFirstWindow build curves.
 * AutomaticStartModel, AddStartPeak, MoveStartPeak, RemoveStartPeak and SetBackgroundKind change a
 * TFitModel, working from the curve's Data() and its lowest temperature T0 so that estimates stay
 * inside the parameter bounds. OutcomeOf and OutcomeFromJson both produce a TFitOutcome: the first
 * from a finished fit, the second by re-evaluating a saved JSON result on the curve's
 * temperatures. Input that cannot be used raises EFitInput with a message for the user.
 */
#include "ui/analysis/AnalysisData.h"

#include <algorithm>
#include <iterator>

#include "core/Units.h"
#include "fileio/MeasuredCurve.h"
#include "fitting/FitErrors.h"
#include "fitting/FitJson.h"
#include "fitting/StartValues.h"

namespace ui {

using namespace fitting;

namespace {

// Splits only on '/': "data/run1.csv" gives "run1.csv", and a path with no '/' is returned whole,
// backslashes included.
std::string FileNameOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Reads one numeric field of a fit-result object. A missing key or a non-numeric value such as a
// string or null throws EFitInput naming the key, instead of letting the JSON library raise its
// own type error.
double NumberAt(const nlohmann::ordered_json& object, const char* key)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number())
        throw EFitInput(std::string("フィット結果に数値 ") + key + " がありません");
    return found->get<double>();
}

}  // namespace

// The lowest temperature of the curve's data; the functions below use it as the reference
// temperature for bounds checks and model evaluation.
double TAnalysisCurve::T0() const
{
    return LowestTemperature(Data());
}

TAnalysisCurve LoadCurveFile(const std::string& path)
{
    const fileio::TMeasuredCurve measured = fileio::ReadMeasuredCurve(path);
    TAnalysisCurve curve;
    curve.name = FileNameOf(path);
    curve.path = path;
    curve.T = measured.T;
    curve.I = measured.I;
    curve.sigma = measured.sigma;
    // A missing heating rate, or one of zero or below, leaves betaKPerMin at its default so that
    // the curve list can show and set it later.
    if (measured.heatingRate && measured.heatingRate->betaKPerS > 0)
        curve.betaKPerMin = measured.heatingRate->BetaKPerMin();
    curve.warnings = measured.warnings;
    return curve;
}

// Builds a curve from arrays computed elsewhere rather than read from a file: path and sigma stay
// empty, the rate is converted from K/s to K/min, and the input texts are kept in legacy.
TAnalysisCurve CurveFromFirstWindow(const std::vector<double>& T, const std::vector<double>& I, double betaKPerS,
                                    double area, const model::TTscInputTexts& inputs)
{
    TAnalysisCurve curve;
    curve.name = "演算した曲線";
    curve.T = T;
    curve.I = I;
    curve.betaKPerMin = core::KPerMinFromKPerS(betaKPerS);
    curve.area = area;
    curve.legacy = inputs;
    return curve;
}

// Every detected peak gets the same kinetics model, and the background kind is taken from the
// curve's current setup. Estimates are then pulled inside their bounds relative to T0 so the fit
// does not start out of range.
TFitModel AutomaticStartModel(const TAnalysisCurve& curve, TComponentModel kinetics)
{
    const TFitData data = curve.Data();
    const std::vector<TStartPeak> peaks = FindStartPeaks(data);
    TFitModel model = MakeFitModel(data, peaks, {kinetics}, curve.setup.background.kind);
    HoldEstimatesInsideBounds(model, peaks, data, curve.T0());
    return model;
}

// The component limit is checked before any work, so a full model is left unchanged. A throwaway
// one-component model at T, without a background, only supplies the new parameters. Components
// stay ordered by Tm: with Tm 300, 350 and 400 K and T = 360, the find stops at 400, so the new
// peak goes in at index 2 and 2 is returned. Because the test is strict, an equal Tm places the
// new peak after the existing one.
std::size_t AddStartPeak(TFitModel& model, const TAnalysisCurve& curve, double T, TComponentModel kinetics)
{
    if (model.components.size() >= kMaxComponents)
        throw EFitInput("成分は " + std::to_string(kMaxComponents) + " 個までです");
    const TFitData data = curve.Data();
    const std::vector<TStartPeak> peaks = StartPeaksAt(data, {T});
    TComponentParameters parameters =
        MakeFitModel(data, peaks, {kinetics}, kinetics::TBackgroundKind::None).components.at(0);
    for (const TParam param : {TParam::Im, TParam::E, TParam::b, TParam::Sigma})
        HoldInsideBounds(parameters[param], param, data, curve.T0());
    const auto place = std::find_if(model.components.begin(), model.components.end(),
                                    [&](const TComponentParameters& c) { return c.Tm.value > T; });
    const auto index = std::size_t(std::distance(model.components.begin(), place));
    model.components.insert(place, parameters);
    return index;
}

void MoveStartPeak(TFitModel& model, const TAnalysisCurve& curve, std::size_t index, double T)
{
    TComponentParameters& parameters = model.components.at(index);
    const TFitData data = curve.Data();
    // Clamps the target into the measured temperature range; with data from 250 to 450 K, a drag
    // to 500 K becomes 450 K.
    const auto [low, high] = std::minmax_element(curve.T.begin(), curve.T.end());
    T = std::clamp(T, *low, *high);
    // Only Tm and Im are replaced, with Im taken from the curve at the new temperature. E, b and
    // Sigma keep their earlier values.
    const TStartPeak peak = StartPeaksAt(data, {T}).at(0);
    parameters.Tm.value = T;
    parameters.Im.value = peak.Im;
    HoldInsideBounds(parameters.Im, TParam::Im, data, curve.T0());
    HoldInsideBounds(parameters.Tm, TParam::Tm, data, curve.T0());
}

void RemoveStartPeak(TFitModel& model, std::size_t index)
{
    // An index past the end is ignored, so the model is left unchanged.
    if (index < model.components.size())
        model.components.erase(model.components.begin() + std::ptrdiff_t(index));
}

void SetBackgroundKind(TFitModel& model, const TAnalysisCurve& curve, kinetics::TBackgroundKind kind)
{
    // The background's start values as the fit command makes them.
    TStartPeak any;
    // A zero-intensity first-order peak at T0 gives MakeFitModel something to build around. Only
    // its background is kept, and the existing components are not touched.
    any.Tm = curve.T0();
    any.Im = 0;
    any.E = 1;
    model.background = MakeFitModel(curve.Data(), {any}, {TComponentModel::FirstOrder}, kind).background;
}

TFitOptions FitOptionsFor(const TAnalysisCurve& curve, std::size_t starts)
{
    TFitOptions options;
    options.weighting = curve.weighting;
    options.betaKPerMin = curve.betaKPerMin;
    options.area = curve.area;
    options.starts = starts;
    return options;
}

// Component curves are copied in the same order as result.components, which is also the order of
// the fitted model's components.
TFitOutcome OutcomeOf(const TFitResult& result)
{
    TFitOutcome outcome;
    outcome.json = FitResultJson(result);
    outcome.fitted = result.model;
    outcome.fitted_curve = result.fitted;
    outcome.residuals = result.residuals;
    outcome.background = result.background.curve;
    for (const TComponentResult& component : result.components)
        outcome.components.push_back(component.curve);
    return outcome;
}

TFitOutcome OutcomeFromJson(const nlohmann::ordered_json& json, const TAnalysisCurve& curve)
{
    // The input must be an object whose "components" is an array; anything else is rejected before
    // any parsing.
    if (!json.is_object() || !json.contains("components") || !json["components"].is_array())
        throw EFitInput("フィット結果に成分がありません");
    TFitOutcome outcome;
    outcome.json = json;
    TFitModel& model = outcome.fitted;
    for (const auto& item : json["components"]) {
        TComponentParameters parameters;
        // The model text selects which parameters the component has. Only those it has and that
        // the model does not fix itself are read from JSON, under their text names.
        const std::optional<TComponentModel> kind = FromText<TComponentModel>(item.value("model", ""));
        if (!kind)
            throw EFitInput("フィット結果の" + UnknownTextMessage<TComponentModel>(item.value("model", "")));
        SetComponentModel(parameters, *kind);
        for (const TParam param : kComponentParams)
            if (parameters.Has(param) && !parameters.SetByModel(param))
                parameters[param].value = NumberAt(item, ToText(param));
        model.components.push_back(parameters);
    }
    // An empty component list, or more than kMaxComponents entries, is rejected after parsing.
    if (model.components.empty() || model.components.size() > kMaxComponents)
        throw EFitInput("フィット結果の成分の数が正しくありません");
    if (json.contains("background") && json["background"].is_object()) {
        const auto& background = json["background"];
        // A background object without "model" is read as the None kind.
        const std::string name = background.value("model", ToText(kinetics::TBackgroundKind::None));
        const std::optional<kinetics::TBackgroundKind> kind = FromText<kinetics::TBackgroundKind>(name);
        if (!kind)
            throw EFitInput("フィット結果の" + UnknownTextMessage<kinetics::TBackgroundKind>(name));
        model.background.kind = *kind;
        for (const TParam param : kBackgroundParams)
            if (model.background.Has(param))
                model.background[param].value = NumberAt(background, ToText(param));
    }
    // The JSON's own T0 is preferred, so curves evaluate as they did in the fit. Without it, the
    // curve's lowest temperature is used.
    const double T0 = json.contains("T0") && json["T0"].is_number() ? json["T0"].get<double>() : curve.T0();
    const TModelCurves curves = EvaluateModel(model, curve.T, T0);
    outcome.fitted_curve = curves.total;
    outcome.components = curves.components;
    outcome.background = curves.background;
    // Residuals are sized to the measured intensities. Only indices present in both the data and
    // the model total are filled; any others stay zero.
    outcome.residuals.resize(curve.I.size());
    for (std::size_t i = 0; i < curve.I.size() && i < curves.total.size(); ++i)
        outcome.residuals[i] = curve.I[i] - curves.total[i];
    return outcome;
}

std::string ComponentsCsv(const TAnalysisCurve& curve, const TFitOutcome& outcome)
{
    return fitting::ComponentsCsv(curve.T, curve.I, outcome.fitted_curve, outcome.components, outcome.background);
}

}  // namespace ui
