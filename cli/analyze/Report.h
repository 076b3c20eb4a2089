// What tscsim-analyze reports of its curves, as a readable table or as one
// JSON document.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "analysis/Analysis.h"
#include "cli/common/Json.h"

namespace cli {

struct TFileAnalysis {
    std::string file;  // as given on the command line, without @BETA
    std::optional<double> betaKPerMin;
    std::string betaSource;      // where β came from, for the table
    std::optional<double> area;  // m²
    std::vector<std::string> warnings;
    analysis::TCurveAnalysis analysis;
};

struct TAnalyzeReport {
    std::vector<TFileAnalysis> files;
    analysis::THeatingRate heatingRate;  // from every file's most prominent maximum
};

// {"peaks", "initial_rise", "bucci", "heating_rate", "charge", "warnings"} for
// one file; {"files": [{"file", "beta", "peaks", ...}], "heating_rate"} for
// several. Every method's object has a "reason": null when it applied, else
// why not (its numbers then null).
TJson ReportJson(const TAnalyzeReport& report);

std::string ReportTable(const TAnalyzeReport& report);

}  // namespace cli
