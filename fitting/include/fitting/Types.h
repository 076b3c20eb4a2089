// The fit's vocabulary: every kind the fit names in its files, commands and
// windows, each with the one text it is written and read as, and the names of
// the parameters. One table per kind (TVocabulary below); ToText and
// FromText read it, so a new kind is one row. The texts are stored in users'
// files (fit results, sessions): a row's text never changes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fitting/FitErrors.h"
#include "kinetics/Background.h"

namespace fitting {

constexpr std::size_t kMaxComponents = 20;

// The kinetics of one glow peak of the fit, in the peak form of
// kinetics/PeakCurve.h. Second order is general order with b fixed at
// kSecondOrderB: b is its definition, not a parameter the user sets.
// OTOR (R the retrapping ratio) and mixed order (α) as in kinetics/Trap.h.
enum class TComponentModel { FirstOrder, SecondOrder, GeneralOrder, Gaussian, Otor, MixedOrder };
constexpr double kSecondOrderB = 2;

// How the residuals are weighted (see FitModel.h).
enum class TWeighting { None, Poisson, Column };

// How the fit ended.
enum class TFitEnd {
    Converged,     // the refinement met its tolerances
    NotConverged,  // it ran out of iterations or failed to improve
    TimeLimit,     // maxSeconds ran out
    Cancelled,     // the cancel flag was set
    NotFitted,     // every parameter fixed: the model is only evaluated
    StuckAtStart,  // no step was taken from a start that explains nothing of the data (R² ≤ 0)
};

// Whether the standard errors could be computed.
enum class TErrorsStatus {
    Computed,
    RankDeficient,       // the free parameters are not determined by the data
    NoDegreesOfFreedom,  // as many points as free parameters: no scatter to scale by
    NotComputed,         // no free parameter, no time left, or the model failed at the result
};

// A parameter of a component (Im, Tm, E, b, σ, R, α) or of the background
// (A, B, C).
enum class TParam { Im, Tm, E, b, Sigma, A, B, C, R, Alpha };

// A component's parameters and the background's, in the order the files and
// the table show them.
constexpr TParam kComponentParams[] = {TParam::Im,    TParam::Tm, TParam::E,    TParam::b,
                                       TParam::Sigma, TParam::R,  TParam::Alpha};
constexpr TParam kBackgroundParams[] = {TParam::A, TParam::B, TParam::C};
bool IsBackgroundParam(TParam param);

template <typename E>
struct TNamedValue {
    E value;
    const char* text;
};

// One table per kind: kTexts (every value once, in the enum's order, which
// the windows' lists follow) and kWhat, how the user's messages call a text
// of the kind.
template <typename E>
struct TVocabulary;

template <>
struct TVocabulary<TComponentModel> {
    static constexpr const char* kWhat = "成分のモデル";
    static constexpr TNamedValue<TComponentModel> kTexts[] = {
        {TComponentModel::FirstOrder, "first"},
        {TComponentModel::SecondOrder, "second"},
        {TComponentModel::GeneralOrder, "general"},
        {TComponentModel::Gaussian, "gaussian"},
        {TComponentModel::Otor, "otor"},
        {TComponentModel::MixedOrder, "mixed"},
    };
};

template <>
struct TVocabulary<kinetics::TBackgroundKind> {
    static constexpr const char* kWhat = "背景";
    static constexpr TNamedValue<kinetics::TBackgroundKind> kTexts[] = {
        {kinetics::TBackgroundKind::None, "none"},
        {kinetics::TBackgroundKind::Constant, "constant"},
        {kinetics::TBackgroundKind::Linear, "linear"},
        {kinetics::TBackgroundKind::Exponential, "exponential"},
    };
};

template <>
struct TVocabulary<TWeighting> {
    static constexpr const char* kWhat = "重み";
    static constexpr TNamedValue<TWeighting> kTexts[] = {
        {TWeighting::None, "none"},
        {TWeighting::Poisson, "poisson"},
        {TWeighting::Column, "column"},
    };
};

template <>
struct TVocabulary<TFitEnd> {
    static constexpr const char* kWhat = "フィットの終わり方";
    static constexpr TNamedValue<TFitEnd> kTexts[] = {
        {TFitEnd::Converged, "converged"},  {TFitEnd::NotConverged, "not_converged"},
        {TFitEnd::TimeLimit, "time_limit"}, {TFitEnd::Cancelled, "cancelled"},
        {TFitEnd::NotFitted, "not_fitted"}, {TFitEnd::StuckAtStart, "stuck_at_start"},
    };
};

template <>
struct TVocabulary<TErrorsStatus> {
    static constexpr const char* kWhat = "誤差の状態";
    static constexpr TNamedValue<TErrorsStatus> kTexts[] = {
        {TErrorsStatus::Computed, "computed"},
        {TErrorsStatus::RankDeficient, "rank_deficient"},
        {TErrorsStatus::NoDegreesOfFreedom, "no_degrees_of_freedom"},
        {TErrorsStatus::NotComputed, "not_computed"},
    };
};

// A parameter's own name, as the result files' keys and the commands'
// options spell it; ParseParameterName also reads "Sigma", "σ" and "α".
template <>
struct TVocabulary<TParam> {
    static constexpr const char* kWhat = "パラメータ";
    static constexpr TNamedValue<TParam> kTexts[] = {
        {TParam::Im, "Im"}, {TParam::Tm, "Tm"}, {TParam::E, "E"}, {TParam::b, "b"}, {TParam::Sigma, "sigma"},
        {TParam::A, "A"},   {TParam::B, "B"},   {TParam::C, "C"}, {TParam::R, "R"}, {TParam::Alpha, "alpha"},
    };
};

// The text of a value ("" for a value outside its table, which a cast can make).
template <typename E>
const char* ToText(E value)
{
    for (const TNamedValue<E>& entry : TVocabulary<E>::kTexts)
        if (entry.value == value)
            return entry.text;
    return "";
}

// The value a text names, exactly (case-sensitive); empty for any other text.
template <typename E>
std::optional<E> FromText(std::string_view text)
{
    for (const TNamedValue<E>& entry : TVocabulary<E>::kTexts)
        if (text == entry.text)
            return entry.value;
    return std::nullopt;
}

// Every text of the kind in table order, joined by `separator` and, before
// the last, by `last`: TextChoices<TWeighting>(", ", " or ") is
// "none, poisson or column", TextChoices<TWeighting>("|") "none|poisson|column".
template <typename E>
std::string TextChoices(const char* separator = ", ", const char* last = nullptr)
{
    std::string choices;
    const std::size_t count = std::size(TVocabulary<E>::kTexts);
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0)
            choices += i + 1 == count && last ? last : separator;
        choices += TVocabulary<E>::kTexts[i].text;
    }
    return choices;
}

