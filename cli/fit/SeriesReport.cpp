/*
 * Builds the three outputs of a series fit from one global-fit result: a text table, a JSON
 * document, and one long CSV that joins every curve's per-curve CSV. The table and JSON walk the
 * components and, inside each component, every curve's entry at the same index, so each curve's
 * component list must line up with the result's. The anonymous helpers handle number text, the
 * paired value/error JSON keys, the wording of how the fit ended, and CSV quoting.
 */
#include "SeriesReport.h"

#include <cmath>
#include <cstdio>

#include "FitReport.h"
#include "core/Numbers.h"
#include "fitting/FitCsv.h"
#include "fitting/FitJson.h"
#include "fitting/Types.h"

namespace cli {

namespace {

using fitting::TEstimate;

// Prints a number with 7 significant digits, or "-" for NaN or an infinity, so a missing figure of
// merit never prints as "nan".
std::string Plain(double value)
{
    return std::isfinite(value) ? core::SignificantText(value, 7) : "-";
}

// Writes a pair of keys, key and key + "_err". Both are null when there is no estimate, and only
// the error is null when the estimate has no standard error. For example, key "E" gives "E" and
// "E_err".
void Put(TJson& object, const std::string& key, const std::optional<TEstimate>& estimate)
{
    object[key] = estimate ? JsonNumber(estimate->value) : TJson(nullptr);
    object[key + "_err"] = estimate && estimate->error ? JsonNumber(*estimate->error) : TJson(nullptr);
}

// The table's wording for how the fit ended. Every ending other than a converged fit or no fit at
// all is marked "NOT CONVERGED", because the values shown are the best reached so far. Only a
// solver stop carries the solver's own message.
std::string EndText(const series::TGlobalFitResult& result)
{
    switch (result.end) {
    case fitting::TFitEnd::Converged:
        return "converged";
    case fitting::TFitEnd::NotConverged:
        return "NOT CONVERGED (" + result.solverMessage + "): the best result so far";
    case fitting::TFitEnd::TimeLimit:
        return "NOT CONVERGED: stopped at the time limit; the best result so far";
    case fitting::TFitEnd::Cancelled:
        return "NOT CONVERGED: cancelled; the best result so far";
    case fitting::TFitEnd::NotFitted:
        return "not fitted";
    case fitting::TFitEnd::StuckAtStart:
        return "NOT CONVERGED: no step from the start values, which explain nothing of the data";
    }
    // Reached only for a value outside the listed enumerators; the table then shows an empty
    // reason.
    return "";
}

// A field of the long CSV: quoted where the name holds a comma or a quote.
std::string CsvField(const std::string& text)
{
    // Text with no comma, quote or newline passes unchanged. Otherwise it is wrapped in quotes and
    // each inner quote is doubled, so the file name a,"b" becomes "a,""b""".
    if (text.find_first_of(",\"\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (const char c : text)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

}  // namespace

// Lays out the summary, then one block per shared component followed by that component's line for
// every curve, then one line per curve and the notes. Component j of a curve is read as
// curve.components[j], so every curve must hold at least as many components as the result does.
std::string SeriesTable(const series::TGlobalFitResult& result)
{
    std::string out = "Series: " + std::to_string(result.curves.size()) + " curves, " + std::to_string(result.points) +
        " points, " + std::to_string(result.freeParameters) + " free parameters\n";
    out += "Fit:    " + EndText(result) + "; " + std::to_string(result.iterations) + " iterations, best of " +
        std::to_string(result.starts) + " starts; " + core::FixedText(result.seconds, 3) + " s\n";
    // The reduced chi2 is optional and prints "-" when absent; FOM, AIC and BIC go through Plain,
    // so non-finite values also print "-".
    out += "FOM " + Plain(result.fom) + " % (mean of the curves)   reduced chi2 " +
        (result.chi2Reduced ? Plain(*result.chi2Reduced) : "-") + "   AIC " + Plain(result.aic) + "   BIC " +
        Plain(result.bic) + "\n";
    // The thermal lag line appears only when a lag was fitted.
    if (result.lagS)
        out += "Thermal lag: " + EstimateText(result.lagS) + " s\n";
    out += "\n";
    for (std::size_t j = 0; j < result.components.size(); ++j) {
        const series::TSeriesComponentResult& c = result.components[j];
        out += "Component " + std::to_string(j + 1) + " (" + fitting::ToText(c.model) + ", population " +
            series::PopulationModeName(c.populationMode) + "):";
        // Each shared parameter appears only where the component's model has it, so one line can
        // show E and nu while another shows E and sigma.
        if (c.E)
            out += "  E " + EstimateText(c.E) + " eV";
        if (c.nu)
            out += "  nu " + EstimateText(c.nu) + " 1/s (log10 " + EstimateText(c.log10Nu) + ")";
        if (c.b)
            out += "  b " + EstimateText(c.b);
        if (c.sigma)
            out += "  sigma " + EstimateText(c.sigma) + " eV";
        if (c.Nt)
            out += "  Nt " + EstimateText(c.Nt) + " 1/cm2";
        out += "\n";
        for (const series::TCurveResult& curve : result.curves) {
            const series::TCurveComponentResult& p = curve.components[j];
            out += "    " + curve.file + " (beta " + Plain(curve.betaKPerMin) + "): Tm " + EstimateText(p.Tm) +
                " K  Im " + EstimateText(p.Im);
            if (p.Nt)
                out += "  Nt " + EstimateText(p.Nt);
            if (p.E)
                out += "  E " + EstimateText(p.E);
            if (p.nu)
                out += "  nu " + EstimateText(p.nu);
            // The remaining fraction is shown only when it differs from exactly 1, so a curve
            // whose population is untouched keeps its line short.
            if (p.fraction != 1)
                out += "  left " + Plain(p.fraction);
            out += "\n";
        }
    }
    out += "\nCurves:\n";
    for (const series::TCurveResult& curve : result.curves)
        out += "    " + curve.file + "  beta " + Plain(curve.betaKPerMin) + " K/min  " + std::to_string(curve.points) +
            " points  FOM " + Plain(curve.fom) + " %  chi2 " + Plain(curve.chi2) + "\n";
    for (const std::string& note : result.notes)
        out += "Note: " + note + "\n";
    return out;
}

// Writes the document described beside the declaration. Each per-curve entry of a component is
// taken at the same index j from every curve, in curve order, so "per_curve" lists as many entries
// as "curves".
TJson SeriesJson(const series::TGlobalFitResult& result)
{
    TJson document = TJson::object();
    document["fom"] = JsonNumber(result.fom);
    document["chi2_reduced"] = JsonNumber(result.chi2Reduced);
    document["aic"] = JsonNumber(result.aic);
    document["bic"] = JsonNumber(result.bic);
    // "converged" is kept next to "end" so a reader can test a single boolean without parsing the
    // ending's text.
    document["converged"] = result.converged;
    document["end"] = fitting::ToText(result.end);
    document["errors"] = fitting::ToText(result.errors);
    document["points"] = result.points;
    document["free_parameters"] = result.freeParameters;
    Put(document, "lag_s", result.lagS);
    TJson curves = TJson::array();
    for (const series::TCurveResult& curve : result.curves) {
        TJson c = TJson::object();
        c["file"] = curve.file;
        c["beta"] = JsonNumber(curve.betaKPerMin);
        c["fom"] = JsonNumber(curve.fom);
        c["chi2"] = JsonNumber(curve.chi2);
        c["points"] = curve.points;
        c["noise"] = JsonNumber(curve.noise);
        c["background"] = fitting::ToText(curve.background);
        Put(c, "A", curve.A);
        Put(c, "B", curve.B);
        Put(c, "C", curve.C);
        curves.push_back(std::move(c));
    }
    document["curves"] = std::move(curves);
    TJson components = TJson::array();
    for (std::size_t j = 0; j < result.components.size(); ++j) {
        const series::TSeriesComponentResult& component = result.components[j];
        TJson c = TJson::object();
        c["model"] = fitting::ToText(component.model);
        Put(c, "E", component.E);
        Put(c, "nu", component.nu);
        Put(c, "log10_nu", component.log10Nu);
        Put(c, "b", component.b);
        Put(c, "sigma", component.sigma);
        Put(c, "Nt", component.Nt);
        c["population"] = series::PopulationModeName(component.populationMode);
        c["at_bound"] = component.atBound;
        TJson perCurve = TJson::array();
        for (const series::TCurveResult& curve : result.curves) {
            const series::TCurveComponentResult& p = curve.components[j];
            TJson entry = TJson::object();
            entry["file"] = curve.file;
            Put(entry, "Im", p.Im);
            Put(entry, "Tm", p.Tm);
            Put(entry, "Nt", p.Nt);
            Put(entry, "E", p.E);
            Put(entry, "nu", p.nu);
            entry["fraction"] = JsonNumber(p.fraction);
            perCurve.push_back(std::move(entry));
        }
        c["per_curve"] = std::move(perCurve);
        components.push_back(std::move(c));
    }
    document["components"] = std::move(components);
    document["seconds"] = JsonNumber(result.seconds);
    document["notes"] = result.notes;
    return document;
}

// Joins each curve's components CSV into one table. Only the first curve's header is kept, with
// "curve," put in front. Every later line gets the curve's quoted file name as its first field, so
// a line "300,1.2,…" of a.csv becomes "a.csv,300,1.2,…". The columns line up only while every
// curve has the same number of components.
std::string SeriesComponentsCsv(const series::TGlobalFitResult& result)
{
    std::string out;
    for (const series::TCurveResult& curve : result.curves) {
        std::vector<std::vector<double>> components;
        for (const series::TCurveComponentResult& component : curve.components)
            components.push_back(component.curve);
        const std::string csv =
            fitting::ComponentsCsv(curve.T, curve.y, curve.fitted, components, curve.backgroundCurve);
        // The header is everything up to the first newline, and data lines begin right after it;
        // each curve's own header is dropped.
        const std::size_t header = csv.find('\n');
        if (out.empty())
            out = "curve," + csv.substr(0, header + 1);
        const std::string prefix = CsvField(curve.file) + ",";
        // Copies each line with its newline. The loop ends once the line start passes the end of
        // the curve's CSV.
        for (std::size_t begin = header + 1; begin < csv.size();) {
            const std::size_t end = csv.find('\n', begin);
            out += prefix + csv.substr(begin, end - begin + 1);
            begin = end + 1;
        }
    }
    return out;
}

}  // namespace cli
