/*
 * Renders fit data as CSV text: one row per temperature point, with columns for the measured
 * value, the fitted value, each component curve, the background and the residual. The result
 * overload collects the component curves and delegates to the vector overload.
 */
#include "fitting/FitCsv.h"

#include "core/Numbers.h"

namespace fitting {

std::string ComponentsCsv(const std::vector<double>& T, const std::vector<double>& measured,
                          const std::vector<double>& fitted, const std::vector<std::vector<double>>& components,
                          const std::vector<double>& background)
{
    std::string out = "T,measured,fitted";
    for (std::size_t c = 0; c < components.size(); ++c)
        out += ",component_" + std::to_string(c + 1);
    out += ",background,residual\n";
    // Rows follow the length of T. Because at() is used, a shorter measured, fitted, component or
    // non-empty background vector throws std::out_of_range.
    for (std::size_t i = 0; i < T.size(); ++i) {
        out += core::ShortestText(T[i]) + "," + core::ShortestText(measured.at(i)) + "," +
            core::ShortestText(fitted.at(i));
        for (const std::vector<double>& component : components)
            out += "," + core::ShortestText(component.at(i));
        // An empty background writes 0 in every row, so each row keeps the header's column count.
        out += "," + core::ShortestText(background.empty() ? 0.0 : background.at(i));
        // Residual is measured minus fitted, so 5.2 and 5.0 give 0.2.
        out += "," + core::ShortestText(measured[i] - fitted[i]) + "\n";
    }
    return out;
}

std::string ComponentsCsv(const TFitResult& result)
{
    std::vector<std::vector<double>> components;
    components.reserve(result.components.size());
    for (const TComponentResult& component : result.components)
        components.push_back(component.curve);
    return ComponentsCsv(result.T, result.y, result.fitted, components, result.background.curve);
}

}  // namespace fitting
