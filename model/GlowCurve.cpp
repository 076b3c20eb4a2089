#include "model/GlowCurve.h"

#include <cmath>

#include "core/PhysicalConstants.h"
#include "model/Errors.h"
#include "model/FloatEnvironment.h"

namespace model {

namespace {

// Extended division with the faults of the trapping environment: x/0 is the
// division-by-zero fault, 0/0 the invalid operation. Every value reaching here
// is finite (inputs are doubles, extended products of doubles cannot leave
// the extended range), so no other operand can fault.
inline long double Divide(long double numerator, long double denominator)
{
    if (denominator == 0) {
        if (numerator == 0)
            throw EInvalidOp();
        throw EZeroDivide();
    }
    return numerator / denominator;
}

// exp(−Et / (k·T)) at a panel edge or step, rounded to double once for the
// argument. `scaledT` is k·T (or T·k) in extended.
inline double ExpArgument(long double minusEt, long double scaledT)
{
    return StoreDouble(Divide(minusEt, scaledT));
}

void CheckWalkBounds(const TTscParameters& p)
{
    // A NaN can only come from a caller other than the input reader; under the
    // trapping environment comparing it is the invalid operation.
    for (const double v : {p.Et, p.Vt, p.BetaKPerS, p.Nt, p.T0, p.Tend, p.S})
        if (std::isnan(v))
            throw EInvalidOp();
    if (!(p.Tend - p.T0 <= kMaxSpan))
        throw EWalkLimit("測定開始温度から測定終了温度までの幅は 1000000 K までです");
    if (!(std::fabs(p.T0) < kMaxAbsTemperature && std::fabs(p.Tend) < kMaxAbsTemperature))
        throw EWalkLimit("測定温度の絶対値は 1E15 K 未満にしてください");
}

}  // namespace

TTscPoint ComputeTscCurve(TTscParameters& p, const TTscPointReceiver& onPoint)
{
    const long double q = core::kElementaryCharge;
    const long double k = core::kBoltzmann;
    const long double tenth = 0.1;

    const double H = StoreDouble(q * p.Vt * p.Nt * p.S);
    double peakI = 0;
    if (p.T0 > p.Tend) {
        const double t = p.T0;
        p.T0 = p.Tend;
        p.Tend = t;
    }
    CheckWalkBounds(p);
    double peakT = p.T0;

    const long double minusEt = -1.0L * p.Et;
    const long double vt = p.Vt;
    const long double beta = p.BetaKPerS;

    // The panels of one step are a prefix of the next step's, so the running
    // sum and edge carry over: the same values, panel for panel, as
    // restarting at T0 for every step, at linear instead of quadratic cost.
    double sum = 0;
    double Tp = p.T0;
    // The right edge's exponential of the previous panel: its rounded argument
    // usually equals the next left edge's, and then so does its value.
    double lastArgument = NAN;
    double lastExp = 0;

    const long long maxSteps = static_cast<long long>(kMaxSpan) + 1;
    double T = p.T0;
    for (long long step = 0; step < maxSteps && T <= p.Tend; ++step) {
        while (Tp <= T) {
            const double argA = ExpArgument(minusEt, k * Tp);
            const double a = argA == lastArgument ? lastExp : static_cast<double>(TscExp(argA));
            const long double right = Tp + tenth;
            const double argB = ExpArgument(minusEt, right * k);
            const double b = argB == argA ? a : static_cast<double>(TscExp(argB));
            lastArgument = argB;
            lastExp = b;
            const double panel = StoreDouble((a + static_cast<long double>(b)) * tenth * 0.5L);
            sum = StoreDouble(sum + static_cast<long double>(panel));
            Tp = StoreDouble(right);
        }
        const long double edge = Divide(minusEt, k * T);
        const long double drain = Divide(vt * sum, beta);
        const double I = StoreDouble(TscExp(StoreDouble(edge - drain)) * H);
        onPoint(TTscPoint{T, I});
        if (I > peakI) {
            peakI = I;
            peakT = T;
        }
        T = StoreDouble(T + 1.0L);
    }
    return TTscPoint{peakT, peakI};
}

void WalkTscSteps(TTscParameters& p, const std::function<void(double T)>& onStep)
{
    if (p.T0 > p.Tend) {
        const double t = p.T0;
        p.T0 = p.Tend;
        p.Tend = t;
    }
    CheckWalkBounds(p);
    const long long maxSteps = static_cast<long long>(kMaxSpan) + 1;
    double T = p.T0;
    for (long long step = 0; step < maxSteps && T <= p.Tend; ++step) {
        onStep(T);
        // As the walk steps: in extended, rounded once.
        T = StoreDouble(T + 1.0L);
    }
}

}  // namespace model
