// The fit's vocabulary: every kind's texts as users' files store them (the
// expected tables below are written out by hand, not read from the code),
// unknown texts refused with the user's message, and the parameter names up
// to the last component's.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "fitting/FitErrors.h"
#include "fitting/FitModel.h"
#include "fitting/Types.h"

namespace {

using namespace fitting;
using kinetics::TBackgroundKind;

// Each kind's stored texts, value by value in the enum's order.
template <typename E>
void ExpectVocabulary(const std::vector<std::pair<E, std::string>>& expected)
{
    // AllValues<E>() gives the kind's values in order. The table is checked against it first by
    // length, so an enum value without a row here, or a row without a value, fails before any text
    // is looked at.
    const std::vector<E> values = AllValues<E>();
    ASSERT_EQ(values.size(), expected.size()) << "a value without a text, or a text too many";
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& [value, text] = expected[i];
        SCOPED_TRACE(text);
        // The cast checks that each row sits at its value's own index (the third row must be the
        // value 2). This is what lets values[i] be compared with the table row by row.
        EXPECT_EQ(static_cast<std::size_t>(value), i) << "the table is out of the enum's order";
        EXPECT_EQ(values[i], value);
        // Each text is checked both ways. ToText writes it, FromText reads it as an optional, and
        // ParseText reads it too but throws EFitInput on a miss, as the later test shows.
        EXPECT_EQ(ToText(value), text);
        EXPECT_EQ(FromText<E>(text), value);
        EXPECT_EQ(ParseText<E>(text), value);
    }
}

TEST(Vocabulary, EveryValueHasItsStoredTextBothWays)
{
    ExpectVocabulary<TComponentModel>({{TComponentModel::FirstOrder, "first"},
                                       {TComponentModel::SecondOrder, "second"},
                                       {TComponentModel::GeneralOrder, "general"},
                                       {TComponentModel::Gaussian, "gaussian"},
                                       {TComponentModel::Otor, "otor"},
                                       {TComponentModel::MixedOrder, "mixed"}});
    ExpectVocabulary<TBackgroundKind>({{TBackgroundKind::None, "none"},
                                       {TBackgroundKind::Constant, "constant"},
                                       {TBackgroundKind::Linear, "linear"},
                                       {TBackgroundKind::Exponential, "exponential"}});
    ExpectVocabulary<TWeighting>(
        {{TWeighting::None, "none"}, {TWeighting::Poisson, "poisson"}, {TWeighting::Column, "column"}});
    // The end states use underscores. The starts tests read "stuck_at_start" back through the same
    // ToText.
    ExpectVocabulary<TFitEnd>({{TFitEnd::Converged, "converged"},
                               {TFitEnd::NotConverged, "not_converged"},
                               {TFitEnd::TimeLimit, "time_limit"},
                               {TFitEnd::Cancelled, "cancelled"},
                               {TFitEnd::NotFitted, "not_fitted"},
                               {TFitEnd::StuckAtStart, "stuck_at_start"}});
    ExpectVocabulary<TErrorsStatus>({{TErrorsStatus::Computed, "computed"},
                                     {TErrorsStatus::RankDeficient, "rank_deficient"},
                                     {TErrorsStatus::NoDegreesOfFreedom, "no_degrees_of_freedom"},
                                     {TErrorsStatus::NotComputed, "not_computed"}});
    // The texts of sigma and alpha are lowercase. "Sigma" is not a text of this kind, even though
    // ParseParameterName accepts it.
    ExpectVocabulary<TParam>({{TParam::Im, "Im"},
                              {TParam::Tm, "Tm"},
                              {TParam::E, "E"},
                              {TParam::b, "b"},
                              {TParam::Sigma, "sigma"},
                              {TParam::A, "A"},
                              {TParam::B, "B"},
                              {TParam::C, "C"},
                              {TParam::R, "R"},
                              {TParam::Alpha, "alpha"}});
}

TEST(Vocabulary, AValueOutsideItsTableHasNoText)
{
    // Values outside the table, both past the end and negative, give an empty C string rather than
    // a throw. EXPECT_STREQ treats a null pointer as different from "", so null would fail here.
    EXPECT_STREQ(ToText(static_cast<TComponentModel>(99)), "");
    EXPECT_STREQ(ToText(static_cast<TWeighting>(-1)), "");
}

