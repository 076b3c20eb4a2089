/*
 * Renders a fit result, and a scan over component counts, as plain text. FitTable writes lines on
 * the file, the model and the fit outcome. It then writes a table with one row per component and
 * one column per quantity that any component has, followed by the background, the meaning of the
 * errors and the notes. ScanTable writes one fixed-width line per scan entry. Both rest on Cell,
 * which formats a fixed value, a value on a bound or a value with its rounded error, and on Width,
 * which counts characters rather than bytes so that columns line up.
 */
#include "FitReport.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "fitting/FitJson.h"

namespace cli {

namespace {

using namespace fitting;

std::string Chars(double value, std::chars_format format, int precision)
{
    char buffer[64];
    // to_chars writes no terminator; result.ptr marks the end of what it wrote.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, format, precision);
    return std::string(buffer, result.ptr);
}

// Seven significant digits, or "-" for what is not a number.
std::string Plain(double value)
{
    if (!std::isfinite(value))
        return "-";
    return Chars(value, std::chars_format::general, 7);
}

// A value to the digits its standard error leaves meaningful (the error to
// two, or the value to two where the error is larger), the error to the same
// last place ("1623.048 ± 0.030", not "± 0.03") so that the two read
// together; in fixed notation where both stay short.
std::string WithError(double value, double error)
{
    if (!(error > 0) || !std::isfinite(error) || !std::isfinite(value))
        return Plain(value);
    const int errorExponent = int(std::floor(std::log10(error)));
    // A zero value has no logarithm, so it takes the error's exponent instead.
    const int valueExponent = value != 0 ? int(std::floor(std::log10(std::fabs(value)))) : errorExponent;
    // Example: value 1623.048 with error 0.030 gives errorExponent -2, valueExponent 3 and digits
    // 7. Fixed notation applies with decimals 7-1-3 = 3, giving "1623.048 ± 0.030". A larger error
    // raises digits to the floor of 2: value 0.5 with error 3 gives digits 1, raised to 2, then
    // decimals 2, giving "0.50 ± 3.00".
    const int digits = std::clamp(valueExponent - errorExponent + 2, 2, 15);
    if (valueExponent >= -4 && std::max(valueExponent, errorExponent) < 7) {
        const int decimals = std::max(0, digits - 1 - valueExponent);
        return Chars(value, std::chars_format::fixed, decimals) + " ± " +
            Chars(error, std::chars_format::fixed, decimals);
    }
    // Scientific notation is used where the value is below 1e-4 or either exponent reaches 7.
    // Value 2.5e12 with error 3e10 gives digits 4, so "2.500e+12 ± 3.0e+10", with the error to two
    // digits.
    return Chars(value, std::chars_format::scientific, digits - 1) + " ± " +
        Chars(error, std::chars_format::scientific, 1);
}

std::string Cell(const std::optional<TEstimate>& estimate)
{
    if (!estimate)
        return "";
    // Checked before the bound, so a fixed value is never starred and never shows an error.
    if (!estimate->free)
        return Plain(estimate->value) + " (fixed)";
    // A value on a bound gets a star instead of its error, as the footer line explains.
    if (estimate->atBound)
        return Plain(estimate->value) + " *";
    return estimate->error ? WithError(estimate->value, *estimate->error) : Plain(estimate->value);
}

// The display width of UTF-8 text: one per character.
std::size_t Width(const std::string& text)
{
    std::size_t width = 0;
    for (const char c : text)
        width += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    return width;
}

std::string Padded(const std::string& text, std::size_t width)
{
    // Never truncates: a text already as wide as width comes back unchanged.
    return text + std::string(width > Width(text) ? width - Width(text) : 0, ' ');
}

// A cell of a table of fixed widths: padded to its width, and at least one
// space before the next cell where the text is wider (a value near 1e+302).
std::string FixedCell(const std::string& text, std::size_t width)
{
    // A 13-character text in a 13-wide cell is padded to 14, so the next column does not run into
    // it.
    return Padded(text, std::max(width, Width(text) + 1));
}

const char* ModelTitle(TComponentModel model)
{
    switch (model) {
    case TComponentModel::FirstOrder:
        return "first order";
    case TComponentModel::SecondOrder:
        return "second order";
    case TComponentModel::GeneralOrder:
        return "general order";
    case TComponentModel::Gaussian:
        return "Gaussian";
    case TComponentModel::Otor:
        return "OTOR";
    case TComponentModel::MixedOrder:
        return "mixed order";
    }
    // Reached only for a value outside the listed enumerators.
    return "";
}

std::string EndText(const TFitResult& result)
{
    switch (result.end) {
    case TFitEnd::Converged:
        return "converged";
    case TFitEnd::NotConverged:
        return "NOT CONVERGED (" + result.solverMessage + "): the best result so far";
    case TFitEnd::TimeLimit:
        return "NOT CONVERGED: stopped at the time limit; the best result so far";
    case TFitEnd::Cancelled:
        return "NOT CONVERGED: cancelled; the best result so far";
    case TFitEnd::NotFitted:
        return "not fitted: every parameter is fixed, the model is evaluated as given";
    case TFitEnd::StuckAtStart:
        return "NOT CONVERGED: no step from the start values, which explain nothing of the data (R2 <= 0); "
               "start nearer the peaks";
    }
    return "";
}

std::string ErrorsText(const TFitResult& result)
{
    switch (result.errors) {
    case TErrorsStatus::Computed:
        // Only Column weighting reports the sigma column's errors unscaled; every other weighting
        // scales them by the reduced chi2.
        return result.weighting == TWeighting::Column
            ? "standard errors from the sigma column (not scaled)"
            : "standard errors scaled by the reduced chi2 (the noise estimated from the scatter)";
    case TErrorsStatus::RankDeficient:
        return "no standard errors: the free parameters are not determined by the data (rank-deficient Jacobian)";
    case TErrorsStatus::NoDegreesOfFreedom:
        return "no standard errors: as many points as free parameters";
    case TErrorsStatus::NotComputed:
        return "no standard errors";
    }
    return "";
}

}  // namespace

std::string FitTable(const TFitResult& result, const TReportContext& context)
{
    std::string out;
    // The range shown is the smallest and largest T, whatever the file order.
    const auto [low, high] = std::minmax_element(result.T.begin(), result.T.end());
    out += "File:   " + context.file + " (" + std::to_string(result.points) + " points, " + Plain(*low) + "–" +
        Plain(*high) + " K)\n";
    std::string kinds;
    for (const TComponentResult& component : result.components) {
        const std::string title = ModelTitle(component.model);
        // Each title is listed once, in order of first appearance: three first-order components
        // and one Gaussian give "first order, Gaussian".
        if (kinds.find(title) == std::string::npos)
            kinds += (kinds.empty() ? "" : ", ") + title;
    }
    out += "Model:  " + std::to_string(result.components.size()) + " component" +
        (result.components.size() == 1 ? "" : "s") + " (" + kinds + "), background " + ToText(result.background.kind) +
        ", weights " + ToText(result.weighting) + ", " + std::to_string(result.freeParameters) + " free parameters\n";
    out += "Fit:    " + EndText(result);
    // With every parameter fixed there are no iterations or starts to report.
    if (result.end != TFitEnd::NotFitted) {
        out += "; " + std::to_string(result.iterations) + " iterations, best of " + std::to_string(result.starts) +
            " starts";
        // startsSettled prints the requested count as an upper limit, since the best result
        // recurred. Otherwise the requested count is shown only when it differs from the starts
        // made.
        if (result.startsSettled)
            out += " (of at most " + std::to_string(result.startsRequested) + ": the best was found again)";
        else if (result.starts != result.startsRequested)
            out += " (of " + std::to_string(result.startsRequested) + " asked for)";
        if (result.startsFailed > 0)
            out += ", " + std::to_string(result.startsFailed) + " failed";
    }
    out += "; " + Chars(result.seconds, std::chars_format::fixed, 3) + " s\n";
    // R2 gets ten significant digits rather than Plain's seven, so that values close to 1 stay
    // distinct.
    out += "FOM " + Plain(result.fom) + " %   SSR " + Plain(result.ssr) + "   reduced chi2 " +
        (result.chi2Reduced ? Plain(*result.chi2Reduced) : "-") + "   R2 " +
        (std::isfinite(result.r2) ? Chars(result.r2, std::chars_format::general, 10) : "-") + "   AIC " +
        Plain(result.aic) + "   BIC " + Plain(result.bic) + "\n\n";

    // One column per quantity that any component has.
    const bool anyB =
        std::any_of(result.components.begin(), result.components.end(), [](const auto& c) { return c.b.has_value(); });
    const bool anySigma = std::any_of(result.components.begin(), result.components.end(),
                                      [](const auto& c) { return c.sigma.has_value(); });
    const bool anyR =
        std::any_of(result.components.begin(), result.components.end(), [](const auto& c) { return c.R.has_value(); });
    const bool anyAlpha = std::any_of(result.components.begin(), result.components.end(),
                                      [](const auto& c) { return c.alpha.has_value(); });
    const bool anyNu =
        std::any_of(result.components.begin(), result.components.end(), [](const auto& c) { return c.nu.has_value(); });
    const bool anyNt =
        std::any_of(result.components.begin(), result.components.end(), [](const auto& c) { return c.Nt.has_value(); });
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> header{"#", "model", "Im", "Tm [K]", "E [eV]"};
    if (anyB)
        header.push_back("b");
    if (anySigma)
        header.push_back("sigma [eV]");
    if (anyR)
        header.push_back("R");
    if (anyAlpha)
        header.push_back("alpha");
    if (anyNu)
        header.push_back("nu [1/s]");
    if (anyNt)
        header.push_back("Nt [1/cm2]");
    rows.push_back(header);
    // A component without a column's quantity gets an empty cell from Cell, so every row has as
    // many cells as the header.
    for (std::size_t c = 0; c < result.components.size(); ++c) {
        const TComponentResult& component = result.components[c];
        std::vector<std::string> row{std::to_string(c + 1), ToText(component.model), Cell(component.Im),
                                     Cell(component.Tm), Cell(component.E)};
        if (anyB)
            row.push_back(Cell(component.b));
        if (anySigma)
            row.push_back(Cell(component.sigma));
        if (anyR)
            row.push_back(Cell(component.R));
        if (anyAlpha)
            row.push_back(Cell(component.alpha));
        if (anyNu)
            row.push_back(Cell(component.nu));
        if (anyNt)
            row.push_back(Cell(component.Nt));
        rows.push_back(row);
    }
    // Each width is the widest cell of its column, header included, measured in characters.
    std::vector<std::size_t> widths(header.size(), 0);
    for (const auto& row : rows) {
        for (std::size_t i = 0; i < row.size(); ++i)
            widths[i] = std::max(widths[i], Width(row[i]));
    }
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t i = 0; i < row.size(); ++i)
            line += (i == 0 ? "" : "   ") + Padded(row[i], widths[i]);
        // Trailing padding is stripped, since the last cells may be empty or narrower than their
        // column.
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        out += line + "\n";
    }
    const TBackgroundResult& background = result.background;
    // No background line is written for None. Otherwise only the coefficients the result holds are
    // shown.
    if (background.kind != kinetics::TBackgroundKind::None) {
        out += "\nBackground (" + std::string(ToText(background.kind)) + "):";
        if (background.A)
            out += "   A " + Cell(background.A);
        if (background.B)
            out += "   B " + Cell(background.B);
        if (background.C)
            out += "   C [K] " + Cell(background.C);
        out += "\n";
    }
    out += "\n" + ErrorsText(result) + "; * on a bound (no standard error)\n";
    // Without a heating rate, the note names both nu and Nt; with a rate but no area, only Nt.
    if (!context.betaGiven)
        out += "nu needs the heating rate (--beta or a time column); Nt also the electrode area (--area)\n";
    else if (!context.areaGiven)
        out += "Nt needs the electrode area (--area)\n";
    for (const std::string& note : result.notes)
        out += "note: " + note + "\n";
    return out;
}

