#include "kinetics/TemperatureIntegral.h"

#include <cmath>

#include "Checks.h"
#include "ExpIntegrals.h"
#include "kinetics/Units.h"

namespace kinetics {

double TemperatureIntegral(double E, double T0, double T)
{
    detail::RequirePositive(E, "活性化エネルギー E");
    detail::RequirePositive(T0, "昇温開始温度 T0");
    detail::CheckTemperature(T);
    if (T == T0)
        return 0;
    // With u = E/kT′: F = (E/k)·∫[lo, hi] e^(−u) u^(−2) du over the ordered
    // ends lo = E/kTmax, hi = E/kTmin = lo + gap; as a product of factors that cannot
    // overflow, F = Tmax·lo·K2(lo, hi)·e^(−lo).
    const double Tmax = std::fmax(T0, T);
    const double lo = detail::Reduced(E, Tmax);
    if (std::isinf(lo))
        return T > T0 ? 0.0 : -0.0;
    const double Tmin = std::fmin(T0, T);
    const double gap = lo * ((Tmax - Tmin) / Tmin);
    const double F = Tmax * (lo * detail::ScaledKernel2(lo, gap)) * std::exp(-lo);
    return T > T0 ? F : -F;
}

}  // namespace kinetics
