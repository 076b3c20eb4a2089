// A Gaussian distribution of first-order levels: the integrals over the
// activation energy that its current, its peak condition and their
// derivatives are made of. Private to the kinetics library.
//
// At temperature T every level E contributes, up to factors common to all,
//   f(E) = exp(φ(E)),  φ(E) = −(E−E0)²/(2σ²) − E/kT − a·F(E; T0, T),
// a = ν/β. φ is strictly concave in E (F is convex in E), so f has one mode
// and tails that fall at least exponentially: the quadrature finds the mode,
// steps out from it until the tails are negligible and integrates the pieces
// by adaptive Gauss–Kronrod (15 points, QUADPACK's error estimate).
#pragma once

namespace kinetics::detail {

struct TLevels {
    double E0 = 0;      // eV
    double Sigma = 0;   // eV, > 0
    double lnRate = 0;  // ln(ν/β), β in K/s
    double T0 = 0;      // K
};

// What to integrate besides ∫f.
enum TLevelWants : unsigned {
    kLevelGradient = 1,       // the derivatives of ∫f by ln a, E0, σ
    kLevelSlope = 2,          // ∂/∂T of ∫f and its second derivative
    kLevelSlopeGradient = 4,  // the derivatives of ∂/∂T ∫f by ln a, E0, σ
};

// Every integral is of f·exp(−logScale) over E > 0 (logScale = φ at the
// mode, so that none overflows); U = 0 with logScale = −inf where no level
// is left.
struct TLevelIntegrals {
    double logScale = 0;
    double U = 0;
    double URate = 0, UE0 = 0, USigma = 0;     // ∂U/∂ln a, ∂U/∂E0, ∂U/∂σ
    double UT = 0, UTT = 0;                    // ∂U/∂T, ∂²U/∂T²
    double UTRate = 0, UTE0 = 0, UTSigma = 0;  // ∂²U/∂T∂(ln a, E0, σ)
};

// The relative tolerance of ∫f for curves, and the tighter one for the
// solutions of peak conditions (whose noise would move ν/β, and with it the
// far tail); the panels' rounding floor is 1.1e-14.
constexpr double kCurveTolerance = 1e-12;
constexpr double kPeakTolerance = 3e-14;

// For T >= T0.
TLevelIntegrals IntegrateLevels(const TLevels& levels, double T, unsigned wants, double tolerance = kCurveTolerance);

inline constexpr double kSqrtTwoPi = 2.5066282746310002;

// ln of the distribution's normalization over E > 0, σ·√(2π)·Φ(E0/σ).
double LevelsLnNorm(double E0, double sigma);

}  // namespace kinetics::detail
