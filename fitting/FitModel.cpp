/*
 * Holds the fit's model of kinetic peak components plus an optional background, and checks data
 * and model before a fit. Each parameter has a value, a fixed flag and optional user bounds;
 * anything the user leaves unbounded falls back to defaults derived from the measured data and the
 * start temperature T0. Fix and bound requests go through one selector that resolves a parameter
 * name to a background parameter, one component's parameter, or that parameter in every component
 * carrying it. CheckFit validates the data first, then T0, then each component and the background,
 * and last compares the point count with the free parameter count.
 */
#include "fitting/FitModel.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/Numbers.h"
#include "fitting/FitErrors.h"
#include "kinetics/KineticsErrors.h"

namespace fitting {

namespace {

// Stands for an open side of a range.
constexpr double kInf = std::numeric_limits<double>::infinity();
// The start value of b when a component leaves second order.
constexpr double kGeneralOrderStartB = 1.5;

// Uses absolute values, so curves that run negative still get a usable scale; returns 0 when y is
// empty.
double LargestMagnitude(const TFitData& data)
{
    double largest = 0;
    for (const double y : data.y)
        largest = std::max(largest, std::fabs(y));
    return largest;
}

// Requires a non-empty T, because the result of max_element is dereferenced.
double HighestTemperature(const TFitData& data)
{
    return *std::max_element(data.T.begin(), data.T.end());
}

}  // namespace

// Parameters the component's model does not carry get neutral values here (b 1, Sigma 0, R 1,
// Alpha 0), whatever is stored in their fields; fill and law are always copied.
kinetics::TPeak ComponentPeak(const TComponentParameters& component)
{
    kinetics::TPeak peak;
    peak.Kinetics = KineticsOf(component.model);
    peak.Im = component.Im.value;
    peak.Tm = component.Tm.value;
    peak.E = component.E.value;
    peak.b = component.Has(TParam::b) ? component.b.value : 1;
    peak.Sigma = component.Has(TParam::Sigma) ? component.sigma.value : 0;
    peak.R = component.Has(TParam::R) ? component.R.value : 1;
    peak.Fill = component.fill;
    peak.Alpha = component.Has(TParam::Alpha) ? component.alpha.value : 0;
    peak.Law = component.law;
    return peak;
}

// Second order uses the general-order kinetics; it differs only in having b pinned by
// SetComponentModel. The final return is reached only for values outside the listed enumerators.
kinetics::TKinetics KineticsOf(TComponentModel model)
{
    switch (model) {
    case TComponentModel::FirstOrder:
        return kinetics::TKinetics::FirstOrder;
    case TComponentModel::SecondOrder:
    case TComponentModel::GeneralOrder:
        return kinetics::TKinetics::GeneralOrder;
    case TComponentModel::Gaussian:
        return kinetics::TKinetics::Gaussian;
    case TComponentModel::Otor:
        return kinetics::TKinetics::Otor;
    case TComponentModel::MixedOrder:
        return kinetics::TKinetics::MixedOrder;
    }
    return kinetics::TKinetics::FirstOrder;
}

// Im, Tm and E belong to every model; each other peak parameter belongs only to the models named
// in its case.
bool TComponentParameters::Has(TParam param) const
{
    switch (param) {
    case TParam::Im:
    case TParam::Tm:
    case TParam::E:
        return true;
    case TParam::b:
        return model == TComponentModel::SecondOrder || model == TComponentModel::GeneralOrder;
    case TParam::Sigma:
        return model == TComponentModel::Gaussian;
    case TParam::R:
        return model == TComponentModel::Otor;
    case TParam::Alpha:
        return model == TComponentModel::MixedOrder;
    default:
        return false;
    }
}

bool TComponentParameters::SetByModel(TParam param) const
{
    // Only b under second order has its value decided by the model instead of by the fit.
    return param == TParam::b && model == TComponentModel::SecondOrder;
}

// Entering second order pins b at kSecondOrderB. Leaving it frees b and restarts it at 1.5. Any
// other change keeps b, so GeneralOrder with b = 2.2, switched to FirstOrder and back, still has
// 2.2.
void SetComponentModel(TComponentParameters& component, TComponentModel model)
{
    const bool wasSecond = component.model == TComponentModel::SecondOrder;
    component.model = model;
    if (model == TComponentModel::SecondOrder) {
        component.b.value = kSecondOrderB;
        component.b.fixed = true;
    } else if (wasSecond) {
        component.b.value = kGeneralOrderStartB;
        component.b.fixed = false;
    }
}

TParameter& TComponentParameters::operator[](TParam param)
{
    // Routes through the const overload so there is a single switch; the const_cast only removes
    // the const that was added here.
    return const_cast<TParameter&>(static_cast<const TComponentParameters&>(*this)[param]);
}

// Returns the field even when Has is false for the current model. Background parameters throw
// EFitInput.
const TParameter& TComponentParameters::operator[](TParam param) const
{
    switch (param) {
    case TParam::Im:
        return Im;
    case TParam::Tm:
        return Tm;
    case TParam::E:
        return E;
    case TParam::b:
        return b;
    case TParam::Sigma:
        return sigma;
    case TParam::R:
        return R;
    case TParam::Alpha:
        return alpha;
    default:
        throw EFitInput(std::string("成分のパラメータに ") + ToText(param) + " はありません");
    }
}

// None carries no parameters, Linear carries A and B, and Exponential carries A, B and C; any
// other kind carries A only.
bool TBackgroundParameters::Has(TParam param) const
{
    using kinetics::TBackgroundKind;
    switch (param) {
    case TParam::A:
        return kind != TBackgroundKind::None;
    case TParam::B:
        return kind == TBackgroundKind::Linear || kind == TBackgroundKind::Exponential;
    case TParam::C:
        return kind == TBackgroundKind::Exponential;
    default:
        return false;
    }
}

TParameter& TBackgroundParameters::operator[](TParam param)
{
    return const_cast<TParameter&>(static_cast<const TBackgroundParameters&>(*this)[param]);
}

const TParameter& TBackgroundParameters::operator[](TParam param) const
{
    switch (param) {
    case TParam::A:
        return A;
    case TParam::B:
        return B;
    case TParam::C:
        return C;
    default:
        throw EFitInput(std::string("バックグラウンドのパラメータに ") + ToText(param) + " はありません");
    }
}

double LowestTemperature(const TFitData& data)
{
    // Empty data throws here instead of dereferencing an end iterator.
    if (data.T.empty())
        throw EFitInput("測定点がありません");
    return *std::min_element(data.T.begin(), data.T.end());
}

// Tm's lower end is the later of T0 and the first measured temperature: T0 = 300 and T from 320 to
// 500 give [320, 500]. C scales with the highest temperature: Tmax 600 gives [1, 60000].
TBounds DefaultBounds(TParam param, const TFitData& data, double T0)
{
    switch (param) {
    case TParam::Im:
        return {0, 10 * LargestMagnitude(data)};
    case TParam::Tm:
        return {std::max(T0, LowestTemperature(data)), HighestTemperature(data)};
    case TParam::E:
        return {0.1, 5};
    case TParam::b:
        return {1, 3};
    case TParam::Sigma:
        return {0, 0.5};
    case TParam::R:
        // From all but first order to all but the limit the kinetics allow.
        return {1e-4, 1e4};
    case TParam::Alpha:
        return {0, 0.999};
    case TParam::A:
    case TParam::B:
        return {-kInf, kInf};
    case TParam::C: {
        const double Tmax = HighestTemperature(data);
        return {Tmax / 600, 100 * Tmax};
    }
    }
    // Reached only for values outside the listed enumerators.
    return {-kInf, kInf};
}

TBounds BoundsOf(const TParameter& parameter, TParam param, const TFitData& data, double T0)
{
    const TBounds defaults = DefaultBounds(param, data, T0);
    // User bounds override the defaults one side at a time, so setting only the upper bound keeps
    // the default lower bound.
    return {parameter.lower.value_or(defaults.lower), parameter.upper.value_or(defaults.upper)};
}

void HoldInsideBounds(TParameter& parameter, TParam param, const TFitData& data, double T0)
{
    // Fixed parameters keep their value even outside the range.
    if (parameter.fixed)
        return;
    const TBounds bounds = BoundsOf(parameter, param, data, T0);
    // Clamps only when the range is strictly ordered; an empty or inverted range leaves the value
    // alone for CheckParameter to report.
    if (bounds.lower < bounds.upper)
        parameter.value = std::clamp(parameter.value, bounds.lower, bounds.upper);
}

namespace {

// The parameters a name selects; throws when it selects none.
std::vector<TParameter*> Selected(TFitModel& model, const TParameterName& name)
{
    std::vector<TParameter*> selected;
    const std::string label = ParameterLabel(name.param, name.component);
    // For background parameters any component index in the name is ignored.
    if (IsBackgroundParam(name.param)) {
        if (!model.background.Has(name.param))
            throw EFitInput("バックグラウンドにパラメータ " + label + " はありません");
        selected.push_back(&model.background[name.param]);
        return selected;
    }
    if (name.component) {
        // The index is zero-based, but the error message shows it one-based.
        if (*name.component >= model.components.size()) {
            throw EFitInput("パラメータ " + label + " の成分はありません（成分は " +
                            std::to_string(model.components.size()) + " 個です）");
        }
        TComponentParameters& component = model.components[*name.component];
        if (!component.Has(name.param))
            throw EFitInput("成分 " + std::to_string(*name.component + 1) + "（" + ToText(component.model) +
                            "）にパラメータ " + ToText(name.param) + " はありません");
        selected.push_back(&component[name.param]);
        return selected;
    }
    // With no component given, every component that carries the parameter is selected. The
    // pointers stay valid only until model.components is resized.
    for (TComponentParameters& component : model.components) {
        if (component.Has(name.param))
            selected.push_back(&component[name.param]);
    }
    if (selected.empty())
        throw EFitInput(std::string("パラメータ ") + label + " をもつ成分はありません");
    return selected;
}

}  // namespace

void FixParameter(TFitModel& model, const TParameterName& name, std::optional<double> value)
{
    const std::string label = ParameterLabel(name.param, name.component);
    // The value is checked before anything is selected, and Selected throws before any change, so
    // a rejected request leaves the model unchanged.
    if (value && !std::isfinite(*value))
        throw EFitInput("パラメータ " + label + " の値は有限の数にしてください");
    for (TParameter* parameter : Selected(model, name)) {
        parameter->fixed = true;
        // With no value, the parameter is fixed at its current value.
        if (value)
            parameter->value = *value;
    }
}

void BoundParameter(TFitModel& model, const TParameterName& name, std::optional<double> lower,
                    std::optional<double> upper)
{
    const std::string label = ParameterLabel(name.param, name.component);
    // Infinite ends are allowed and mean unbounded on that side; only NaN is rejected.
    if ((lower && std::isnan(*lower)) || (upper && std::isnan(*upper)))
        throw EFitInput("パラメータ " + label + " の範囲が数ではありません");
    // The order can only be checked when both ends come in one call. Setting one side keeps the
    // stored other side, so an empty range can still result and is caught later by CheckParameter.
    if (lower && upper && !(*lower < *upper))
        throw EFitInput("パラメータ " + label + " の範囲の下限 " + core::SignificantText(*lower) + " が上限 " +
                        core::SignificantText(*upper) + " 以上です");
    for (TParameter* parameter : Selected(model, name)) {
        if (lower)
            parameter->lower = *lower;
        if (upper)
            parameter->upper = *upper;
    }
}

// Counts each parameter the model carries that is not fixed. Second-order b is always fixed by
// SetComponentModel, so it does not count.
std::size_t FreeParameterCount(const TFitModel& model)
{
    std::size_t count = 0;
    for (const TComponentParameters& component : model.components) {
        for (const TParam param : kComponentParams) {
            if (component.Has(param) && !component[param].fixed)
                ++count;
        }
    }
    for (const TParam param : kBackgroundParams) {
        if (model.background.Has(param) && !model.background[param].fixed)
            ++count;
    }
    return count;
}

namespace {

std::string At(std::size_t point)
{
    // Labels a point one-based for error messages.
    return "測定点 " + std::to_string(point + 1) + ": ";
}

void CheckData(const TFitData& data, TWeighting weighting)
{
    // Sizes are checked before the loop so that indexing T, y and sigma by i stays in range.
    if (data.T.size() != data.y.size())
        throw EFitInput("温度と値の点の数が違います");
    if (data.T.empty())
        throw EFitInput("測定点がありません");
    if (!data.sigma.empty() && data.sigma.size() != data.T.size())
        throw EFitInput("σ の点の数が測定点の数と違います");
    if (weighting == TWeighting::Column && data.sigma.empty())
        throw EFitInput("σ の列による重みには σ の列が必要です");
    bool allZero = true;
    for (std::size_t i = 0; i < data.size(); ++i) {
        // !(T > 0) also rejects NaN, which fails every comparison.
        if (!std::isfinite(data.T[i]) || !(data.T[i] > 0))
            throw EFitInput(At(i) + "温度 " + core::SignificantText(data.T[i]) + " K は正の有限の数ではありません");
        if (!std::isfinite(data.y[i]))
            throw EFitInput(At(i) + "値 " + core::SignificantText(data.y[i]) + " は有限の数ではありません");
        if (!data.sigma.empty() && !(data.sigma[i] > 0 && std::isfinite(data.sigma[i])))
            throw EFitInput(At(i) + "σ " + core::SignificantText(data.sigma[i]) + " は正の有限の数ではありません");
        // A curve that is zero everywhere has no peak to fit and is rejected once the loop ends.
        allZero = allZero && data.y[i] == 0;
    }
    if (allZero)
        throw EFitInput("曲線の値がすべて 0 です: 当てはめるピークがありません");
}

void CheckParameter(const TParameter& parameter, TParam param, const std::string& owner, const TFitData& data,
                    double T0)
{
    const std::string name = owner + " の " + ToText(param);
    // Fixed values must only be finite. The range check below applies only to free parameters.
    if (!std::isfinite(parameter.value))
        throw EFitInput(name + " の値が有限の数ではありません");
    const TBounds bounds = BoundsOf(parameter, param, data, T0);
    if (std::isnan(bounds.lower) || std::isnan(bounds.upper) || !(bounds.lower < bounds.upper))
        throw EFitInput(name + " の範囲 " + core::RangeText(bounds.lower, bounds.upper) + " が空です");
    // The default Tm range already starts at T0 or later, so this fires only for a user lower
    // bound below T0.
    if (param == TParam::Tm && bounds.lower < T0)
        throw EFitInput(name + " の範囲の下限 " + core::SignificantText(bounds.lower) + " K が昇温開始温度 " +
                        core::SignificantText(T0) + " K より下です");
    if (!parameter.fixed && !(parameter.value >= bounds.lower && parameter.value <= bounds.upper))
        throw EFitInput(name + " の開始値 " + core::SignificantText(parameter.value) + " が範囲 " +
                        core::RangeText(bounds.lower, bounds.upper) + " の外です");
}

}  // namespace

void CheckFit(const TFitData& data, const TFitModel& model, TWeighting weighting, double T0)
{
    // Data comes first because the default bounds used later read T and y.
    CheckData(data, weighting);
    if (!(T0 > 0 && std::isfinite(T0)))
        throw EFitInput("昇温開始温度 T0 は正の有限の数にしてください");
    // T0 may not exceed the first measured temperature, which also keeps the default Tm range at
    // or above T0.
    if (T0 > LowestTemperature(data))
        throw EFitInput("昇温開始温度 T0 = " + core::SignificantText(T0) + " K が最初の測定点より上です");
    if (model.components.empty())
        throw EFitInput("成分がありません: 1 個以上のピークが必要です");
    if (model.components.size() > kMaxComponents)
        throw EFitInput("成分は " + std::to_string(kMaxComponents) + " 個までです（" +
                        std::to_string(model.components.size()) + " 個あります）");
    for (std::size_t c = 0; c < model.components.size(); ++c) {
        const TComponentParameters& component = model.components[c];
        const std::string owner = "成分 " + std::to_string(c + 1);
        for (const TParam param : kComponentParams) {
            if (component.Has(param))
                CheckParameter(component[param], param, owner, data, T0);
        }
        // A second-order component must still have b fixed at kSecondOrderB; a later edit to b
        // that breaks this is reported here.
        if (component.model == TComponentModel::SecondOrder &&
            !(component.b.fixed && component.b.value == kSecondOrderB))
            throw EFitInput(owner + " は二次（b = " + core::SignificantText(kSecondOrderB) + " に固定）です");
        if (component.Tm.value < T0)
            throw EFitInput(owner + " の Tm = " + core::SignificantText(component.Tm.value) + " K が昇温開始温度 " +
                            core::SignificantText(T0) + " K より下です");
        // T0 must lie strictly above the component law's TInfK.
        if (!(T0 > component.law.TInfK))
            throw EFitInput(owner + ": 昇温開始温度 T0 = " + core::SignificantText(T0) + " K は VFT の温度 T∞ = " +
                            core::SignificantText(component.law.TInfK) + " K より高くしてください");
        try {
            // Kinetics errors are rethrown as fit input errors prefixed with the one-based
            // component label.
            kinetics::CheckPeak(ComponentPeak(component));
        } catch (const kinetics::EKineticsInput& error) {
            throw EFitInput(owner + ": " + error.what());
        }
    }
    for (const TParam param : kBackgroundParams) {
        if (model.background.Has(param))
            CheckParameter(model.background[param], param, "バックグラウンド", data, T0);
    }
    const std::size_t free = FreeParameterCount(model);
    // Example: two Gaussian components (Im, Tm, E, Sigma each) plus a linear background give 10
    // free parameters, so 9 points are rejected.
    if (data.size() < free) {
        throw EFitInput("測定点（" + std::to_string(data.size()) + " 点）が自由なパラメータ（" + std::to_string(free) +
                        " 個）より少ないので当てはめられません");
    }
}

}  // namespace fitting
