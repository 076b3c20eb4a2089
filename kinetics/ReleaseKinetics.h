// The kinetics whose emptying depends on the heating only through the one
// scaled temperature integral s(T) = (1/β)∫[T0,T] ν(T′)·e^(−E/kT′) dT′: the
// trapped fraction y = n/n0 solves dy/ds = −g(y), y(0) = 1, and the current
// is I = q·S·n0·ν(T)·e^(−E/kT)·g(y(s)).
//
//   first order    g = y                   y = e^(−s)
//   general order  g = y^b                 y = (1 + (b−1)·s)^(−1/(b−1))
//   OTOR           g = y²/((1−R)·y + R/f)   (R/f)·(1/y − 1) − (1−R)·ln y = s
//   mixed order    g = y·(α·y + 1 − α)     y = 1/(1 + expm1((1−α)·s)/(1−α))
//
// OTOR (one trap, one recombination centre in quasi-equilibrium) is
// dn/dt = −ν·e^(−E/kT)·n²/(n + R·(N − n)) with n0 = f·N; mixed order is
// dn/dt = −ν′·n·(n + c)·e^(−E/kT) with α = n0/(n0 + c) and ν = ν′·(n0 + c).
// Private to the kinetics library.
#pragma once

#include "kinetics/Trap.h"

namespace kinetics::detail {

// One kinetics of the list above with its parameters, and what its formulas
// use of them.
struct TRelease {
    TKinetics kinetics = TKinetics::FirstOrder;
    double b = 1;                   // general order
    double R = 1, fill = 1;         // OTOR
    double rho = 1, c = 0, rc = 1;  // OTOR: R/f, 1 − R, and ρ + c = 1 + R·(1 − f)/f (>= 1)
    double lnRhoOverC = 0;          // OTOR: ln(ρ/|c|)
    double alpha = 0, alphaC = 1;   // mixed order: α and 1 − α
};

// For the kinetics of the list (Gaussian is not one of them).
TRelease MakeRelease(TKinetics kinetics, double b, double R, double fill, double alpha);

// G = ln g(y(s)), −inf once the traps are empty (or s is +inf), with its
// derivatives by s and by the kinetics' own parameter p (b, R or α; 0 for
// first order). Derivatives are 0 where G is −inf.
struct TReleaseValue {
    double G = 0;
    double Gs = 0, Gss = 0;
    double Gp = 0, Gsp = 0;
};

// s >= 0. withDerivatives false leaves everything but G at 0.
TReleaseValue Release(const TRelease& release, double s, bool withDerivatives);

// OTOR's ζ = −ln y for s >= 0: the root of ρ·(e^ζ − 1) + (1 − R)·ζ = s. Away
// from R = 1 started from Lambert's W (W0 below R = 1, W−1 above it) and
// polished by Newton's iteration on that equation in a form that cancels
// nothing; within kNearSecondOrder of R = 1, where the W form divides by
// 1 − R, from second order's ζ = log1p(s/ρ). Absolute error a few units in
// the last place of max(1, ζ).
double OtorDepletion(const TRelease& release, double s);
inline constexpr double kNearSecondOrder = 1e-2;

}  // namespace kinetics::detail
