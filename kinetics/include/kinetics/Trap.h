// One trap level and the heating that empties it, in either of the two forms
// a glow peak is given by, and the conversion between them. Units: Units.h.
//
// Kinetics (no retrapping for first order; n the trapped density, n0 = Nt):
//   first order     I = q·S·ν·n0·exp(−E/kT)·exp(−(ν/β)·F(T0,T))
//   general order   I = q·S·ν·n0·exp(−E/kT)·[1 + (b−1)(ν/β)·F(T0,T)]^(−b/(b−1))
//                   (May–Partridge, ν the effective frequency factor s′·n0^(b−1));
//                   b → 1 is first order, b = 2 second order; for b < 1 the
//                   traps are empty once (1−b)(ν/β)F reaches 1, and the current
//                   is 0 from there on
//   Gaussian        first-order levels whose energies are distributed normally
//                   about E0 with width σ (over E > 0, normalized there);
//                   σ = 0 is first order at E0. Each current is a quadrature
//                   over E, some 40 µs a point against 0.15 µs for the
//                   closed forms of first and general order
//   OTOR            one trap, one recombination centre, in quasi-equilibrium:
//                   dn/dt = −ν·exp(−E/kT)·n²/(n + R·(N − n)), R = An/Am the
//                   retrapping over the recombination coefficient, Nt = n0
//                   the filled traps and Fill = n0/N (1: saturated). Exact
//                   through Lambert's W for every R in (0, 1e10]: R → 0 is
//                   first order, R = 1 with Fill 1 second order
//   mixed order     dn/dt = −ν′·n·(n + c)·exp(−E/kT), α = n0/(n0 + c) in
//                   [0, 1), ν = ν′·(n0 + c) the initial escape rate of a
//                   trapped carrier: α = 0 is first order, α → 1 second
// with F the temperature integral (TemperatureIntegral.h). Every current is
// I = q·S·(−dn/dt). No current flows below T0, where heating starts.
//
// Every kinetics but the Gaussian takes a frequency law (TFrequencyLaw): the
// escape rate ν·exp(−E/kT) above becomes ν·(T/300 K)^a·exp(−E/kT) (a power
// law, ν the rate at 300 K) or ν·exp(−E/k(T − T∞)) (Vogel–Fulcher–Tammann),
// and F its integral ψ(T0, T) = ∫[T0,T] (T′/300 K)^a·exp(−E/k(T′ − T∞)) dT′.
// Both are exact: the power law's ψ is a difference of incomplete gamma
// functions Γ(−1−a, E/kT), VFT's is F itself of T − T∞.
#pragma once

namespace kinetics {

enum class TKinetics { FirstOrder, GeneralOrder, Gaussian, Otor, MixedOrder };

// How the escape frequency depends on temperature. {0, 0} is a constant ν;
// A ≠ 0 a power law (A = 2 a semiconductor's emission rate, A = 1 Eyring's
// activated state: FrequencyLaw.h reads ν as σn or ΔS); TInfK > 0 the Vogel
// temperature of a VFT law, below every temperature of the heating. The two
// exclude each other.
struct TFrequencyLaw {
    double A = 0;      // the exponent a of T/300 K, in [−10, 10]
    double TInfK = 0;  // T∞ (K), >= 0
};

inline bool IsConstantLaw(const TFrequencyLaw& law)
{
    return law.A == 0 && law.TInfK == 0;
}

// The heating: start temperature T0 (K), rate β (K/min), electrode area S (m²).
struct THeating {
    double T0 = 0;
    double BetaKPerMin = 0;
    double S = 0;
};

// A trap by its physics: E (eV; E0 for Gaussian), ν (Hz; at 300 K under a
// power law), Nt (1/cm²); b only for general order, σ (eV) only for
// Gaussian, R and Fill only for OTOR, α only for mixed order.
struct TTrap {
    TKinetics Kinetics = TKinetics::FirstOrder;
    double E = 0;
    double Nu = 0;
    double Nt = 0;
    double b = 1;
    double Sigma = 0;
    double R = 1;
    double Fill = 1;
    double Alpha = 0;
    TFrequencyLaw Law{};
};

// A trap by its glow peak: the current Im (A) at the peak temperature Tm (K),
// E (eV; E0 for Gaussian), b, σ, R, Fill, α and the law as in TTrap. Fits
// work in this form: its parameters are far less correlated than ν and E.
struct TPeak {
    TKinetics Kinetics = TKinetics::FirstOrder;
    double Im = 0;
    double Tm = 0;
    double E = 0;
    double b = 1;
    double Sigma = 0;
    double R = 1;
    double Fill = 1;
    double Alpha = 0;
    TFrequencyLaw Law{};
};

// The peak of the trap's curve, from the exact peak condition
// d ln I/dT = 0 (first order: βE/(kTm²) = ν·exp(−E/kTm)), solved by a
// safeguarded Newton iteration to steps of 1e-12 K (or 4 units in the last
// place of Tm where that is coarser); the rounding of the condition itself
// leaves Tm within about 1e-12 K. For a Gaussian whose shallowest levels make
// the current fall from T0 first, the peak is the main one above that fall.
// Throws EKineticsInput for invalid parameters, EKineticsRange when the
// current only falls from T0 (no peak above T0).
TPeak PeakOf(const TTrap& trap, const THeating& heating);

// The trap whose curve peaks at Tm with current Im: ν from the peak condition,
// Nt from Im. Needs Tm >= T0. Throws EKineticsInput for invalid parameters,
// EKineticsRange when ν or Nt would exceed the double range.
TTrap TrapOf(const TPeak& peak, const THeating& heating);

// Throw EKineticsInput with the user's message when a parameter the kinetics
// uses is invalid: non-finite, E <= 0, ν <= 0, Nt < 0, b <= 0, σ < 0,
// R outside (0, 1e10], Fill outside (0, 1], α outside [0, 1), a outside
// [−10, 10], T∞ < 0, a and T∞ both given, a law for the Gaussian, Im < 0,
// Tm <= 0; T0 <= 0, β <= 0, S <= 0. The messages of R, Fill, α, a and T∞
// carry the value given. The curves also need T0 > T∞.
void CheckTrap(const TTrap& trap);
void CheckPeak(const TPeak& peak);
void CheckHeating(const THeating& heating);

}  // namespace kinetics
