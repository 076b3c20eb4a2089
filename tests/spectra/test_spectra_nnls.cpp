// The non-negative least-squares solver against the exhaustive answer of
// small problems: every subset of the variables solved unconstrained, the
// best of the non-negative ones. And the Kuhn–Tucker conditions of larger
// problems, warm starts, the deadline.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <random>

#include <Eigen/QR>

#include "spectra/Nnls.h"

namespace {

using Eigen::MatrixXd;
using Eigen::VectorXd;
using spectra::SolveNnls;
using spectra::TNnlsOptions;

// Uniform in [−1, 1) from the fully specified mt19937_64.
class TUniform {
public:
    explicit TUniform(std::uint64_t seed)
        : engine_(seed)
    {
    }
    // engine_() >> 11 keeps the top 53 bits, a value in [0, 2^53). Scaling by 2^-52 maps it to [0,
    // 2), and subtracting 1 gives [-1, 1). The largest draw, 2^53 − 1, lands just under 1.
    double operator()() { return double(engine_() >> 11) * 0x1.0p-52 - 1; }

private:
    std::mt19937_64 engine_;
};

// The exact solution by enumeration: 2^n unconstrained solves.
VectorXd BruteForceNnls(const MatrixXd& A, const VectorXd& b)
{
    const Eigen::Index n = A.cols();
    VectorXd best = VectorXd::Zero(n);
    // The empty subset, x = 0 with residual ‖b‖², is the starting best, so the loop begins at mask
    // 1. If no subset has a non-negative solution with a smaller residual, zero is returned.
    double bestResidual = b.squaredNorm();
    // The set bits of each mask pick the columns to keep. With n = 7 that is 127 non-empty
    // subsets, each solved once.
    for (unsigned mask = 1; mask < (1u << n); ++mask) {
        std::vector<Eigen::Index> index;
        for (Eigen::Index j = 0; j < n; ++j)
            if (mask & (1u << j))
                index.push_back(j);
        MatrixXd sub(A.rows(), Eigen::Index(index.size()));
        for (std::size_t k = 0; k < index.size(); ++k)
            sub.col(Eigen::Index(k)) = A.col(index[k]);
        // Column-pivoted QR also gives a least-squares solution when sub has more columns than
        // rows, as in the 4×7 case.
        const VectorXd z = sub.colPivHouseholderQr().solve(b);
        // A subset whose unconstrained solution has a negative entry is no candidate. The
        // constrained minimum is the unconstrained solution on its own support, so it is always
        // among the subsets kept.
        if ((z.array() < 0).any())
            continue;
        VectorXd x = VectorXd::Zero(n);
        for (std::size_t k = 0; k < index.size(); ++k)
            x(index[k]) = z(Eigen::Index(k));
        const double residual = (A * x - b).squaredNorm();
        // The comparison is strict, so on a tie the earlier mask stays.
        if (residual < bestResidual) {
            bestResidual = residual;
            best = x;
        }
    }
    return best;
}

struct TProblemCase {
    const char* name;
    int rows, columns;
    // Columns made nearly parallel: x_j's column is mixed this much with the
    // one before (0: independent).
    double collinearity;
    // b = A·x_true + noise, x_true with every second entry 0; or minus that.
    double sign;
    double noise;
};

void MakeProblem(const TProblemCase& c, std::uint64_t seed, MatrixXd& A, VectorXd& b)
{
    TUniform u(seed);
    A.resize(c.rows, c.columns);
    for (int i = 0; i < c.rows; ++i)
        for (int j = 0; j < c.columns; ++j)
            A(i, j) = u();
    for (int j = 1; j < c.columns; ++j)
        A.col(j) = (1 - c.collinearity) * A.col(j) + c.collinearity * A.col(j - 1);
    VectorXd x(c.columns);
    for (int j = 0; j < c.columns; ++j)
        x(j) = j % 2 == 0 ? 1 + u() * 0.5 : 0.0;
    // A sign of −1 flips b. With noise 0, the case named "in the negative cone" uses this.
    b = c.sign * (A * x);
    for (int i = 0; i < c.rows; ++i)
        b(i) += c.noise * u();
}

TEST(Nnls, MatchesTheExhaustiveSolutionOfSmallProblems)
{
    // Each row gives, in order, the name, rows, columns, collinearity, sign and noise.
    const TProblemCase cases[] = {
        {"random, overdetermined", 12, 6, 0, 1, 0.5},
        {"exact fit in the positive cone", 10, 5, 0, 1, 0},
        {"in the negative cone: x = 0", 10, 5, 0, -1, 0},
        {"nearly collinear columns", 14, 7, 0.95, 1, 0.05},
        {"underdetermined", 4, 7, 0, 1, 0.3},
        {"one column", 6, 1, 0, 1, 0.2},
    };
    for (const TProblemCase& c : cases) {
        for (std::uint64_t seed = 1; seed <= 20; ++seed) {
            SCOPED_TRACE(std::string(c.name) + ", seed " + std::to_string(seed));
            MatrixXd A;
            VectorXd b;
            MakeProblem(c, seed, A, b);
            const spectra::TNnlsResult result = SolveNnls(A, b);
            ASSERT_TRUE(result.converged);
            EXPECT_TRUE((result.x.array() >= 0).all());
            const VectorXd exact = BruteForceNnls(A, b);
            // The minimum is unique in the residual; in x where A has full
            // column rank.
            const double residual = (A * result.x - b).squaredNorm();
            const double exactResidual = (A * exact - b).squaredNorm();
            // The tolerance grows with 1 + residual, so it works both for an exact fit (residual
            // 0) and for a large residual.
            EXPECT_NEAR(residual, exactResidual, 1e-10 * (1 + exactResidual));
            // When columns outnumber rows, many x give the same minimum, so only the residual is
            // compared.
            if (c.rows >= c.columns) {
                EXPECT_LE((result.x - exact).norm(), 1e-7 * (1 + exact.norm()));
            }
            // The passive flags must mark exactly the strictly positive entries, no more and no
            // fewer.
            for (Eigen::Index j = 0; j < result.x.size(); ++j)
                EXPECT_EQ(result.passive[std::size_t(j)], result.x(j) > 0);
        }
    }
}

// x ≥ 0, the gradient Aᵀ(b − A·x) ≤ 0 where x = 0 and 0 where x > 0.
void ExpectKuhnTucker(const MatrixXd& A, const VectorXd& b, const VectorXd& x)
{
    const VectorXd w = A.transpose() * (b - A * x);
    // Tolerances are relative to the largest |Aᵀb|, so they follow the problem's scale.
    const double scale = (A.transpose() * b).cwiseAbs().maxCoeff();
    for (Eigen::Index j = 0; j < x.size(); ++j) {
        EXPECT_GE(x(j), 0);
        if (x(j) > 0) {
            EXPECT_NEAR(w(j), 0, 1e-9 * scale) << j;
        } else {
            EXPECT_LE(w(j), 1e-9 * scale) << j;
        }
    }
}

TEST(Nnls, MeetsTheKuhnTuckerConditionsOfLargerProblems)
{
    for (const TProblemCase& c :
         {TProblemCase{"random", 80, 40, 0, 1, 0.5}, TProblemCase{"collinear", 120, 60, 0.9, 1, 0.01}}) {
        SCOPED_TRACE(c.name);
        MatrixXd A;
        VectorXd b;
        // A fixed seed makes each failure repeatable.
        MakeProblem(c, 7, A, b);
        const spectra::TNnlsResult result = SolveNnls(A, b);
        EXPECT_TRUE(result.converged);
        ExpectKuhnTucker(A, b, result.x);
    }
}

TEST(Nnls, AWarmStartFromAnyPassiveSetEndsAtTheSameSolution)
{
    MatrixXd A;
    VectorXd b;
    MakeProblem({"random", 60, 30, 0.5, 1, 0.3}, 3, A, b);
    const spectra::TNnlsResult cold = SolveNnls(A, b);
    // The warm starts are all passive, none passive, the cold solution's own set, and every third
    // variable. The length of 30 matches A's columns.
    std::vector<std::vector<bool>> starts{std::vector<bool>(30, true), std::vector<bool>(30, false), cold.passive};
    std::vector<bool> alternate(30);
    for (std::size_t j = 0; j < 30; ++j)
        alternate[j] = j % 3 == 0;
    starts.push_back(alternate);
    for (const std::vector<bool>& start : starts) {
        TNnlsOptions options;
        options.warmStart = start;
        const spectra::TNnlsResult warm = SolveNnls(A, b, options);
        EXPECT_TRUE(warm.converged);
        // Every start must reach the cold answer to within a relative 1e-9 of its norm.
        EXPECT_LE((warm.x - cold.x).norm(), 1e-9 * cold.x.norm());
    }
    // From its own solution there is nothing left to do.
    TNnlsOptions options;
    options.warmStart = cold.passive;
    // Starting from the optimal passive set, the solver must confirm optimality without a single
    // iteration.
    EXPECT_EQ(SolveNnls(A, b, options).iterations, 0);
}

TEST(Nnls, APassedDeadlineReturnsAFeasiblePointUnconverged)
{
    MatrixXd A;
    VectorXd b;
    MakeProblem({"random", 60, 30, 0, 1, 0.3}, 5, A, b);
    TNnlsOptions options;
    // The deadline is one second in the past, so it has already passed when the call begins. The
    // point returned must still be non-negative.
    options.deadline = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    const spectra::TNnlsResult result = SolveNnls(A, b, options);
    EXPECT_FALSE(result.converged);
    EXPECT_TRUE((result.x.array() >= 0).all());
}

TEST(Nnls, AnEmptyProblemIsSolved)
{
    // With zero columns there is nothing to solve. The result is an empty x, marked converged.
    const spectra::TNnlsResult result = SolveNnls(MatrixXd(3, 0), VectorXd::Ones(3));
    EXPECT_TRUE(result.converged);
    EXPECT_EQ(result.x.size(), 0);
}

}  // namespace
