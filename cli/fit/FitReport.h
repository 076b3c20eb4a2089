// What tscsim-fit prints: a table for people, and the curves as CSV.
#pragma once

#include <optional>
#include <string>

#include "fitting/Fit.h"
#include "fitting/ModelScan.h"

namespace cli {

struct TReportContext {
    std::string file;
    bool betaGiven = false;
    bool areaGiven = false;
};

// The fit as a readable table: the data and model, how the fit ended (a fit
// that did not converge is marked), the figures of merit, one line per
// component with each value and its standard error, the background, notes.
std::string FitTable(const fitting::TFitResult& result, const TReportContext& context);

// The scan's lines: components, FOM, reduced χ², AIC, BIC.
std::string ScanTable(const fitting::TModelScan& scan);

// One estimate as the table shows it: "1.0003 ± 0.0009", "2 (fixed)", a
// value on a bound marked "*"; "" for none.
std::string EstimateText(const std::optional<fitting::TEstimate>& estimate);

}  // namespace cli
