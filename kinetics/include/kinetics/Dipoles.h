// Dipolar relaxation: the thermally stimulated depolarisation current of
// dipoles frozen in by poling, in the dielectric's own terms, over the trap
// kinetics. Units: Units.h; polarisation in C/m², field in V/m, dipole
// moment in debye (3.33564e-30 C·m), times in s.
//
// Heated at β, the dipoles relax with τ(T) = 1/ν(T): the polarisation decays
// as dP/dt = −P/τ and the current is I = S·P/τ — first-order release with P
// for q·Nt, so that a relaxation is a first-order trap (TrapOfDipoles) with
//   ν = 1/τ0 and Nt = P0/q,
// under the same frequency laws:
//   Arrhenius  τ(T) = τ0·exp(E/kT)
//   Eyring     τ(T) = (h/kT)·exp(−ΔS/k)·exp(ΔH/kT)   (the law a = 1, E = ΔH;
//              FrequencyLaw.h)
//   VFT        τ(T) = τ0·exp(E/k(T − T∞))
// and, for Arrhenius relaxations, a Gaussian distribution of E about E0
// with width σ (over E > 0, normalised there): the trap's Gaussian kinetics.
//
// The polarisation of poling at Tp for tp under the field Ep, with N dipoles
// of moment μ per m³ (Langevin–Debye orientation, the local field taken as
// the applied one, P far below saturation):
//   P_eq(Tp) = N·μ²·Ep/(3·k·Tp),   P0 = P_eq(Tp)·(1 − exp(−tp/τ(Tp))).
// With a Gaussian distribution each level polarises by its own τ(Tp);
// PolarisationOf gives the mean over the levels.
#pragma once

#include "kinetics/Trap.h"

namespace kinetics {

inline constexpr double kDebyeCm = 3.33564e-30;

enum class TRelaxation { Arrhenius, Eyring, Vft };

// One relaxation: E (eV; ΔH for Eyring, E0 with a distribution), τ0 (s;
// Arrhenius and VFT), ΔS/k (Eyring), T∞ (K; VFT), σ (eV; Arrhenius only, 0
// a single relaxation) and the polarisation P0 (C/m²) heating starts from.
struct TDipoles {
    TRelaxation Relaxation = TRelaxation::Arrhenius;
    double E = 0;
    double Tau0S = 0;
    double DeltaSOverK = 0;
    double TInfK = 0;
    double SigmaEv = 0;
    double P0CPerM2 = 0;
};

struct TPoling {
    double TpK = 0;
    double TpS = 0;
    double EpVPerM = 0;
    double DensityPerM3 = 0;  // N
    double MomentDebye = 0;   // μ
};

// τ(T) (s) at T > T∞ (K). Throws EKineticsInput for invalid parameters.
double RelaxationTimeS(const TDipoles& dipoles, double T);

// P_eq(Tp) and P0 of the poling (C/m²) for the relaxation's τ(Tp).
struct TPolarisation {
    double EquilibriumCPerM2 = 0;
    double FrozenCPerM2 = 0;
};
TPolarisation PolarisationOf(const TDipoles& dipoles, const TPoling& poling);

// The first-order (or Gaussian) trap that carries the relaxation.
TTrap TrapOfDipoles(const TDipoles& dipoles);

// A trap read as a relaxation (ν, Nt and the law into τ0 or ΔS, T∞ and P0):
// what a fit's component says in the dielectric's terms. Throws
// EKineticsInput unless the trap is first order or Gaussian, under a
// constant law (Arrhenius), a = 1 (Eyring) or VFT.
TDipoles DipolesOfTrap(const TTrap& trap);

}  // namespace kinetics
