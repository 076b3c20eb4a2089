// The escape rate of a trap under its frequency law and the scaled
// temperature integral that every kinetics is a function of. Private to the
// kinetics library.
//
// The rate is ν·φ(T) with
//   φ(T) = (T/300 K)^a·exp(−E/k(T − T∞))
// and the integral ψ(T) = ∫[T0,T] φ dT′, so that s = (ν/β)·ψ. With
// u = E/k(T′ − T∞), lo = u(T), gap = u(T0) − lo (formed from T − T0):
//   ψ = (T/300 K)^a·(k(T − T∞)²/E)·e^(−lo)·H_2(lo, gap),
//   H_m(lo, gap) = e^lo ∫[lo, lo+gap] (lo/u)^m·(T′(u)/T)^a·e^(−u) du,
// normalised so that H_m ≈ 1 − e^(−gap) where E/kT is large; ∂ψ/∂E needs
// H_1. For a = 0 the factor in a is 1 and H_m = lo^m·K_m (ExpIntegrals.h):
// a VFT law with a constant prefactor is the Arrhenius integral of T − T∞,
// exactly. For a ≠ 0 (T∞ = 0 then: the two laws exclude each other)
// (T′(u)/T)^a = (lo/u)^a, and H_m is ScaledPowerKernels' H_(m+a), an
// incomplete gamma function.
#pragma once

#include <limits>

namespace kinetics::detail {

// What the integral of one trap depends on: E (eV), the law's a and T∞ (K),
// and where heating starts, T0 > T∞ (K).
inline constexpr double kLawReferenceK = 300;

struct TLawSpec {
    double E = 0;
    double a = 0;
    double TInf = 0;
    double T0 = 0;
    double lnEOverK = 0;  // ln(E/k), ln K
};

TLawSpec MakeLawSpec(double E, double a, double TInf, double T0);

// The law at one temperature T >= T0.
struct TLawPoint {
    double Teff = 0;                                          // T − T∞, K
    double x = 0;                                             // E/k(T − T∞)
    double lnPhi = 0;                                         // ln φ(T) = a·ln(T/300 K) − x
    double D = 0;                                             // ∂ln φ/∂T, 1/K
    double dD = 0;                                            // ∂²ln φ/∂T², 1/K²
    double lnPsi = -std::numeric_limits<double>::infinity();  // ln ψ(T), ln K; −inf at T0
    double psiE = 0;                                          // (∂ψ/∂E)/ψ, 1/eV (withE; 0 at T0)
};

TLawPoint LawAt(const TLawSpec& law, double T, bool withE);

// ln φ(T) − ln φ(Tm), formed from T − Tm so that it keeps its digits next to
// the peak.
double LawLnRatio(const TLawSpec& law, double T, const TLawPoint& atTm, double Tm);

}  // namespace kinetics::detail
