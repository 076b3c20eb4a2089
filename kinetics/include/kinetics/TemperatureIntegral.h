// The temperature integral of linear heating,
//   F(T0, T) = ∫[T0,T] exp(−E/kT′) dT′ = T·E2(E/kT) − T0·E2(E/kT0)   (K),
// evaluated without the cancellation of that difference, however close T
// lies to T0: relative error below 1e-13 for E/kT up to 300 (the rounding of
// E/kT itself, which F feels times E/kT, is most of it).
#pragma once

namespace kinetics {

// E in eV (> 0), T0 and T in K (> 0, finite; T < T0 gives the negative
// integral). Underflows to 0 only where the integral is below about 1e-308.
// Throws EKineticsInput for invalid arguments.
double TemperatureIntegral(double E, double T0, double T);

}  // namespace kinetics