// Texts are exact: a near miss is no text of the kind, and the message names
// what was typed and every choice.
TEST(Vocabulary, UnknownTextsAreRefusedWithTheUsersMessage)
{
    // The near misses cover case, surrounding blanks, a shorter word, a suffix and a trailing
    // newline. "none" is a text of other kinds but not of component models, so matching is per
    // kind.
    const struct {
        const char* text;
    } nearMisses[] = {{""}, {"First"}, {"first "}, {" first"}, {"gauss"}, {"second2"}, {"general\n"}, {"none"}};
    for (const auto& c : nearMisses) {
        SCOPED_TRACE(c.text);
        EXPECT_FALSE(FromText<TComponentModel>(c.text).has_value());
        // FromText reports each miss as an empty optional, while ParseText turns the same miss
        // into EFitInput.
        EXPECT_THROW(ParseText<TComponentModel>(c.text), EFitInput);
    }
    EXPECT_FALSE(FromText<TWeighting>("first").has_value());
    EXPECT_FALSE(FromText<TBackgroundKind>("poisson").has_value());
    // "Sigma" reads as sigma only through ParseParameterName ("Sigma4" below), not through the
    // kind's own table.
    EXPECT_FALSE(FromText<TParam>("Sigma").has_value()) << "aliases are the parameter names' own reading";

    const struct {
        std::string message;
        std::string expected;
    } messages[] = {
        {UnknownTextMessage<TComponentModel>("third"),
         "成分のモデル \"third\" が分かりません（first, second, general, gaussian, otor, mixed のいずれかです）"},
        {UnknownTextMessage<TBackgroundKind>("quadratic"),
         "背景 \"quadratic\" が分かりません（none, constant, linear, exponential のいずれかです）"},
        {UnknownTextMessage<TWeighting>("sqrt"),
         "重み \"sqrt\" が分かりません（none, poisson, column のいずれかです）"},
    };
    // Each message quotes the typed text and lists the choices in table order, the same order
    // TextChoices gives.
    for (const auto& c : messages)
        EXPECT_EQ(c.message, c.expected);
    // what() must equal UnknownTextMessage for the same text, so the thrown and the built message
    // cannot drift apart. Reaching ADD_FAILURE means nothing was thrown.
    try {
        ParseText<TWeighting>("sqrt");
        ADD_FAILURE() << "no error";
    } catch (const EFitInput& error) {
        EXPECT_EQ(std::string(error.what()), UnknownTextMessage<TWeighting>("sqrt"));
    }
}

TEST(Vocabulary, ChoicesAreListedInTableOrder)
{
    // The default separator is ", ". The two-argument form also sets the last gap, so three
    // choices give "a, b or c". With only "|" given, the last gap uses "|" too.
    EXPECT_EQ(TextChoices<TWeighting>(), "none, poisson, column");
    EXPECT_EQ(TextChoices<TWeighting>(", ", " or "), "none, poisson or column");
    EXPECT_EQ(TextChoices<TComponentModel>("|"), "first|second|general|gaussian|otor|mixed");
}

// --- Parameter names ---------------------------------------------------------

TEST(ParameterNames, ReadWithAndWithoutTheComponentsNumber)
{
    const struct {
        const char* text;
        TParam param;
        std::optional<std::size_t> component;
    } cases[] = {
        {"E", TParam::E, std::nullopt}, {"E1", TParam::E, 0},
        {"E20", TParam::E, 19},         {"Tm20", TParam::Tm, 19},
        {"Im3", TParam::Im, 2},         {"b2", TParam::b, 1},
        {"sigma4", TParam::Sigma, 3},   {"Sigma4", TParam::Sigma, 3},
        {"σ4", TParam::Sigma, 3},       {"sigma", TParam::Sigma, std::nullopt},
        {"A", TParam::A, std::nullopt}, {"C", TParam::C, std::nullopt},
        {"Tm007", TParam::Tm, 6},
    };
    // Names count components from 1 and indices from 0, so "E20" is index 19. A bare name such as
    // "E" or "A" has no component. Leading zeros are read ("Tm007" is index 6), and "Sigma" and
    // "σ" are accepted alongside "sigma".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const TParameterName name = ParseParameterName(c.text);
        EXPECT_EQ(name.param, c.param);
        EXPECT_EQ(name.component, c.component);
    }
}

TEST(ParameterNames, NamesOfNothingAreRefusedWithTheUsersMessage)
{
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"E21", "パラメータ E21 の成分の番号は 1 から 20 までです"},
        {"Tm0", "パラメータ Tm0 の成分の番号は 1 から 20 までです"},
        {"A1", "パラメータ 'A1' はありません（Im, Tm, E, b, sigma, R, alpha に成分の番号を付けるか、A, B, C）"},
        {"X", "パラメータ 'X' はありません（Im, Tm, E, b, sigma, R, alpha に成分の番号を付けるか、A, B, C）"},
        {"", "パラメータ '' はありません（Im, Tm, E, b, sigma, R, alpha に成分の番号を付けるか、A, B, C）"},
        {"e1", "パラメータ 'e1' はありません（Im, Tm, E, b, sigma, R, alpha に成分の番号を付けるか、A, B, C）"},
        {"E1x", "パラメータ 'E1x' はありません（Im, Tm, E, b, sigma, R, alpha に成分の番号を付けるか、A, B, C）"},
        {"E1000", "パラメータ 'E1000' はありません（Im, Tm, E, b, sigma, R, alpha に成分の番号を付けるか、A, B, C）"},
    };
    // Two messages exist. A number outside 1 to 20 gets the unquoted range message ("E21", "Tm0").
    // Anything else unreadable gets the quoted list of what exists: a numbered background
    // parameter, a lowercase letter, trailing text, or a four-digit number such as "E1000".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            ParseParameterName(c.text);
            ADD_FAILURE() << "no error";
        } catch (const EFitInput& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
}

