/*
 * Builds the discretised inversion at one ν. MakeGrid spaces the energy levels and gives them
 * trapezoid weights, and StackCurves joins the curves into one set of rows with a weight for each
 * curve. The TProblem constructor computes one kernel column for each reached level, scales each
 * column to unit norm, removes each curve's background columns through an orthonormal QR basis,
 * and forms the normal matrix and a second-difference roughness operator. Solve passes KᵀK +
 * λ·s·LᵀL to SolveNnlsNormal and maps the scaled unknowns back onto the whole grid, and the other
 * const methods reuse the same stored matrices. grid_ is held by reference, so the grid must
 * outlive the problem.
 */
#include "Problem.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include <Eigen/Cholesky>
#include <Eigen/QR>

#include "Features.h"
#include "core/Numbers.h"
#include "kinetics/KineticsErrors.h"
#include "kinetics/Trap.h"
#include "kinetics/TrapCurve.h"
#include "kinetics/Units.h"
#include "spectra/Nnls.h"
#include "spectra/SpectrumErrors.h"

namespace spectra::detail {

namespace {

using Eigen::Index;
using Eigen::MatrixXd;
using Eigen::VectorXd;

// A level counts as reached when the heating of every curve releases at
// least this fraction of it by the curve's last point. A level that shows
// less on some curve is seen there by its rising edge alone, which noise or
// a sloping background at the curve's end would pass for a great density of.
constexpr double kLeastReleasedFraction = 0.05;

}  // namespace

// levels − 1 intervals, so levels must be at least 2: EMin = 0.1, EMax = 0.5 and levels = 5 give
// step 0.1 and E = 0.1, 0.2, 0.3, 0.4, 0.5.
TGrid MakeGrid(double EMin, double EMax, std::size_t levels)
{
    TGrid grid;
    grid.step = (EMax - EMin) / double(levels - 1);
    grid.E.resize(levels);
    grid.weight.assign(levels, grid.step);
    for (std::size_t j = 0; j < levels; ++j)
        grid.E[j] = j + 1 == levels ? EMax : EMin + double(j) * grid.step;
    // The trapezoid rule gives half a step to each end point, so Σ weight = EMax − EMin.
    grid.weight.front() = grid.weight.back() = grid.step / 2;
    return grid;
}

// Rows follow the curves in order. A row weight of 1/max|I| brings each curve's largest current to
// 1, so a curve with larger currents does not outweigh the others.
TRows StackCurves(const std::vector<TSpectrumCurve>& curves)
{
    TRows rows;
    for (std::size_t c = 0; c < curves.size(); ++c) {
        const TSpectrumCurve& curve = curves[c];
        rows.curveBegin.push_back(rows.T.size());
        double largest = 0;
        for (const double I : curve.I)
            largest = std::max(largest, std::fabs(I));
        for (std::size_t i = 0; i < curve.T.size(); ++i) {
            rows.T.push_back(curve.T[i]);
            rows.y.push_back(curve.I[i]);
            rows.rowWeight.push_back(1 / largest);
            rows.curve.push_back(c);
        }
        // T need not be sorted, so the ends of a curve are its minimum and maximum, not its first
        // and last points.
        rows.T0.push_back(*std::min_element(curve.T.begin(), curve.T.end()));
        rows.TLast.push_back(*std::max_element(curve.T.begin(), curve.T.end()));
        rows.beta.push_back(curve.betaKPerMin);
    }
    // A closing sentinel, so that curve c always has rows [curveBegin[c], curveBegin[c + 1]), the
    // last curve included.
    rows.curveBegin.push_back(rows.T.size());
    return rows;
}

TProblem::TProblem(const TRows& rows, const TGrid& grid, const TNuOfLevel& nu, const std::optional<double>& area,
                   kinetics::TBackgroundKind background)
    : grid_(grid)
{
    const std::size_t curves = rows.T0.size();
    const Index n = Index(rows.T.size());
    // Currents of a level with Nt = 1/cm² on 1 m²; without an area, per unit
    // of q·S·n (1/s), so that g is the charge per eV.
    const double perCharge = 1 / (core::kElementaryCharge * core::PerM2FromPerCm2(1));
    const double unit = area ? *area / perCharge : 1.0;

    // Each curve's rows by increasing temperature, for the released fraction.
    std::vector<std::vector<std::size_t>> sorted(curves);
    for (std::size_t c = 0; c < curves; ++c) {
        sorted[c].resize(rows.curveBegin[c + 1] - rows.curveBegin[c]);
        std::iota(sorted[c].begin(), sorted[c].end(), rows.curveBegin[c]);
        // stable_sort keeps rows with equal T in their stacked order, so the trapezoid steps below
        // are zero-width there rather than reordered.
        std::stable_sort(sorted[c].begin(), sorted[c].end(),
                         [&](std::size_t a, std::size_t b) { return rows.T[a] < rows.T[b]; });
    }

    // The levels are looked at from the lowest: those that every curve's
    // heating empties at once are below the reach, and the first that some
    // curve does not empty to a noticeable fraction ends it (deeper levels
    // empty still less).
    std::vector<VectorXd> columns;
    std::size_t firstReached = grid.E.size();
    // Levels with no peak past the second point of any curve are skipped while no column has been
    // taken. The first such level after the reach has begun, or the first level that some curve
    // does not release enough of, ends the loop.
    for (std::size_t j = 0; j < grid.E.size(); ++j) {
        kinetics::TTrap trap;
        trap.E = grid.E[j];
        trap.Nu = nu(grid.E[j]);
        trap.Nt = 1;
        bool onAnyCurve = false;
        for (std::size_t c = 0; c < curves && !onAnyCurve; ++c) {
            // A level whose peak lies at or before the curve's second point
            // is emptied at once: it shows only as the first point's current.
            const std::size_t second = sorted[c][std::min<std::size_t>(1, sorted[c].size() - 1)];
            try {
                // EKineticsRange from PeakOf leaves onAnyCurve false, so that curve does not count
                // the level as seen.
                onAnyCurve =
                    kinetics::PeakOf(trap, kinetics::THeating{rows.T0[c], rows.beta[c], 1}).Tm > rows.T[second];
            } catch (const kinetics::EKineticsRange&) {
            }
        }
        if (!onAnyCurve) {
            if (!columns.empty())
                break;
            continue;
        }
        VectorXd column = VectorXd::Zero(n);
        bool released = true;
        for (std::size_t c = 0; c < curves; ++c) {
            const kinetics::TTrapCurve curve(trap, kinetics::THeating{rows.T0[c], rows.beta[c], 1});
            const double betaKPerS = core::KPerSFromKPerMin(rows.beta[c]);
            // By increasing T: past its peak a level's current only falls,
            // and once it is below the rounding of the largest the rest
            // is left 0.
            double largest = 0, fraction = 0;
            for (std::size_t k = 0; k < sorted[c].size(); ++k) {
                const std::size_t r = sorted[c][k];
                // Dividing by q and by Nt in 1/m² turns the current into the emptying rate of one
                // trap, so its integral over time (dt = dT/β) is the fraction of the level
                // released by the curve's last point.
                const double value = curve.Current(rows.T[r]) * perCharge;
                column(Index(r)) = value;
                if (k > 0) {
                    const std::size_t before = sorted[c][k - 1];
                    fraction += 0.5 * (column(Index(before)) + value) * (rows.T[r] - rows.T[before]) / betaKPerS;
                }
                // largest is updated only after this test, so the first point is always kept. The
                // rows left after the break keep the 0 the column was set to.
                if (value < largest * 1e-17)
                    break;
                largest = std::max(largest, value);
            }
            released = released && fraction >= kLeastReleasedFraction;
        }
        // Deeper levels release still less, so the first level that falls short ends the reach,
        // and every level after it is dropped as well.
        if (!released)
            break;
        if (columns.empty())
            firstReached = j;
        columns.push_back(std::move(column));
    }
    const std::size_t count = columns.size();
    // Too few reached levels throws ESpectrumInput with the grid range, the curves' overall T
    // range and the count; MisfitAt relies on this to mark a ν as out of reach.
    if (count < kMinLevels) {
        double lowest = rows.T0[0], highest = rows.TLast[0];
        for (std::size_t c = 0; c < curves; ++c) {
            lowest = std::min(lowest, rows.T0[c]);
            highest = std::max(highest, rows.TLast[c]);
        }
        throw ESpectrumInput("エネルギー格子 " + core::RangeText(grid.E.front(), grid.E.back()) +
                             " eV の準位は曲線の温度範囲 " + core::RangeText(lowest, highest) +
                             " K にほとんど現れません（現れる準位 " + std::to_string(count) +
                             " 個）。格子の範囲か ν を見直してください");
    }
    first_ = firstReached;

    const Index m = Index(count);
    rowWeight_ = Eigen::Map<const VectorXd>(rows.rowWeight.data(), n);
    yw_ = Eigen::Map<const VectorXd>(rows.y.data(), n).cwiseProduct(rowWeight_);
    K_.resize(n, m);
    scale_.resize(m);
    for (Index j = 0; j < m; ++j) {
        const std::size_t level = first_ + std::size_t(j);
        // Weighting by the row weight, the area unit and the trapezoid weight makes K·g the
        // weighted current of the distribution g. Each column is then divided by its norm, so x_j
        // = g_j·scale_j.
        VectorXd column = columns[std::size_t(j)].cwiseProduct(rowWeight_) * (unit * grid.weight[level]);
        const double norm = column.norm();
        // A zero or non-finite norm keeps scale 1, so the division below cannot produce a new
        // infinity or NaN.
        scale_(j) = norm > 0 && std::isfinite(norm) ? norm : 1.0;
        K_.col(j) = column / scale_(j);
    }
    if (!K_.allFinite())
        throw ESpectrumInput("ν が大きすぎて準位の電流が数の範囲を超えます");

    // The background's columns: a constant (and T) for each curve alone.
    const int terms = background == kinetics::TBackgroundKind::Linear ? 2
        : background == kinetics::TBackgroundKind::Constant           ? 1
                                                                      : 0;
    MatrixXd B = MatrixXd::Zero(n, Index(curves) * terms);
    for (std::size_t c = 0; c < curves && terms > 0; ++c) {
        // T is centred on the curve's middle and divided by its span, so the linear term lies in
        // [−0.5, 0.5]. The 1e-300 floor prevents a division by zero.
        const double mid = 0.5 * (rows.T0[c] + rows.TLast[c]);
        const double span = std::max(rows.TLast[c] - rows.T0[c], 1e-300);
        for (std::size_t r = rows.curveBegin[c]; r < rows.curveBegin[c + 1]; ++r) {
            B(Index(r), Index(c) * terms) = 1;
            if (terms == 2)
                B(Index(r), Index(c) * terms + 1) = (rows.T[r] - mid) / span;
        }
    }
    if (B.cols() > 0) {
        Eigen::HouseholderQR<MatrixXd> qr(B);
        // Multiplying by the thin identity takes only the first B.cols() columns of Q. Kp_ = (I −
        // QQᵀ)K then removes from each column its best background fit, so the background terms
        // need no sign constraint.
        Q_ = qr.householderQ() * MatrixXd::Identity(n, B.cols());
        Kp_ = K_ - Q_ * (Q_.transpose() * K_);
    } else {
        Q_.resize(n, 0);
        Kp_ = K_;
    }
    KtK_ = MatrixXd::Zero(m, m);
    KtK_.selfadjointView<Eigen::Lower>().rankUpdate(Kp_.transpose());
    // rankUpdate fills only the lower triangle. The mirror makes the matrix full, because Gram,
    // EffectiveParameters and ResolutionWidths read entries on both sides of the diagonal.
    KtK_.triangularView<Eigen::StrictlyUpper>() = KtK_.transpose();

    // ‖L·g‖ approximates (∫ g″² dE)^½, whatever the grid's step.
    const double h = grid.step;
    // With the second difference over h² standing for g″, the factor √h makes ‖L·g‖² a sum of
    // g″²·h, as in ∫g″² dE. Dividing by scale_ lets L act on x instead of g.
    const double factor = std::sqrt(h) / (h * h);
    L_ = MatrixXd::Zero(m - 2, m);
    for (Index i = 0; i + 2 < m; ++i) {
        L_(i, i) = factor / scale_(i);
        L_(i, i + 1) = -2 * factor / scale_(i + 1);
        L_(i, i + 2) = factor / scale_(i + 2);
    }
    LtL_ = L_.transpose() * L_;
    double traceK = 0, traceL = 0;
    for (Index j = 0; j < m; ++j) {
        traceK += KtK_(j, j) * scale_(j) * scale_(j);
        traceL += LtL_(j, j) * scale_(j) * scale_(j);
    }
    // Both traces are taken in g's units, since x = g·scale. The ratio s makes λ = 1 weigh
    // roughness and misfit alike by trace, whatever the kernel's size.
    penaltyScale_ = traceK > 0 ? traceK / traceL : 1.0;
}

VectorXd TProblem::WeightedData(const std::vector<double>& y) const
{
    // y must hold one value per row, in the same stacked order as StackCurves.
    return Eigen::Map<const VectorXd>(y.data(), Index(y.size())).cwiseProduct(rowWeight_);
}

MatrixXd TProblem::Gram(double lambda) const
{
    return KtK_ + (lambda * penaltyScale_) * LtL_;
}

// The data are projected like the kernel, so the background takes its best fit for every x. A warm
// start is used only when warmGrid covers the whole grid; its reached slice is taken from first_.
TSolution TProblem::Solve(double lambda, const std::vector<bool>& warmGrid, const VectorXd* data,
                          std::optional<TClock::time_point> deadline) const
{
    const VectorXd& y = data ? *data : yw_;
    // The explicit VectorXd gives both branches of the conditional the same type.
    const VectorXd yp = Q_.cols() > 0 ? VectorXd(y - Q_ * (Q_.transpose() * y)) : y;
    TNnlsOptions options;
    options.deadline = deadline;
    if (warmGrid.size() == grid_.E.size()) {
        options.warmStart.assign(warmGrid.begin() + std::ptrdiff_t(first_),
                                 warmGrid.begin() + std::ptrdiff_t(first_ + Count()));
    }
    const TNnlsResult nnls = SolveNnlsNormal(Gram(lambda), Kp_.transpose() * yp, options);
    TSolution solution;
    solution.x = nnls.x;
    solution.passive = nnls.passive;
    solution.converged = nnls.converged;
    solution.g.assign(grid_.E.size(), 0.0);
    for (Index j = 0; j < Index(Count()); ++j)
        solution.g[first_ + std::size_t(j)] = nnls.x(j) / scale_(j);
    solution.residual = (Kp_ * nnls.x - yp).norm();
    solution.roughness = (L_ * nnls.x).norm();
    solution.misfit =
        solution.residual * solution.residual + lambda * penaltyScale_ * solution.roughness * solution.roughness;
    return solution;
}

// The inverse of the slicing in Solve: the reached levels take the solution's passive flags and
// every other level is false.
std::vector<bool> TProblem::GridPassive(const TSolution& solution) const
{
    std::vector<bool> passive(grid_.E.size(), false);
    for (std::size_t j = 0; j < Count(); ++j)
        passive[first_ + j] = solution.passive[j];
    return passive;
}

// With the passive set fixed, the fit acts on those columns as x_P = G_PP⁻¹·(KᵀK)_PP·…, so the
// trace of G_PP⁻¹·(KᵀK)_PP counts the parameters of the levels. Each background column adds
// exactly one; an empty passive set leaves only those.
double TProblem::EffectiveParameters(double lambda, const TSolution& solution) const
{
    std::vector<Index> index;
    for (Index j = 0; j < Index(Count()); ++j)
        if (solution.passive[std::size_t(j)])
            index.push_back(j);
    const Index p = Index(index.size());
    if (p == 0)
        return double(Q_.cols());
    const MatrixXd G = Gram(lambda);
    MatrixXd Gp(p, p), Kp(p, p);
    for (Index a = 0; a < p; ++a)
        for (Index b = 0; b < p; ++b) {
            Gp(a, b) = G(index[std::size_t(a)], index[std::size_t(b)]);
            Kp(a, b) = KtK_(index[std::size_t(a)], index[std::size_t(b)]);
        }
    // LDLT is used because G_PP may be only semi-definite when λ is small.
    const MatrixXd H = Eigen::LDLT<MatrixXd>(Gp).solve(Kp);
    return double(Q_.cols()) + H.trace();
}

void TProblem::Curves(const TSolution& solution, std::vector<double>& fitted, std::vector<double>& background) const
{
    // The model uses the unprojected K_. The background is the projection of the weighted residual
    // onto Q, and dividing by the row weight returns the values to the measured current's units.
    const VectorXd model = K_ * solution.x;
    VectorXd backgroundW = VectorXd::Zero(model.size());
    if (Q_.cols() > 0)
        backgroundW = Q_ * (Q_.transpose() * (yw_ - model));
    fitted.resize(std::size_t(model.size()));
    background.resize(std::size_t(model.size()));
    for (Index r = 0; r < model.size(); ++r) {
        fitted[std::size_t(r)] = (model(r) + backgroundW(r)) / rowWeight_(r);
        background[std::size_t(r)] = backgroundW(r) / rowWeight_(r);
    }
}

std::vector<double> TProblem::ResolutionWidths(double lambda) const
{
    // R = (KᵀK + λ·s·LᵀL)⁻¹·KᵀK: column j is what the unconstrained solve
    // makes of one level at E_j.
    const MatrixXd R = Eigen::LDLT<MatrixXd>(Gram(lambda)).solve(KtK_);
    std::vector<double> widths(grid_.E.size(), NAN);
    std::vector<double> response(grid_.E.size(), 0.0);
    // response is reused for every j. Only reached entries are written, so those outside the reach
    // stay 0, and the peak search starts from first_.
    for (Index j = 0; j < Index(Count()); ++j) {
        std::size_t at = first_;
        for (Index i = 0; i < Index(Count()); ++i) {
            response[first_ + std::size_t(i)] = R(i, j) / scale_(i);
            if (response[first_ + std::size_t(i)] > response[at])
                at = first_ + std::size_t(i);
        }
        // A response with no positive maximum gets no width and stays NaN.
        if (response[at] > 0)
            widths[first_ + std::size_t(j)] = HalfMaximumWidth(grid_.E, response, first_, Last(), at);
    }
    return widths;
}

}  // namespace spectra::detail
