// One CVODE integrator for the rate equations: the SUNDIALS context, the
// state vector, the dense matrix and its solver, owned together and freed
// together. Stiff BDF with the analytic Jacobian of TRateEquations. Private
// to the rates library; SUNDIALS' headers stay in Cvode.cpp.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "rates/RateEquations.h"

namespace rates::detail {

// What the equations need to know of the stage being integrated, in the
// stage's own time τ (from 0): T(τ) = TemperatureK + BetaKPerS·τ.
struct TStageDrive {
    double TemperatureK = 0;
    double BetaKPerS = 0;
    double G = 0;

    double TemperatureAt(double tau) const { return TemperatureK + BetaKPerS * tau; }
};

class TCvode {
public:
    // absoluteTolerance holds one value per component of the state.
    TCvode(const TRateEquations& equations, double relativeTolerance, const std::vector<double>& absoluteTolerance);
    ~TCvode();
    TCvode(const TCvode&) = delete;
    TCvode& operator=(const TCvode&) = delete;

    // A new stage from y at τ = 0, integrated up to τ = endS (> 0) and no
    // further.
    void Start(const TStageDrive& drive, const std::vector<double>& y, double endS);

    enum class TStep { Continue, StageEnd, Failed };
    // One internal step; StageEnd once τ has reached endS. After Failed,
    // FailureReason() says why, in the user's words and CVODE's.
    TStep Step();
    std::string FailureReason() const;
    double Tau() const;
    // The state after the last step, and interpolated within it.
    const double* State() const;
    // Throws ERatesIntegration when τ lies outside the last step.
    void StateAt(double tau, std::vector<double>& y) const;

    struct TImpl;

private:
    std::unique_ptr<TImpl> impl_;
};

}  // namespace rates::detail
