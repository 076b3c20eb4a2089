/*
 * Sums the panel integrals of current over temperature. Dividing by the heating rate in K/s turns
 * this into charge, and dividing that by e·area, converted per cm², gives trap density. Each step
 * stops with a reason when its optional input is absent.
 */
#include "analysis/Charge.h"

#include "Checks.h"
#include "Integration.h"
#include "core/Units.h"

namespace analysis {

using namespace detail;

TCharge ReleasedCharge(const TPreparedCurve& c, std::optional<double> betaKPerMin, std::optional<double> area)
{
    CheckPositive(betaKPerMin, "昇温速度", "K/min");
    CheckPositive(area, "電極面積", "m²");
    TCharge charge;
    long double sum = 0;
    for (double panel : PanelIntegrals(c))
        sum += panel;
    charge.integral = static_cast<double>(sum);
    if (!betaKPerMin) {
        charge.reason = "電荷には昇温速度が必要です";
        return charge;
    }
    // The integral has units of current·K, so dividing by K/s leaves current·s.
    charge.Q = charge.integral / core::KPerSFromKPerMin(*betaKPerMin);
    if (!area) {
        charge.reason = "トラップ密度には電極面積が必要です";
        return charge;
    }
    charge.Nt = core::PerCm2FromPerM2(*charge.Q / (core::kElementaryCharge * *area));
    return charge;
}

}  // namespace analysis
