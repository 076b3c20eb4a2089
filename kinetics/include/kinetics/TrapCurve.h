// The current of one trap given by its physics (TTrap), at any temperature:
// the exact curve of linear heating, no walk. Units: Units.h.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "kinetics/Trap.h"

namespace kinetics {

namespace detail {
struct TReleaseTrap;
}

class TTrapCurve {
public:
    // Throws EKineticsInput for invalid parameters.
    TTrapCurve(const TTrap& trap, const THeating& heating);

    // The current (A) at T (K, > 0); 0 below T0 and once the traps are empty
    // to below the double range. Throws EKineticsInput for T <= 0 or
    // non-finite.
    double Current(double T) const;
    void Currents(const double* T, std::size_t count, double* I) const;
    std::vector<double> Currents(const std::vector<double>& T) const;

    const TTrap& Trap() const { return trap_; }
    const THeating& Heating() const { return heating_; }

private:
    TTrap trap_;
    THeating heating_;
    double lnH_ = 0;     // ln(q·S·ν·Nt) with Nt in 1/m², ln A
    double lnRate_ = 0;  // ln(ν/β), β in K/s: ln 1/K
    double lnNorm_ = 0;  // Gaussian: ln of the distribution's normalization
    // OTOR and mixed order: the kinetics and the law, prepared (shared by
    // copies, never changed).
    std::shared_ptr<const detail::TReleaseTrap> release_;
};

}  // namespace kinetics
