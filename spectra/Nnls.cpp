#include "spectra/Nnls.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <Eigen/Cholesky>

namespace spectra {

namespace {

using Eigen::Index;
using Eigen::MatrixXd;
using Eigen::VectorXd;

bool Expired(const TNnlsOptions& options)
{
    return options.deadline && std::chrono::steady_clock::now() >= *options.deadline;
}

// The unconstrained least-squares solution on the passive variables (0
// elsewhere): G_PP·z_P = c_P. Cholesky where G_PP is numerically positive
// definite, else the pivoted LDLᵀ, which copes with a semi-definite block.
VectorXd SolvePassive(const MatrixXd& G, const VectorXd& c, const std::vector<bool>& passive)
{
    std::vector<Index> index;
    for (Index j = 0; j < Index(passive.size()); ++j)
        if (passive[std::size_t(j)])
            index.push_back(j);
    VectorXd z = VectorXd::Zero(c.size());
    const Index p = Index(index.size());
    if (p == 0)
        return z;
    MatrixXd block(p, p);
    VectorXd rhs(p);
    for (Index a = 0; a < p; ++a) {
        rhs(a) = c(index[std::size_t(a)]);
        for (Index b = 0; b <= a; ++b) {
            const Index i = std::max(index[std::size_t(a)], index[std::size_t(b)]);
            const Index k = std::min(index[std::size_t(a)], index[std::size_t(b)]);
            block(a, b) = G(i, k);
        }
    }
    VectorXd solution;
    Eigen::LLT<MatrixXd, Eigen::Lower> llt(block);
    if (llt.info() == Eigen::Success) {
        solution = llt.solve(rhs);
    } else {
        block.triangularView<Eigen::StrictlyUpper>() = block.transpose();
        solution = Eigen::LDLT<MatrixXd>(block).solve(rhs);
    }
    for (Index a = 0; a < p; ++a)
        z(index[std::size_t(a)]) = std::isfinite(solution(a)) ? solution(a) : 0.0;
    return z;
}

VectorXd Gradient(const MatrixXd& G, const VectorXd& c, const VectorXd& x)
{
    return c - G.selfadjointView<Eigen::Lower>() * x;
}

}  // namespace

TNnlsResult SolveNnlsNormal(const MatrixXd& G, const VectorXd& c, const TNnlsOptions& options)
{
    const Index n = c.size();
    TNnlsResult result;
    result.x = VectorXd::Zero(n);
    result.passive.assign(std::size_t(n), false);
    if (n == 0) {
        result.converged = true;
        return result;
    }
    std::vector<bool>& passive = result.passive;
    VectorXd& x = result.x;

    // A warm start keeps the positive part of the solution on the given set:
    // the variables that come out negative leave it until none does.
    if (options.warmStart.size() == std::size_t(n)) {
        passive = options.warmStart;
        for (Index pass = 0; pass <= n; ++pass) {
            const VectorXd z = SolvePassive(G, c, passive);
            bool feasible = true;
            for (Index j = 0; j < n; ++j)
                if (passive[std::size_t(j)] && !(z(j) > 0)) {
                    passive[std::size_t(j)] = false;
                    feasible = false;
                }
            if (feasible) {
                x = z;
                break;
            }
        }
        for (Index j = 0; j < n; ++j)
            if (!passive[std::size_t(j)])
                x(j) = 0;
    }

    const double scaleG = G.diagonal().cwiseAbs().maxCoeff();
    const int maxIterations = options.maxIterations > 0 ? options.maxIterations : int(3 * n);
    const double eps = std::numeric_limits<double>::epsilon();
    std::vector<bool> blocked(std::size_t(n), false);
    VectorXd w = Gradient(G, c, x);
    for (; result.iterations < maxIterations; ++result.iterations) {
        if (Expired(options))
            return result;
        // Gradient entries below this are rounding, not a direction of descent.
        const double tolerance = 64 * eps * double(n) * (c.cwiseAbs().maxCoeff() + scaleG * x.cwiseAbs().maxCoeff());
        Index entering = -1;
        for (Index j = 0; j < n; ++j)
            if (!passive[std::size_t(j)] && !blocked[std::size_t(j)] && w(j) > tolerance &&
                (entering < 0 || w(j) > w(entering)))
                entering = j;
        if (entering < 0) {
            result.converged = true;
            return result;
        }
        passive[std::size_t(entering)] = true;
        VectorXd z = SolvePassive(G, c, passive);
        if (!(z(entering) > 0)) {
            // Rounding: the variable cannot move away from its bound. It is
            // left out until the passive set changes otherwise.
            passive[std::size_t(entering)] = false;
            blocked[std::size_t(entering)] = true;
            continue;
        }
        // Step from x towards z until the first passive variable reaches 0,
        // drop it, and solve again: each pass drops at least one.
        for (Index pass = 0; pass < n; ++pass) {
            double alpha = 1;
            Index leaving = -1;
            for (Index j = 0; j < n; ++j)
                if (passive[std::size_t(j)] && !(z(j) > 0)) {
                    const double step = x(j) / (x(j) - z(j));
                    if (leaving < 0 || step < alpha) {
                        alpha = std::isfinite(step) ? step : 0.0;
                        leaving = j;
                    }
                }
            if (leaving < 0)
                break;
            x += alpha * (z - x);
            x(leaving) = 0;
            for (Index j = 0; j < n; ++j)
                if (passive[std::size_t(j)] && !(x(j) > 0)) {
                    passive[std::size_t(j)] = false;
                    x(j) = 0;
                }
            z = SolvePassive(G, c, passive);
        }
        for (Index j = 0; j < n; ++j) {
            if (passive[std::size_t(j)] && !(z(j) > 0))
                passive[std::size_t(j)] = false;
            x(j) = passive[std::size_t(j)] ? z(j) : 0.0;
        }
        std::fill(blocked.begin(), blocked.end(), false);
        w = Gradient(G, c, x);
    }
    return result;
}

TNnlsResult SolveNnls(const MatrixXd& A, const VectorXd& b, const TNnlsOptions& options)
{
    // Eigen's products of empty matrices read through a null pointer.
    if (A.cols() == 0)
        return SolveNnlsNormal(MatrixXd(0, 0), VectorXd(0), options);
    MatrixXd G = MatrixXd::Zero(A.cols(), A.cols());
    G.selfadjointView<Eigen::Lower>().rankUpdate(A.transpose());
    const VectorXd c = A.transpose() * b;
    return SolveNnlsNormal(G, c, options);
}

}  // namespace spectra
