// Non-negative least squares: min ‖A·x − b‖ subject to x ≥ 0, by the active
// set method of Lawson and Hanson in the form that works on the normal
// equations (Bro and de Jong's), so that a problem whose AᵀA is formed once
// is solved again and again cheaply: for many regularisation weights, for
// bootstrap replicates, from the passive set of a neighbouring solution.
#pragma once

#include <chrono>
#include <optional>
#include <vector>

#include <Eigen/Core>

namespace spectra {

struct TNnlsOptions {
    // Passive variables to start from (a previous solution's positive
    // ones); empty for a cold start from x = 0.
    std::vector<bool> warmStart;
    // Each outer iteration frees one variable; 0 means 3·n.
    int maxIterations = 0;
    // The solve ends at this time with the feasible point it has.
    std::optional<std::chrono::steady_clock::time_point> deadline;
};

struct TNnlsResult {
    Eigen::VectorXd x;
    std::vector<bool> passive;  // x_j > 0
    int iterations = 0;
    bool converged = false;  // the Kuhn–Tucker conditions hold
};

// G = AᵀA (symmetric positive semi-definite, only its lower triangle read)
// and c = Aᵀb.
TNnlsResult SolveNnlsNormal(const Eigen::MatrixXd& G, const Eigen::VectorXd& c, const TNnlsOptions& options = {});

// The same from A and b.
TNnlsResult SolveNnls(const Eigen::MatrixXd& A, const Eigen::VectorXd& b, const TNnlsOptions& options = {});

}  // namespace spectra
