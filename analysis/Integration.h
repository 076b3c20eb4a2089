// ∫I dT between neighbouring samples, by the cubic that matches the current
// and its slope at both ends (the trapezoid with its end correction):
//   ∫[a,b] I dT ≈ h/2·(I_a + I_b) + h²/12·(I'_a − I'_b),   h = b − a,
// exact for cubics on any spacing, so a 1 K grid integrates a peak to far
// below any measurement's error; on a uniform grid the corrections cancel
// except at the ends.
#pragma once

#include <cstddef>
#include <vector>

#include "analysis/Curve.h"

namespace analysis::detail {

// Panel k is the integral from T[k] to T[k+1] (size − 1 panels), using the
// measured current and the smoothed slope.
inline std::vector<double> PanelIntegrals(const TPreparedCurve& c)
{
    std::vector<double> panels(c.size() - 1);
    for (std::size_t k = 0; k + 1 < c.size(); ++k) {
        const double h = c.T[k + 1] - c.T[k];
        panels[k] = h * 0.5 * (c.I[k] + c.I[k + 1]) + h * h / 12 * (c.slope[k] - c.slope[k + 1]);
    }
    return panels;
}

}  // namespace analysis::detail
