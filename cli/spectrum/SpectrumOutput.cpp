/*
 * Formats an inverted spectrum three ways: a JSON document with every array and scalar, a CSV of
 * the distribution and its band per energy level, and a plain table for reading. Units depend on
 * whether an electrode area was given: per area and energy with one, charge per energy without.
 * The table prints non-finite scalars as "-" through Text, and the JSON and CSV keep full
 * precision.
 */
#include "SpectrumOutput.h"

#include <cmath>

#include "core/Numbers.h"

namespace cli {

namespace {

TJson Numbers(const std::vector<double>& values)
{
    TJson list = TJson::array();
    for (const double value : values)
        list.push_back(JsonNumber(value));
    return list;
}

std::string DensityUnit(const spectra::TSpectrumResult& result)
{
    // With an area, g is a number density per cm^2 and eV; without one, it is the curve's charge
    // per eV.
    return result.areaGiven ? "1/(cm^2 eV)" : "C/eV";
}

std::string TotalUnit(const spectra::TSpectrumResult& result)
{
    return result.areaGiven ? "1/cm^2" : "C";
}

std::string Text(double value)
{
    // Five significant digits for finite values; a "-" marks a quantity that could not be
    // computed.
    return std::isfinite(value) ? core::SignificantText(value, 5) : "-";
}

}  // namespace

TJson SpectrumJson(const spectra::TSpectrumResult& result)
{
    TJson document;
    document["E"] = Numbers(result.E);
    document["g"] = Numbers(result.g);
    document["g_low"] = Numbers(result.gLow);
    document["g_high"] = Numbers(result.gHigh);
    document["lambda"] = JsonNumber(result.lambda);
    document["nu"] = JsonNumber(result.nu);
    document["nu_err"] = JsonNumber(result.nuError);
    document["fom"] = JsonNumber(result.fom);
    document["Nt"] = JsonNumber(result.Nt);
    TJson peaks = TJson::array();
    for (const spectra::TSpectrumPeak& peak : result.peaks)
        peaks.push_back(
            {{"E", JsonNumber(peak.centroid)}, {"width", JsonNumber(peak.width)}, {"Nt", JsonNumber(peak.Nt)}});
    document["peaks"] = peaks;
    document["resolution_eV"] = JsonNumber(result.resolutionEv);
    TJson lcurve = TJson::array();
    for (const spectra::TLCurvePoint& point : result.lcurve)
        lcurve.push_back({{"lambda", JsonNumber(point.lambda)},
                          {"residual", JsonNumber(point.residual)},
                          {"roughness", JsonNumber(point.roughness)}});
    document["lcurve"] = lcurve;
    document["g_unit"] = DensityUnit(result);
    document["lambda_rule"] = spectra::LambdaRuleName(result.rule);
    document["time_limit"] = result.timeLimit;
    document["notes"] = result.notes;
    return document;
}

std::string SpectrumCsv(const spectra::TSpectrumResult& result)
{
    std::string text = "E_eV,g,g_low,g_high\n";
    // g, gLow and gHigh are indexed like E, so all four arrays must have one entry per level.
    for (std::size_t j = 0; j < result.E.size(); ++j)
        text += core::ShortestText(result.E[j]) + "," + core::ShortestText(result.g[j]) + "," +
            core::ShortestText(result.gLow[j]) + "," + core::ShortestText(result.gHigh[j]) + "\n";
    return text;
}

std::string SpectrumTable(const spectra::TSpectrumResult& result, const std::vector<std::string>& files)
{
    std::string text;
    // Stops at the shorter of the file list and the curve list, so an extra name or curve is left
    // out, not read past the end.
    for (std::size_t c = 0; c < files.size() && c < result.curves.size(); ++c)
        text += "curve " + std::to_string(c + 1) + ": " + files[c] + "  beta " +
            core::SignificantText(result.curves[c].betaKPerMin) + " K/min\n";
    // The grid line shows the full energy range and, through the indices reachFirst and reachLast,
    // the part the curves reached.
    text += "grid        " + core::SignificantText(result.E.front()) + " to " + core::SignificantText(result.E.back()) +
        " eV, " + std::to_string(result.E.size()) + " levels; reached " +
        core::SignificantText(result.E[result.reachFirst]) + " to " +
        core::SignificantText(result.E[result.reachLast]) + " eV\n";
    std::string nu = Text(result.nu) + " 1/s";
    if (result.nuMode == spectra::TNuMode::Fitted) {
        nu += " (fitted";
        // The log10 nu uncertainty is printed only when the fit gave one.
        if (result.log10NuError)
            nu += ", log10 nu " + core::SignificantText(result.log10Nu, 5) + " ± " +
                core::SignificantText(*result.log10NuError, 2);
        nu += ")";
    } else if (result.nuMode == spectra::TNuMode::CompensationLaw) {
        nu += " (compensation law, at the largest maximum)";
    }
    text += "nu          " + nu + "\n";
    text += "lambda      " + Text(result.lambda) + " (" + spectra::LambdaRuleName(result.rule) + ")\n";
    text += "resolution  " + Text(result.resolutionEv) + " eV\n";
    text += "Nt          " + Text(result.Nt) + " " + TotalUnit(result) + "\n";
    text += "FOM         " + core::SignificantText(result.fom, 3) + " %\n";
    // The bootstrap line appears only when replicates were asked for, and it shows how many were
    // done.
    if (result.bootstrapRequested > 0)
        text += "bootstrap   " + std::to_string(result.bootstrapDone) + " of " +
            std::to_string(result.bootstrapRequested) + " replicates, band 5-95 %\n";
    text += "\nmaximum  centroid_eV  E_max_eV  width_eV  Nt_" + TotalUnit(result) + "\n";
    for (std::size_t p = 0; p < result.peaks.size(); ++p) {
        const spectra::TSpectrumPeak& peak = result.peaks[p];
        // Fixed 4-decimal energies keep the columns aligned, and Nt is in scientific notation
        // because it can span many orders of magnitude.
        text += std::to_string(p + 1) + "        " + core::FixedText(peak.centroid, 4) + "       " +
            core::FixedText(peak.maximum, 4) + "    " + core::FixedText(peak.width, 4) + "    " +
            core::ScientificText(peak.Nt, 4) + "\n";
    }
    // Marks the result as the best reached before --max-time stopped the inversion.
    if (result.timeLimit)
        text += "\n* stopped by the time limit: the best result so far\n";
    for (const std::string& note : result.notes)
        text += "note: " + note + "\n";
    return text;
}

}  // namespace cli
