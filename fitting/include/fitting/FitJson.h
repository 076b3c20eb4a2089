// A fit's result as JSON, keys in the order below: the one form that
// `tscsim-fit --json` prints and the analysis window exports. Numbers are
// plain JSON numbers (a decimal point, whatever the locale); a quantity that
// does not apply, or an error that could not be computed, is null.
//
//   {"fom", "ssr", "chi2_reduced", "r2", "aic", "bic", "converged",
//    "termination", "solver_message", "iterations", "starts",
//    "starts_requested", "best_start", "errors", "weights", "points",
//    "free_parameters", "T0", "seconds", "notes": [],
//    "components": [{"model", "Im", "Im_err", "Tm", "Tm_err", "E", "E_err",
//                    "b", "b_err", "sigma", "sigma_err", "nu", "nu_err",
//                    "Nt", "Nt_err", "at_bound": []}],
//    "background": {"model", "A", "A_err", "B", "B_err", "C", "C_err",
//                   "at_bound": []}}
//
// FOM in %, E in eV, T in K, ν in 1/s, Nt in 1/cm², Im and the background
// in the curve's unit (B per K for the linear background).
#pragma once

#include <nlohmann/json.hpp>

#include "fitting/Fit.h"
#include "fitting/ModelScan.h"

namespace fitting {

nlohmann::ordered_json FitResultJson(const TFitResult& result);

// The N fit's document with "scan": [{"components", "fom", "chi2_reduced",
// "aic", "bic", "converged", "error"}] for N − 1, N and N + 1.
nlohmann::ordered_json ModelScanJson(const TModelScan& scan);

}  // namespace fitting
