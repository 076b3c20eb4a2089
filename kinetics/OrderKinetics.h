// First and general order: the formulas both forms of a trap share. Private
// to the kinetics library.
#pragma once

#include "ExpIntegrals.h"

namespace kinetics::detail {

// log1p(y)/y, continuous through y = 0 (where it is 1), and its derivative
// by y (−1/2 there).
double Log1pRatio(double y);
double Log1pRatioSlope(double y);

// The exponent of the order factor, (b/(b−1))·ln(1 + (b−1)·A) for A >= 0:
// A itself at b = 1, +inf once the traps of b < 1 are exhausted
// ((1−b)·A >= 1).
double OrderExponent(double A, double b);

// A trap of first or general order by its peak; c = (b−1)/b is 0 for first
// order.
struct TOrderPeak {
    double Tm = 0;
    double E = 0;
    double xm = 0;  // E/kTm
    double b = 1;
    double c = 0;
    bool general = false;
    // e^xm·E1(xm) and e^xm·E2(xm), where every kernel of the curve begins or
    // ends: a curve evaluated at many temperatures sets them once.
    bool knowsPeakIntegrals = false;
    TScaledE12 atPeak;
};

TOrderPeak MakeOrderPeak(double Tm, double E, double b, bool general);

// ln(I/Im) at T (−inf where no current flows).
double OrderLnShape(const TOrderPeak& peak, double T);

// ln(I/Im) and its derivatives with respect to Tm, E and b (db 0 for first
// order). Derivatives are 0 where no current flows.
struct TOrderShapeGradient {
    double lnShape = 0;
    double dTm = 0;
    double dE = 0;
    double db = 0;
};
TOrderShapeGradient OrderLnShapeAndGradient(const TOrderPeak& peak, double T);

// The trap whose curve from T0 peaks at Tm, as ln(ν/β) (β in K/s, ln 1/K)
// and ln(q·S·β·Nt/Im) (Nt in 1/m²). With c = (b−1)/b and
//   ψ = xm²·K2(xm, E/kT0) = (E/kTm²)·e^xm·F(T0, Tm)   (0 <= ψ < 1),
// the peak condition gives α = (ν/β)·e^(−xm) = (xm/Tm)/(b − (b−1)ψ), and
//   Im = q·S·β·Nt·α·exp(−ψ·log1p(−cψ)/(−cψ)).
struct TOrderTrapLogs {
    double lnRate = 0;
    double lnQSBetaNtOverIm = 0;
};
TOrderTrapLogs OrderTrapLogs(const TOrderPeak& peak, double T0);

// The derivatives of both logarithms by Tm, E and b (b only for general
// order).
struct TOrderTrapLogGradient {
    double rateTm = 0, rateE = 0, rateB = 0;
    double ntTm = 0, ntE = 0, ntB = 0;
};
TOrderTrapLogGradient OrderTrapLogGradient(const TOrderPeak& peak, double T0);

}  // namespace kinetics::detail
