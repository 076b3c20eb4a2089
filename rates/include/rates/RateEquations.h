// The right-hand side and the Jacobian of the rate equations (Model.h) on a
// flat state [n₁ … n_I, m₁ … m_J, n_c, n_v], for Simulate and for any
// integrator of a caller's own; nothing here knows a solver. One object
// serves one thread at a time (it keeps scratch space).
#pragma once

#include <cstddef>
#include <vector>

#include "rates/Model.h"

namespace rates {

class TRateEquations {
public:
    // The model's levels as they are (CheckModel is the caller's).
    explicit TRateEquations(const TModel& model);

    std::size_t Traps() const { return N_.size(); }
    std::size_t Centres() const { return M_.size(); }
    std::size_t Size() const { return N_.size() + M_.size() + 2; }
    std::size_t NcIndex() const { return Size() - 2; }
    std::size_t NvIndex() const { return Size() - 1; }

    // νᵢ·e^(−Eᵢ/kT) of every trap at T, into rate (Traps() entries).
    void EscapeRates(double T, double* rate) const;

    // dy/dt at temperature T with generation G. n_c's equation uses the very
    // numbers the traps' and centres' equations do, so that the rates of
    // change sum to zero in the charge balance to rounding.
    void Derivatives(const double* y, double T, double G, double* dydt) const;

    // ∂(dy/dt)/∂y into the column-major Size()×Size() matrix J (all of it
    // written). Its columns sum to zero with the signs of the charge balance.
    void Jacobian(const double* y, double T, double* J) const;

    // The outputs at one state: Σⱼ Bⱼ mⱼ n_c over the radiative centres, and
    // Σᵢ νᵢ e^(−Eᵢ/kT) nᵢ (cm⁻³ s⁻¹ both).
    double Luminescence(const double* y) const;
    double Release(const double* y, double T) const;

    // The charge balance n_c + Σn − n_v − Σm and the sum of the magnitudes.
    double Balance(const double* y) const;
    double Scale(const double* y) const;

private:
    std::vector<double> N_, E_, Nu_, A_;
    std::vector<double> M_, Ah_, B_;
    std::vector<char> radiative_;
    mutable std::vector<double> rate_;  // scratch for EscapeRates
};

}  // namespace rates
