// The current of one trap given by its peak (TPeak), with its partial
// derivatives with respect to the peak parameters: what a least-squares fit
// of a measured curve needs, exact from the closed forms. Units: Units.h.
//
// First and general order in this form do not depend on T0 or β at all:
//   ln(I/Im) = xm − x − (b/(b−1))·ln(1 + ((b−1)/b)·R),   x = E/kT, xm = E/kTm,
//   R = (E/kTm²)·exp(E/kTm)·F(Tm, T)
// (first order: ln(I/Im) = xm − x − R). The shapes of the Gaussian
// distribution, OTOR and mixed order do depend on T0 (how far the traps have
// emptied by Tm); their ν/β follows from the peak condition at Tm, solved
// when the curve is made (about 0.3 ms for the Gaussian, 2 µs for the others).
//
// A curve holds no state that evaluation changes: its const members may be
// called from several threads at once.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "kinetics/Trap.h"

namespace kinetics {

namespace detail {
struct TOrderPeak;
struct TReleasePeakCurve;
}  // namespace detail

// I (A) and ∂I/∂Im (1), ∂I/∂Tm (A/K), ∂I/∂E (A/eV; E0 for Gaussian),
// ∂I/∂b (A), ∂I/∂σ (A/eV), ∂I/∂R (A) and ∂I/∂α (A). Derivatives with respect
// to a parameter the kinetics does not have are 0; OTOR's Fill is a fixed
// parameter, with no derivative.
struct TCurrentGradient {
    double I = 0;
    double dIm = 0;
    double dTm = 0;
    double dE = 0;
    double db = 0;
    double dSigma = 0;
    double dR = 0;
    double dAlpha = 0;
};

// How the logarithm of a quantity moves with the peak parameters:
// ∂/∂Im (1/A), ∂/∂Tm (1/K), ∂/∂E (1/eV), ∂/∂b, ∂/∂σ (1/eV), ∂/∂R, ∂/∂α; 0
// for a parameter the kinetics does not have.
struct TLogGradient {
    double dIm = 0;
    double dTm = 0;
    double dE = 0;
    double db = 0;
    double dSigma = 0;
    double dR = 0;
    double dAlpha = 0;
};

class TPeakCurve {
public:
    // T0 (K) is where heating starts: no current below it, and the Gaussian's
    // shape depends on it. Needs Tm >= T0. Throws EKineticsInput for invalid
    // parameters; EKineticsRange when no Gaussian distribution peaks at Tm.
    TPeakCurve(const TPeak& peak, double T0);

    // The current (A) at T (K, > 0). Throws EKineticsInput for T <= 0 or
    // non-finite.
    double Current(double T) const;
    void Currents(const double* T, std::size_t count, double* I) const;
    std::vector<double> Currents(const std::vector<double>& T) const;

    TCurrentGradient CurrentAndGradient(double T) const;
    void CurrentsAndGradients(const double* T, std::size_t count, TCurrentGradient* out) const;
    std::vector<TCurrentGradient> CurrentsAndGradients(const std::vector<double>& T) const;

    // ν (Hz) for heating at β (K/min), from the peak condition. Throws
    // EKineticsRange when it exceeds the double range.
    double FrequencyFactor(double betaKPerMin) const;
    // Nt (1/cm²) for the heating's β and electrode area S, from Im (its
    // T0 is the curve's). Throws EKineticsRange when it exceeds the double
    // range.
    double TrapDensity(const THeating& heating) const;

    // ∇ln ν and ∇ln Nt, exact: what the standard errors of ν and Nt need
    // from a fit's covariance of the peak parameters (σ²(ln ν) = ∇ᵀ·C·∇).
    // Neither depends on β or S, which only scale ν and Nt. The trap density's
    // needs Im > 0 (EKineticsRange otherwise).
    TLogGradient FrequencyFactorLogGradient() const;
    TLogGradient TrapDensityLogGradient() const;

    const TPeak& Peak() const { return peak_; }
    double T0() const { return T0_; }

private:
    bool IsGaussian() const;
    detail::TOrderPeak OrderCurvePeak() const;

    TPeak peak_;
    double T0_ = 0;
    double lnRate_ = 0;                 // ln(ν/β), ln 1/K with β in K/s
    double lnNtFactor_ = 0;             // first and general order: ln(q·S·β·Nt/Im), Nt in 1/m²
    double peakE1s_ = 0, peakE2s_ = 0;  // first and general order: e^x·E1(x), e^x·E2(x) at x = E/kTm
    // Gaussian: at Tm, the scaled integrals over E the current and its
    // derivatives are ratios to, and how ln(ν/β) moves with Tm, E0 and σ.
    double logScaleM_ = 0;
    double uM_ = 0, uRateM_ = 0, uE0M_ = 0, uSigmaM_ = 0;
    double dRateDTm_ = 0, dRateDE0_ = 0, dRateDSigma_ = 0;
    // OTOR and mixed order: the solved peak condition and what the curve
    // and its gradient need of it (shared by copies, never changed).
    std::shared_ptr<const detail::TReleasePeakCurve> release_;
};

}  // namespace kinetics
