/*
 * Turns the fit's option texts into typed settings: model lists, background and weighting choices,
 * and lists of fixed and bounded parameters. Each failure becomes an EUsage that names the option.
 * Split cuts every comma list. NameOf and ParseOption turn the fitting library's errors and
 * unknown names into usage errors. ApplySettings then puts the parsed bounds and fixes onto a
 * fitting model.
 */
#include "FitArguments.h"

#include <stdexcept>
#include <string>

#include "cli/common/Command.h"
#include "fitting/FitErrors.h"

namespace cli {

namespace {

// Keeps empty items: "a,,b" gives {"a", "", "b"}, and an empty text gives one empty item.
std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = std::min(text.find(separator, start), text.size());
        parts.push_back(text.substr(start, end - start));
        if (end == text.size())
            return parts;
        start = end + 1;
    }
}

fitting::TParameterName NameOf(const std::string& text, const std::string& option)
{
    try {
        return fitting::ParseParameterName(text);
    } catch (const fitting::EFitInput& error) {
        // Rethrown as EUsage, with the option name put before the library's message.
        throw EUsage(option + ": " + error.what());
    }
}

}  // namespace

unsigned long long ReadCount(const std::string& text, const std::string& option, unsigned long long lowest,
                             unsigned long long highest)
{
    const std::string range = std::to_string(lowest) + " to " + std::to_string(highest);
    if (text.empty() || text.size() > 20 || text.find_first_not_of("0123456789") != std::string::npos)
        throw EUsage(option + " needs a whole number from " + range + ", not '" + text + "'");
    // 20 digits may still lie beyond 64 bits.
    unsigned long long value = 0;
    try {
        value = std::stoull(text);
    } catch (const std::out_of_range&) {
        throw EUsage(option + " needs a whole number from " + range + ", not " + text);
    }
    if (value < lowest || value > highest)
        throw EUsage(option + " needs a whole number from " + range + ", not " + text);
    return value;
}

std::vector<fitting::TComponentModel> ParseModels(const std::string& text)
{
    std::vector<fitting::TComponentModel> models;
    for (const std::string& name : Split(text, ',')) {
        // Each comma item is one component's model, so "first,second" gives two components in that
        // order.
        const std::optional<fitting::TComponentModel> model = fitting::FromText<fitting::TComponentModel>(name);
        if (!model)
            throw EUsage("--model takes " + fitting::TextChoices<fitting::TComponentModel>(", ", " or ") +
                         " (or a comma list of them), not '" + name + "'");
        models.push_back(*model);
    }
    return models;
}

namespace {

template <typename E>
E ParseOption(const std::string& text, const char* option)
{
    const std::optional<E> value = fitting::FromText<E>(text);
    if (!value)
        throw EUsage(std::string(option) + " takes " + fitting::TextChoices<E>(", ", " or ") + ", not '" + text + "'");
    return *value;
}

}  // namespace

kinetics::TBackgroundKind ParseBackground(const std::string& text)
{
    return ParseOption<kinetics::TBackgroundKind>(text, "--background");
}

fitting::TWeighting ParseWeights(const std::string& text)
{
    return ParseOption<fitting::TWeighting>(text, "--weights");
}

std::vector<TFixSetting> ParseFixes(const std::string& text)
{
    std::vector<TFixSetting> fixes;
    // Returns early so that an absent option yields no fixes, rather than one empty name passed to
    // NameOf.
    if (text.empty())
        return fixes;
    for (const std::string& item : Split(text, ',')) {
        const std::size_t equals = item.find('=');
        TFixSetting fix;
        // Without "=", as in "Tm3", substr(0, npos) takes the whole item as the name and value
        // stays empty. "E2=1.48" gives E2 fixed at 1.48.
        fix.name = NameOf(item.substr(0, equals), "--fix");
        if (equals != std::string::npos)
            fix.value = ReadNumber(item.substr(equals + 1));
        fixes.push_back(fix);
    }
    return fixes;
}

std::vector<TBoundSetting> ParseBounds(const std::string& text)
{
    std::vector<TBoundSetting> bounds;
    if (text.empty())
        return bounds;
    for (const std::string& item : Split(text, ',')) {
        const std::size_t equals = item.find('=');
        // The colon is looked for only after "=", so an item with no "=" also fails. For
        // "E=0.5:3", equals is 1 and colon is 5, giving lower "0.5" and upper "3". "Tm2=400:"
        // leaves upper empty, so that side stays unset.
        const std::size_t colon = equals == std::string::npos ? std::string::npos : item.find(':', equals);
        if (colon == std::string::npos)
            throw EUsage("--bounds takes NAME=LOWER:UPPER items (either side may be empty), not '" + item + "'");
        TBoundSetting bound;
        bound.name = NameOf(item.substr(0, equals), "--bounds");
        const std::string lower = item.substr(equals + 1, colon - equals - 1);
        const std::string upper = item.substr(colon + 1);
        if (!lower.empty())
            bound.lower = ReadNumber(lower);
        if (!upper.empty())
            bound.upper = ReadNumber(upper);
        bounds.push_back(bound);
    }
    return bounds;
}

void ApplySettings(fitting::TFitModel& model, const std::vector<TFixSetting>& fixes,
                   const std::vector<TBoundSetting>& bounds)
{
    for (const TBoundSetting& bound : bounds)
        fitting::BoundParameter(model, bound.name, bound.lower, bound.upper);
    for (const TFixSetting& fix : fixes)
        fitting::FixParameter(model, fix.name, fix.value);
}

}  // namespace cli