// The user's message for a text that names no value of the kind.
template <typename E>
std::string UnknownTextMessage(std::string_view text)
{
    return std::string(TVocabulary<E>::kWhat) + " \"" + std::string(text) + "\" が分かりません（" + TextChoices<E>() +
        " のいずれかです）";
}

// FromText that throws EFitInput with UnknownTextMessage for an unknown text.
template <typename E>
E ParseText(std::string_view text)
{
    const std::optional<E> value = FromText<E>(text);
    if (!value)
        throw EFitInput(UnknownTextMessage<E>(text));
    return *value;
}

// Every value of the kind, in table order (the order of the windows' lists).
template <typename E>
std::vector<E> AllValues()
{
    std::vector<E> values;
    for (const TNamedValue<E>& entry : TVocabulary<E>::kTexts)
        values.push_back(entry.value);
    return values;
}

// A parameter by the name a user types: "E2" is E of the second component,
// "E" of every component, "A" the background's A. Names are case-sensitive
// except "sigma"/"Sigma"/"σ". Component numbers count from 1 to
// kMaxComponents.
struct TParameterName {
    TParam param = TParam::E;
    std::optional<std::size_t> component;  // from 0; empty: every component
                                           // (background parameters: none)
};
// Throws EFitInput for a name that names nothing.
TParameterName ParseParameterName(const std::string& name);
// The name of one parameter as ParseParameterName reads it ("E20", "A").
std::string ParameterLabel(TParam param, std::optional<std::size_t> component);

}  // namespace fitting
