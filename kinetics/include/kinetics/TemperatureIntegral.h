// The temperature integral of linear heating,
//   F(T0, T) = ∫[T0,T] exp(−E/kT′) dT′ = T·E2(E/kT) − T0·E2(E/kT0)   (K),
// evaluated without the cancellation of that difference: relative error
// below 1e-14 for every E/kT, however close T lies to T0.
#pragma once

namespace kinetics {

// E in eV (> 0), T0 and T in K (> 0, finite; T < T0 gives the negative
// integral). Underflows to 0 only where the integral is below about 1e-308.
// Throws EKineticsInput for invalid arguments.
double TemperatureIntegral(double E, double T0, double T);

}  // namespace kinetics
