// What the frequency factor of a power law (TFrequencyLaw) says about the
// physics behind it. Units: Units.h, and the cross-section in cm².
//
// a = 2, a semiconductor's emission rate: ν(T) = σn·v_th(T)·Nc(T) with the
// carrier's thermal velocity v_th = √(3kT/m*) and the band's effective
// density of states Nc = 2·(2π·m*·kT/h²)^(3/2), m* = (m*/m0)·m0; both grow
// so that ν ∝ T², and σn = ν300 / (v_th(300 K)·Nc(300 K)).
//
// a = 1, Eyring's activated state: ν(T) = (kT/h)·e^(ΔS/k) and E = ΔH, so
// ΔS = k·ln(h·ν300/(k·300 K)).
//
// k is the window's 1.381e-23 J/K (so that E/kT is the curve's own); h and m0
// are CODATA 2018's.
#pragma once

namespace kinetics {

inline constexpr double kPlanckJs = 6.62607015e-34;
inline constexpr double kElectronMassKg = 9.1093837015e-31;

// σn (cm²) from ν at 300 K (Hz) and m*/m0 (> 0). Throws EKineticsInput for
// ν300 <= 0 or m*/m0 <= 0 (or either non-finite).
double CaptureCrossSectionCm2(double nu300, double massRatio);
// The inverse: ν at 300 K (Hz) of σn (cm²).
double EmissionNu300(double sigmaCm2, double massRatio);

// ΔH (eV) and ΔS, as ΔS/k and in eV/K, of a trap of E (eV) and ν300 (Hz).
struct TActivatedState {
    double DeltaHEv = 0;
    double DeltaSOverK = 0;
    double DeltaSEvPerK = 0;
};
TActivatedState ActivatedStateOf(double E, double nu300);
// The inverse: ν at 300 K of ΔS/k.
double EyringNu300(double deltaSOverK);

}  // namespace kinetics
