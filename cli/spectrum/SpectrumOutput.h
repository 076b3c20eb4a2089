// What tscsim-spectrum prints and writes: the JSON document, the CSV of the
// distribution with its band, and the table for reading.
#pragma once

#include <string>
#include <vector>

#include "cli/common/Json.h"
#include "spectra/Spectrum.h"

namespace cli {

// {"E", "g", "g_low", "g_high", "lambda", "nu", "nu_err", "fom", "Nt",
//  "peaks": [{"E", "width", "Nt"}], "resolution_eV",
//  "lcurve": [{"lambda", "residual", "roughness"}]}, then "g_unit",
// "lambda_rule", "time_limit" and "notes".
TJson SpectrumJson(const spectra::TSpectrumResult& result);

// "E_eV,g,g_low,g_high" and one row per level, numbers in their shortest
// exact text.
std::string SpectrumCsv(const spectra::TSpectrumResult& result);

// The summary, the maxima and the notes; `files` name the curves.
std::string SpectrumTable(const spectra::TSpectrumResult& result, const std::vector<std::string>& files);

}  // namespace cli
