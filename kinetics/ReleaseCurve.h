// Both forms of a trap whose kinetics is a release function of the scaled
// integral (ReleaseKinetics.h) under a frequency law (LawIntegrals.h):
// OTOR and mixed order always, first and general order under a law other
// than a constant ν (the closed forms of OrderKinetics.h take those).
// Private to the kinetics library.
//
// Trap form: ln I = ln(q·S·ν·Nt) + ln φ(T) + G(s),  s = (ν/β)·ψ(T).
// Peak form: ν/β from the peak condition at Tm,
//   P = ∂ln φ/∂T(Tm) + G′(s_m)·(ν/β)·φ(Tm) = 0,
// solved when the curve is made; then ln(I/Im) = ln φ(T) − ln φ(Tm) + G(s) −
// G(s_m), and the derivatives of ν/β by Tm, E and the kinetics' parameter
// from P's own derivatives (implicit differentiation), exact.
#pragma once

#include "LawIntegrals.h"
#include "ReleaseKinetics.h"
#include "kinetics/Trap.h"

namespace kinetics::detail {

struct TReleaseTrap {
    TRelease release;
    TLawSpec law;
};

// OTOR and mixed order, and first and general order under a law other
// than a constant ν.
bool UsesRelease(const TTrap& trap);
bool UsesRelease(const TPeak& peak);
TReleaseTrap MakeReleaseTrap(const TTrap& trap, double T0);
TReleaseTrap MakeReleaseTrap(const TPeak& peak, double T0);

// ln I − ln(q·S·ν·Nt) at T >= T0, lnRate = ln(ν/β) (β in K/s).
double ReleaseLnCurrent(const TReleaseTrap& trap, double lnRate, double T);

// The slope of ln I at T >= T0 and its own derivative by T: the peak
// condition of a trap.
struct TSlope {
    double value = 0;
    double derivative = 0;
};
TSlope ReleaseSlope(const TReleaseTrap& trap, double lnRate, double T);

// The trap that peaks at Tm, and what its curve and gradient need.
struct TReleasePeak {
    double Tm = 0;
    TLawPoint atPeak;
    double lnRate = 0;  // ln(ν/β)
    double sM = 0;      // s at Tm
    double rateM = 0;   // (ν/β)·φ(Tm), 1/K
    TReleaseValue gM;   // at s_m, with derivatives
    // d ln(ν/β) by Tm (1/K), E (1/eV) and the kinetics' parameter.
    double rateTm = 0, rateE = 0, rateP = 0;
};

// Throws EKineticsRange when no trap of the kinetics peaks at Tm.
TReleasePeak SolveReleasePeak(const TReleaseTrap& trap, double Tm);

// ln(I/Im) at T >= T0, and its derivatives by Tm, E and the kinetics'
// parameter (0 where no current flows).
struct TReleaseShape {
    double lnShape = 0;
    double dTm = 0, dE = 0, dP = 0;
};
TReleaseShape ReleasePeakShape(const TReleaseTrap& trap, const TReleasePeak& peak, double T, bool withGradient);

// A peak-form curve's state: the trap and its solved peak.
struct TReleasePeakCurve {
    TReleaseTrap trap;
    TReleasePeak peak;
};

// ln(q·S·β·Nt/Im) (Nt in 1/m², β in K/s) and its gradient by Tm, E and the
// kinetics' parameter.
struct TReleaseTrapLogs {
    double lnQSBetaNtOverIm = 0;
    double ntTm = 0, ntE = 0, ntP = 0;
};
TReleaseTrapLogs ReleaseTrapLogs(const TReleasePeak& peak);

}  // namespace kinetics::detail
