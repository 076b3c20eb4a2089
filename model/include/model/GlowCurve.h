// The glow curve of one discrete trap level, first-order kinetics, no
// retrapping, sampled at 1 K steps while the sample is heated at a constant
// rate:
//   I(T) = q νt Nt S exp(-Et/kT) exp(-(νt/β) ∫[T0,T] exp(-Et/kT') dT')
// the integral by a trapezoid rule over fixed 0.1 K panels.
#pragma once

#include <cmath>
#include <functional>

#include "model/Errors.h"

namespace model {

// The seven inputs in SI units, in this order.
struct TTscParameters {
    double Et = 0;  // J
    double Vt = 0;  // 1/s
    double BetaKPerS = 0;
    double Nt = 0;    // 1/m²
    double T0 = 0;    // K
    double Tend = 0;  // K
    double S = 0;     // m²
};

// One sample of the curve.
struct TTscPoint {
    double T = 0;  // K
    double I = 0;  // A
};

using TTscPointReceiver = std::function<void(const TTscPoint&)>;

// Walks the steps T0, T0+1, ... up to Tend, calling onPoint once per step in
// increasing temperature, and returns the peak (the first step with the
// largest current; the first step with current 0 when no current exceeds 0).
// Exchanges p.T0 and p.Tend first when T0 > Tend.
// Throws EZeroDivide, EInvalidOp or EOverflow at the operation where the fault
// arises (points already delivered stay delivered), and EWalkLimit before the
// first point when the walk could not end: a span over kMaxSpan kelvin or a
// temperature whose magnitude reaches kMaxAbsTemperature.
TTscPoint ComputeTscCurve(TTscParameters& p, const TTscPointReceiver& onPoint);

// The steps ComputeTscCurve takes, T0, T0+1, ... up to Tend, with the same
// exchange of T0 and Tend and the same refusals before the first step, but
// no current: for curves of another method on the walk's own temperatures.
// Throws EWalkLimit (or EInvalidOp for a NaN input) before the first step.
void WalkTscSteps(TTscParameters& p, const std::function<void(double T)>& onStep);

constexpr double kMaxSpan = 1000000.0;       // K: at most 1,000,001 steps
constexpr double kMaxAbsTemperature = 1e15;  // K: 0.1 K still advances below 2^50

// The arguments at which the exponential stops being an ordinary value:
// at or below kExpUnderflow it is exactly 0, at or above kExpOverflow the
// overflow fault.
constexpr double kExpUnderflow = -708.39599609375;
constexpr double kExpOverflow = 709.7822265625;

// The exponential the walk uses, with those limits, on a double argument.
inline long double TscExp(double argument)
{
    if (argument <= kExpUnderflow)
        return 0;
    if (argument >= kExpOverflow)
        throw EOverflow();
    return std::exp(static_cast<long double>(argument));
}

}  // namespace model
