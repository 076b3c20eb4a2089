// Activation energies from the shape of one peak (Chen 1969; Chen and
// McKeever, Theory of Thermoluminescence and Related Phenomena, 1997):
//   E_α = c_α·kTm²/α − b_α·2kTm,   α = τ, δ or ω,
// with the constants of first-order, of second-order and of general-order
// kinetics (those depending on the symmetry factor μg = δ/ω), and the order
// b that a general-order peak of this μg and E/kTm has.
#pragma once

#include <optional>
#include <string>

#include "analysis/Peaks.h"

namespace analysis {

struct TChenEnergies {
    std::optional<double> tau, delta, omega;  // eV
};

struct TPeakShape {
    TChenEnergies firstOrder;
    TChenEnergies secondOrder;
    // With the μg-dependent constants: the values to report for a peak of
    // unknown order (they equal the first-order ones at μg = 0.42).
    TChenEnergies generalOrder;
    std::optional<double> order;  // b, from μg and E_ω/kTm
    std::string reason;           // why anything above is missing
};

// Chen's general-order constants were derived for orders from about 0.7 to
// 2.5; μg outside this range belongs to no single general-order peak.
constexpr double kGeneralOrderMinMuG = 0.35;
constexpr double kGeneralOrderMaxMuG = 0.58;

// The energies of a peak from its Tm, T1 and T2 (E_τ needs T1, E_δ needs T2,
// E_ω and the general-order values need both).
TPeakShape PeakShapeEnergies(const TPeak& peak);

// Chen's energies from the widths (K) of a peak at Tm (K), with the constants
// of the symmetry factor muG (0.42 gives the first-order constants). For
// start values from a width estimated some other way.
TChenEnergies ChenEnergies(double Tm, std::optional<double> tau, std::optional<double> delta,
                           std::optional<double> omega, double muG);

// The kinetic order b of a general-order peak with symmetry factor muG and
// u = E/kTm, from a table of the closed-form peak's μg over b = 0.5–3 and
// u = 5–150 (u is held within that range); missing outside b = 0.5–3.
std::optional<double> OrderFromSymmetry(double muG, double u);

}  // namespace analysis
