#include "fitting/Types.h"

#include <algorithm>

namespace fitting {

bool IsBackgroundParam(TParam param)
{
    return std::find(std::begin(kBackgroundParams), std::end(kBackgroundParams), param) != std::end(kBackgroundParams);
}

TParameterName ParseParameterName(const std::string& name)
{
    // Each parameter's own name, then what else a user may type for it.
    std::vector<TNamedValue<TParam>> names(std::begin(TVocabulary<TParam>::kTexts),
                                           std::end(TVocabulary<TParam>::kTexts));
    names.push_back({TParam::Sigma, "Sigma"});
    names.push_back({TParam::Sigma, "σ"});
    names.push_back({TParam::Alpha, "α"});
    // The longest name that starts the text, so that a name is never taken
    // for a shorter one ("E" is not the start of "Im"); the rest is the
    // component number.
    std::stable_sort(names.begin(), names.end(), [](const TNamedValue<TParam>& a, const TNamedValue<TParam>& b) {
        return std::string_view(a.text).size() > std::string_view(b.text).size();
    });
    for (const TNamedValue<TParam>& candidate : names) {
        const std::string_view text = candidate.text;
        if (name.compare(0, text.size(), text) != 0)
            continue;
        const std::string rest = name.substr(text.size());
        TParameterName parsed;
        parsed.param = candidate.value;
        if (rest.empty())
            return parsed;
        if (IsBackgroundParam(candidate.value))
            break;
        if (rest.size() > 3 || !std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; }))
            break;
        const unsigned long number = std::stoul(rest);
        if (number < 1 || number > kMaxComponents)
            throw EFitInput("パラメータ " + name + " の成分の番号は 1 から " + std::to_string(kMaxComponents) +
                            " までです");
        parsed.component = std::size_t(number - 1);
        return parsed;
    }
    throw EFitInput("パラメータ '" + name +
                    "' はありません（Im, Tm, E, b, sigma, R, alpha に成分の番号を付けるか、A, B, C）");
}

std::string ParameterLabel(TParam param, std::optional<std::size_t> component)
{
    std::string label = ToText(param);
    if (component)
        label += std::to_string(*component + 1);
    return label;
}

}  // namespace fitting
