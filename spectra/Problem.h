// The discretised inversion at one ν: the kernel of the levels the curves
// reach, its normal equations with the background projected out, and the
// regularised non-negative solve. Private to the spectra library.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include <Eigen/Core>

#include "spectra/Spectrum.h"

namespace spectra::detail {

using TClock = std::chrono::steady_clock;

struct TGrid {
    std::vector<double> E;
    std::vector<double> weight;  // trapezoid weights: ∫g dE = Σ weight·g
    double step = 0;
};
TGrid MakeGrid(double EMin, double EMax, std::size_t levels);

// The curves stacked into one column of rows.
struct TRows {
    std::vector<double> T, y, rowWeight;  // rowWeight: 1/max|I| of the row's curve
    std::vector<std::size_t> curve;
    std::vector<std::size_t> curveBegin;  // curve c has rows [curveBegin[c], curveBegin[c + 1])
    std::vector<double> T0, TLast, beta;  // per curve: lowest and highest T, K/min
};
TRows StackCurves(const std::vector<TSpectrumCurve>& curves);

// ν of each level (Hz).
using TNuOfLevel = std::function<double(double E)>;

struct TSolution {
    Eigen::VectorXd x;          // scaled unknowns of the reached levels
    std::vector<bool> passive;  // x > 0
    std::vector<double> g;      // on the whole grid, 0 outside the reach
    double residual = 0;        // ‖weighted residual‖ with the background
    double roughness = 0;       // ‖L·g‖
    double misfit = 0;          // residual² + λ·s·roughness²
    bool converged = true;
};

class TProblem {
public:
    // Throws ESpectrumInput when fewer than kMinLevels levels lie within the
    // curves' reach.
    TProblem(const TRows& rows, const TGrid& grid, const TNuOfLevel& nu, const std::optional<double>& area,
             kinetics::TBackgroundKind background);

    // The levels reached: [first, last] of the grid.
    std::size_t First() const { return first_; }
    std::size_t Last() const { return first_ + std::size_t(scale_.size()) - 1; }
    std::size_t Count() const { return std::size_t(scale_.size()); }
    std::size_t Rows() const { return std::size_t(yw_.size()); }
    std::size_t BackgroundTerms() const { return std::size_t(Q_.cols()); }

    // The weighted data (the curves' rows over their largest current) with
    // another current in place of the measured one: a bootstrap replicate.
    Eigen::VectorXd WeightedData(const std::vector<double>& y) const;

    // The regularised non-negative solve at λ, warm-started from a passive
    // set over the whole grid (empty: cold). `data` as WeightedData gives it,
    // or empty for the measured curves.
    TSolution Solve(double lambda, const std::vector<bool>& warmGrid, const Eigen::VectorXd* data = nullptr,
                    std::optional<TClock::time_point> deadline = std::nullopt) const;

    // The passive set over the whole grid.
    std::vector<bool> GridPassive(const TSolution& solution) const;

    // trace of the hat matrix on the passive set, the background's terms
    // included: the effective number of parameters.
    double EffectiveParameters(double lambda, const TSolution& solution) const;

    // The inversion's current at every row (unweighted), and the background's.
    void Curves(const TSolution& solution, std::vector<double>& fitted, std::vector<double>& background) const;

    // The FWHM (eV) of the model resolution matrix's response to each
    // reached level at λ, unconstrained; NaN outside the reach.
    std::vector<double> ResolutionWidths(double lambda) const;

private:
    Eigen::MatrixXd Gram(double lambda) const;

    const TGrid& grid_;
    std::size_t first_ = 0;
    Eigen::VectorXd scale_;  // column norms of the weighted kernel, g = x/scale
    Eigen::MatrixXd K_;      // weighted kernel, columns scaled (rows × n)
    Eigen::MatrixXd Kp_;     // the same with the background projected out
    Eigen::MatrixXd Q_;      // orthonormal basis of the background's columns
    Eigen::VectorXd yw_;     // weighted data
    Eigen::VectorXd rowWeight_;
    Eigen::MatrixXd KtK_, LtL_;
    Eigen::MatrixXd L_;        // roughness in the scaled unknowns
    double penaltyScale_ = 1;  // s = trace(KᵀK)/trace(LᵀL) in g's units
};

}  // namespace spectra::detail
