// The exponential integrals every curve here is made of, scaled so that no
// argument the library meets can overflow or underflow them:
//   E1s(x) = e^x E1(x),  E2s(x) = e^x E2(x),   E_n(x) = ∫[1,∞) e^(−xt) t^(−n) dt,
// and the integrals between two arguments, scaled by the lower one,
//   K_n(lo, hi) = e^lo ∫[lo,hi] e^(−u) u^(−n) du,   n = 1, 2,
// With u = E/kT, K_2 gives the temperature integral and K_1 its derivative
// with respect to E. Private to the kinetics library.
#pragma once

#include "kinetics/Units.h"

namespace kinetics::detail {

// E/kT (E in eV, T in K): +inf only where the true value exceeds the double
// range, never NaN.
inline double Reduced(double E, double T)
{
    return E / T / core::kBoltzmannEv;
}

struct TScaledE12 {
    double e1 = 0;  // e^x E1(x)
    double e2 = 0;  // e^x E2(x)
};

// For x > 0 (x may be +inf: both 0). Relative error a few units in the last
// place.
TScaledE12 ScaledExpIntegrals(double x);

struct TKernels {
    double k1 = 0;
    double k2 = 0;
};

// K_1 and K_2 for lo > 0 and hi = lo + gap, gap >= 0 (may be +inf), without
// the cancellation of a difference of closed forms when the gap is small.
// The gap is an argument of its own because the callers form it from a
// temperature difference, T − T0, which is exact; lo and hi rounded apart
// would leave it with no correct digit at T − T0 = 1e-6 K.
//
// A caller that evaluates many kernels with one end in common (a peak-form
// curve: every kernel runs to or from E/kTm) may pass the scaled integrals
// at that end, lo's or hi's, which then are not computed again.
TKernels ScaledKernels(double lo, double gap, const TScaledE12* atLo = nullptr, const TScaledE12* atHi = nullptr);

// K_2 alone (the currents need no more).
double ScaledKernel2(double lo, double gap, const TScaledE12* atLo = nullptr, const TScaledE12* atHi = nullptr);

// The kernels of a power law (T/300 K)^a, for real a:
//   H_p(lo, gap) = e^lo ∫[lo, lo+gap] (lo/u)^p e^(−u) du,
// k1 = H_(1+a) and k2 = H_(2+a); at a = 0 they are lo·K_1 and lo²·K_2. lo > 0,
// gap >= 0 (may be +inf), as ScaledKernels. Relative error a few units in the
// last place times max(1, |p|).
TKernels ScaledPowerKernels(double a, double lo, double gap);

// e^x·E_p(x) = e^x ∫[1,∞) e^(−xt) t^(−p) dt for real p, x > 0: by its
// continued fraction from x = 1 on, below from the incomplete gamma function
// (E_p(x) = x^(p−1)·Γ(1−p, x)). x may be +inf (0).
double ScaledExpIntegral(double p, double x);

}  // namespace kinetics::detail
