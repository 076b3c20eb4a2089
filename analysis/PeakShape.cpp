/*
 * Estimates activation energies from a peak's temperature Tm and its widths τ, δ and ω. Each width
 * gives c·kTm²/width − b·2kTm, with c and b taken from a first-order set, a second-order set, or a
 * general-order set that varies linearly with the symmetry factor μg. PeakShapeEnergies always
 * computes the first- and second-order energies. It adds the general-order energies, and an order
 * read from a μg table, only when μg is in range; otherwise it records why not. ChenEnergies runs
 * only the general-order case.
 */
#include "analysis/PeakShape.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>

#include "core/Numbers.h"
#include "core/PhysicalConstants.h"

namespace analysis {

namespace {

#include "ShapeFactorTable.inc"

struct TConstants {
    // One c and b pair for each of τ, δ and ω.
    double cTau, bTau, cDelta, bDelta, cOmega, bOmega;
};

constexpr TConstants kFirstOrder{1.51, 1.58, 0.976, 0, 2.52, 1};
constexpr TConstants kSecondOrder{1.81, 2.0, 1.71, 0, 3.54, 1};

TConstants GeneralOrder(double muG)
{
    // At μg = 0.42 these equal kFirstOrder. At μg = 0.52 they give cτ = 1.81, bτ = 2.0, cδ ≈ 1.71
    // and cω = 3.54, which nearly matches kSecondOrder.
    const double d = muG - 0.42;
    return {1.51 + 3.0 * d, 1.58 + 4.2 * d, 0.976 + 7.3 * d, 0, 2.52 + 10.2 * d, 1};
}

TChenEnergies Energies(const TConstants& k, double Tm, std::optional<double> tau, std::optional<double> delta,
                       std::optional<double> omega)
{
    // kTm2 is k·Tm².
    const double kTm = core::kBoltzmannEv * Tm, kTm2 = kTm * Tm;
    auto energy = [&](std::optional<double> width, double c, double b) -> std::optional<double> {
        // A missing, zero, negative or NaN width drops only that width's energy.
        if (!width || !(*width > 0))
            return std::nullopt;
        return c * kTm2 / *width - b * 2 * kTm;
    };
    return {energy(tau, k.cTau, k.bTau), energy(delta, k.cDelta, k.bDelta), energy(omega, k.cOmega, k.bOmega)};
}

}  // namespace

TChenEnergies ChenEnergies(double Tm, std::optional<double> tau, std::optional<double> delta,
                           std::optional<double> omega, double muG)
{
    // The negated comparison also rejects NaN.
    if (!std::isfinite(Tm) || !(Tm > 0))
        throw EAnalysisInput("ピーク温度 " + core::ValueText(Tm) + " K は正の有限の値ではありません");
    return Energies(GeneralOrder(muG), Tm, tau, delta, omega);
}

std::optional<double> OrderFromSymmetry(double muG, double u)
{
    constexpr std::size_t rows = std::size(kTableRatios), columns = std::size(kTableOrders);
    if (!std::isfinite(muG) || !std::isfinite(u))
        return std::nullopt;
    // The row of μg over b at u, linear in ln u between the table's rows.
    const double lnU = std::log(std::clamp(u, kTableRatios[0], kTableRatios[rows - 1]));
    std::size_t r = 0;
    // Stopping at r + 2 keeps r + 1 a valid row, which leaves w in [0, 1].
    while (r + 2 < rows && lnU > std::log(kTableRatios[r + 1]))
        ++r;
    const double w = (lnU - std::log(kTableRatios[r])) / (std::log(kTableRatios[r + 1]) - std::log(kTableRatios[r]));
    double row[columns];
    for (std::size_t j = 0; j < columns; ++j)
        row[j] = (1 - w) * kTableMuG[r][j] + w * kTableMuG[r + 1][j];
    // μg rises with b: invert the row piece by piece.
    if (muG < row[0] || muG > row[columns - 1])
        return std::nullopt;
    std::size_t j = 0;
    while (j + 2 < columns && muG > row[j + 1])
        ++j;
    const double t = (muG - row[j]) / (row[j + 1] - row[j]);
    return kTableOrders[j] + t * (kTableOrders[j + 1] - kTableOrders[j]);
}

TPeakShape PeakShapeEnergies(const TPeak& peak)
{
    if (!std::isfinite(peak.Tm) || !(peak.Tm > 0))
        throw EAnalysisInput("ピーク温度 " + core::ValueText(peak.Tm) + " K は正の有限の値ではありません");
    TPeakShape shape;
    const auto tau = peak.Tau(), delta = peak.Delta(), omega = peak.Omega();
    shape.firstOrder = Energies(kFirstOrder, peak.Tm, tau, delta, omega);
    shape.secondOrder = Energies(kSecondOrder, peak.Tm, tau, delta, omega);
    // Any reason from the half-width search is kept even when some energies exist.
    shape.reason = peak.halfWidthReason;
    const auto muG = peak.MuG();
    if (!muG)
        return shape;
    if (*muG < kGeneralOrderMinMuG || *muG > kGeneralOrderMaxMuG) {
        shape.reason = "μg = " + core::ValueText(*muG) + " は一般次数の定数の範囲（" +
            core::ValueText(kGeneralOrderMinMuG) + "–" + core::ValueText(kGeneralOrderMaxMuG) + "）の外です";
        return shape;
    }
    shape.generalOrder = Energies(GeneralOrder(*muG), peak.Tm, tau, delta, omega);
    if (shape.generalOrder.omega)
        shape.order = OrderFromSymmetry(*muG, *shape.generalOrder.omega / (core::kBoltzmannEv * peak.Tm));
    if (!shape.order)
        shape.reason = "μg = " + core::ValueText(*muG) + " に当たる次数が 0.5–3 の範囲にありません";
    return shape;
}

}  // namespace analysis
