// What tscsim-fit prints for a series: a table for people, the JSON
// document, and the curves as one long CSV.
#pragma once

#include <string>

#include "cli/common/Json.h"
#include "series/GlobalFit.h"

namespace cli {

std::string SeriesTable(const series::TGlobalFitResult& result);

// {"fom", "chi2_reduced", "aic", "bic", "converged", "end", "errors",
//  "points", "free_parameters", "lag_s", "lag_s_err", "curves": [{"file",
//  "beta", "fom", "chi2", "points", "noise", "A", …}], "components":
//  [{"model", "E", "E_err", "nu", "nu_err", "log10_nu", "log10_nu_err", "b",
//  "b_err", "sigma", "sigma_err", "Nt", "Nt_err", "population", "at_bound",
//  "per_curve": [{"file", "Im", "Im_err", "Tm", "Tm_err", "Nt", "Nt_err",
//  "E", "E_err", "nu", "nu_err", "fraction"}]}], "seconds", "notes"}; null
// where a value does not apply or has no error.
TJson SeriesJson(const series::TGlobalFitResult& result);

// curve,T,measured,fitted,component_1,…,background,residual: the layout of
// one curve's CSV with the curve's file first, every curve in turn.
std::string SeriesComponentsCsv(const series::TGlobalFitResult& result);

}  // namespace cli