// Every label the program writes reads back as the parameter it names, up to
// the twentieth component.
TEST(ParameterNames, EveryLabelReadsBack)
{
    // Labels count from 1 and always spell "sigma", so a written label reads back without needing
    // the aliases.
    EXPECT_EQ(ParameterLabel(TParam::E, 19), "E20");
    EXPECT_EQ(ParameterLabel(TParam::Tm, 19), "Tm20");
    EXPECT_EQ(ParameterLabel(TParam::Sigma, 0), "sigma1");
    EXPECT_EQ(ParameterLabel(TParam::B, std::nullopt), "B");
    // Every pair of component parameter and index below kMaxComponents must survive label and
    // parse unchanged. Background parameters are labelled without a component.
    for (const TParam param : kComponentParams) {
        for (std::size_t component = 0; component < kMaxComponents; ++component) {
            const std::string label = ParameterLabel(param, component);
            SCOPED_TRACE(label);
            const TParameterName name = ParseParameterName(label);
            EXPECT_EQ(name.param, param);
            EXPECT_EQ(name.component, component);
        }
    }
    for (const TParam param : kBackgroundParams) {
        // IsBackgroundParam must split the two lists exactly: true for every background parameter
        // and false for every component parameter.
        EXPECT_TRUE(IsBackgroundParam(param));
        EXPECT_EQ(ParseParameterName(ParameterLabel(param, std::nullopt)).param, param);
    }
    for (const TParam param : kComponentParams)
        EXPECT_FALSE(IsBackgroundParam(param));
}

// --- Second order ------------------------------------------------------------

TEST(SecondOrder, IsGeneralOrderWithBFixedAtTwo)
{
    // The component starts as general order with its own b of 1.3 and a lower bound, to show what
    // a switch to second order replaces and what it keeps.
    TComponentParameters component;
    component.model = TComponentModel::GeneralOrder;
    component.b.value = 1.3;
    component.b.lower = 1.1;
    component.E.value = 0.9;

    // Second order sets b to 2 and fixes it. KineticsOf still maps it to general-order kinetics
    // underneath.
    SetComponentModel(component, TComponentModel::SecondOrder);
    EXPECT_EQ(component.model, TComponentModel::SecondOrder);
    EXPECT_EQ(component.b.value, 2.0);
    EXPECT_TRUE(component.b.fixed);
    EXPECT_EQ(component.E.value, 0.9) << "the other parameters are kept";
    EXPECT_EQ(kinetics::TKinetics::GeneralOrder, KineticsOf(TComponentModel::SecondOrder));

    const struct {
        TComponentModel model;
        bool bSetByModel;
    } cases[] = {{TComponentModel::FirstOrder, false},
                 {TComponentModel::SecondOrder, true},
                 {TComponentModel::GeneralOrder, false},
                 {TComponentModel::Gaussian, false}};
    // Each default TComponentParameters is switched to a model. Only second order reports b as set
    // by the model, and no model reports Im, Tm, E or sigma as set.
    for (const auto& c : cases) {
        TComponentParameters p;
        SetComponentModel(p, c.model);
        SCOPED_TRACE(ToText(c.model));
        EXPECT_EQ(p.SetByModel(TParam::b), c.bSetByModel);
        for (const TParam param : {TParam::Im, TParam::Tm, TParam::E, TParam::Sigma})
            EXPECT_FALSE(p.SetByModel(param));
    }

    // Back to general order b is a parameter again, at a general order's start.
    SetComponentModel(component, TComponentModel::GeneralOrder);
    EXPECT_FALSE(component.b.fixed);
    // Leaving second order frees b and resets it to 1.5 rather than keeping the 2 that second
    // order imposed.
    EXPECT_EQ(component.b.value, 1.5);
    // A general order's own b is left as it is by a change to a kind without b.
    component.b.value = 1.7;
    // A pass through Gaussian, which has no b, leaves the general order's b of 1.7 untouched. The
    // return therefore finds 1.7, unlike the reset after second order.
    SetComponentModel(component, TComponentModel::Gaussian);
    SetComponentModel(component, TComponentModel::GeneralOrder);
    EXPECT_EQ(component.b.value, 1.7);
}

}  // namespace
