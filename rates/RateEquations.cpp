/*
 * Copies each trap's and centre's parameters into parallel vectors, then evaluates the rate
 * equations on a flat state laid out as traps, centres, n_c, n_v. Derivatives, Jacobian and
 * Release each refill the mutable rate_ scratch through EscapeRates before reading it, so two
 * calls on one object must not overlap. Balance and Scale reduce a state to the numbers the
 * simulation's neutrality check compares.
 */
#include "rates/RateEquations.h"

#include <cmath>

#include "core/PhysicalConstants.h"
#include "core/Units.h"

namespace rates {

TRateEquations::TRateEquations(const TModel& model)
{
    for (const TTrapLevel& trap : model.Traps) {
        N_.push_back(trap.N);
        E_.push_back(trap.E);
        Nu_.push_back(trap.Nu);
        A_.push_back(trap.A);
    }
    for (const TCentre& centre : model.Centres) {
        M_.push_back(centre.M);
        Ah_.push_back(centre.Ah);
        B_.push_back(centre.B);
        radiative_.push_back(centre.Radiative ? 1 : 0);
    }
    // Sized once to the trap count so that const methods can have EscapeRates write into it
    // without allocating.
    rate_.resize(N_.size());
}

void TRateEquations::EscapeRates(double T, double* rate) const
{
    const double kT = core::kBoltzmannEv * T;
    // A trap with Nu zero gets exactly 0, so a thermally disconnected trap releases nothing at any
    // T.
    for (std::size_t i = 0; i < N_.size(); ++i)
        rate[i] = Nu_[i] == 0 ? 0.0 : Nu_[i] * std::exp(-E_[i] / kT);
}

void TRateEquations::Derivatives(const double* y, double T, double G, double* dydt) const
{
    const std::size_t I = Traps();
    const std::size_t J = Centres();
    const double nc = y[NcIndex()];
    const double nv = y[NvIndex()];
    EscapeRates(T, rate_.data());
    double trapped = 0;      // Σ dnᵢ/dt
    double recombined = 0;   // Σ Bⱼ mⱼ n_c
    double holesCaught = 0;  // Σ Ahⱼ (Mⱼ − mⱼ) n_v
    for (std::size_t i = 0; i < I; ++i) {
        // Each trap's net rate is also what the conduction band loses to it, so it is summed into
        // trapped rather than recomputed.
        dydt[i] = A_[i] * (N_[i] - y[i]) * nc - rate_[i] * y[i];
        trapped += dydt[i];
    }
    for (std::size_t j = 0; j < J; ++j) {
        const double m = y[I + j];
        const double holes = Ah_[j] * (M_[j] - m) * nv;
        const double recombinations = B_[j] * m * nc;
        dydt[I + j] = holes - recombinations;
        holesCaught += holes;
        recombined += recombinations;
    }
    // With these sums the balance's rate cancels exactly: (G − trapped − recombined) + trapped −
    // (G − holesCaught) − (holesCaught − recombined) = 0.
    dydt[NcIndex()] = G - trapped - recombined;
    dydt[NvIndex()] = G - holesCaught;
}

void TRateEquations::Jacobian(const double* y, double T, double* Jm) const
{
    const std::size_t I = Traps();
    const std::size_t J = Centres();
    const std::size_t D = Size();
    const std::size_t c = NcIndex();
    const std::size_t v = NvIndex();
    const double nc = y[c];
    const double nv = y[v];
    for (std::size_t k = 0; k < D * D; ++k)
        Jm[k] = 0;
    // Column-major: with D = 4, at(1, 2) is Jm[9].
    auto at = [&](std::size_t row, std::size_t column) -> double& { return Jm[column * D + row]; };
    EscapeRates(T, rate_.data());
    double captureFromBand = 0;  // ∂(dn_c/dt)/∂n_c
    for (std::size_t i = 0; i < I; ++i) {
        const double free = A_[i] * (N_[i] - y[i]);
        at(i, i) = -(A_[i] * nc + rate_[i]);
        at(i, c) = free;
        // n_c's equation holds −dnᵢ/dt, so this is the negated diagonal term; column i then sums
        // to zero with n_c and nᵢ both counted positive.
        at(c, i) = A_[i] * nc + rate_[i];
        captureFromBand += free;
    }
    double holeCapture = 0;  // −∂(dn_v/dt)/∂n_v
    for (std::size_t j = 0; j < J; ++j) {
        const std::size_t k = I + j;
        const double m = y[k];
        const double empty = Ah_[j] * (M_[j] - m);
        at(k, k) = -(Ah_[j] * nv + B_[j] * nc);
        // Both ∂(dn_c/dt)/∂n_c terms are gathered here as positive amounts and negated once at the
        // end: Σᵢ Aᵢ(Nᵢ − nᵢ) from retrapping and Σⱼ Bⱼmⱼ from recombination.
        at(k, c) = -B_[j] * m;
        at(k, v) = empty;
        at(c, k) = -B_[j] * nc;
        // dn_v/dt holds −Ahⱼ(Mⱼ − mⱼ)n_v, whose derivative in mⱼ is +Ahⱼ n_v; n_c has no effect on
        // n_v, so that entry stays zero.
        at(v, k) = Ah_[j] * nv;
        captureFromBand += B_[j] * m;
        holeCapture += empty;
    }
    at(c, c) = -captureFromBand;
    at(v, v) = -holeCapture;
}

double TRateEquations::Luminescence(const double* y) const
{
    const double nc = y[NcIndex()];
    double sum = 0;
    // Only radiative centres' recombinations count toward the TL signal.
    for (std::size_t j = 0; j < Centres(); ++j)
        if (radiative_[j])
            sum += B_[j] * y[Traps() + j] * nc;
    return sum;
}

double TRateEquations::Release(const double* y, double T) const
{
    // Refills the scratch at this T, since the last call may have used another temperature.
    EscapeRates(T, rate_.data());
    double sum = 0;
    for (std::size_t i = 0; i < Traps(); ++i)
        sum += rate_[i] * y[i];
    return sum;
}

double TRateEquations::Balance(const double* y) const
{
    // Electrons in the band and traps count positive, holes in the band and centres negative.
    double sum = y[NcIndex()] - y[NvIndex()];
    for (std::size_t i = 0; i < Traps(); ++i)
        sum += y[i];
    for (std::size_t j = 0; j < Centres(); ++j)
        sum -= y[Traps() + j];
    return sum;
}

double TRateEquations::Scale(const double* y) const
{
    double sum = 0;
    // Sum of magnitudes, the reference the simulation divides the balance's drift by.
    for (std::size_t k = 0; k < Size(); ++k)
        sum += std::fabs(y[k]);
    return sum;
}

}  // namespace rates
