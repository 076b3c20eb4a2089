// A fit's curves as CSV: the one layout that `tscsim-fit --components` and
// the analysis window write,
//
//   T,measured,fitted,component_1,…,component_N,background,residual
//
// one row per point in the data's order, every number in its shortest form
// that reads back to the same double (core::ShortestText). The
// background column is 0 without a background; residual = measured − fitted.
#pragma once

#include <string>
#include <vector>

#include "fitting/Fit.h"

namespace fitting {

// Every column holds one value per temperature; `background` may be empty.
std::string ComponentsCsv(const std::vector<double>& T, const std::vector<double>& measured,
                          const std::vector<double>& fitted, const std::vector<std::vector<double>>& components,
                          const std::vector<double>& background);
std::string ComponentsCsv(const TFitResult& result);

}  // namespace fitting