std::string ScanTable(const TModelScan& scan)
{
    std::string out = "\nComponents   FOM [%]     reduced chi2   AIC            BIC\n";
    for (std::size_t i = 0; i < scan.entries.size(); ++i) {
        const TScanEntry& entry = scan.entries[i];
        // The widths 13, 12, 15 and 15 match where the header's columns start. The given component
        // count is marked.
        std::string line = FixedCell(std::to_string(entry.components) + (i == scan.given ? " (given)" : ""), 13);
        if (!entry.result) {
            // A failed entry shows its error in place of the numbers.
            out += line + "not fitted: " + entry.error + "\n";
            continue;
        }
        const TFitResult& r = *entry.result;
        line += FixedCell(Plain(r.fom), 12) + FixedCell(r.chi2Reduced ? Plain(*r.chi2Reduced) : "-", 15) +
            FixedCell(Plain(r.aic), 15) + Plain(r.bic);
        if (!r.converged)
            line += "   (not converged)";
        out += line + "\n";
    }
    out += "The lowest AIC or BIC marks the number of components the data justify.\n";
    return out;
}

}  // namespace cli

namespace cli {

std::string EstimateText(const std::optional<fitting::TEstimate>& estimate)
{
    // Gives the same cell text as the fit table, for callers outside this file.
    return Cell(estimate);
}

}  // namespace cli
