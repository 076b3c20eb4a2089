#include "analysis/Charge.h"

#include "Checks.h"
#include "Integration.h"

using namespace analysis_detail;

TCharge ReleasedCharge(const TPreparedCurve& c, std::optional<double> beta, std::optional<double> area)
{
    CheckPositive(beta, "昇温速度", "K/min");
    CheckPositive(area, "電極面積", "m²");
    TCharge charge;
    long double sum = 0;
    for (double panel : PanelIntegrals(c))
        sum += panel;
    charge.integral = static_cast<double>(sum);
    if (!beta) {
        charge.reason = "電荷には昇温速度が必要です";
        return charge;
    }
    charge.Q = charge.integral / PerSecond(*beta);
    if (!area) {
        charge.reason = "トラップ密度には電極面積が必要です";
        return charge;
    }
    // 1/m² to 1/cm².
    charge.Nt = *charge.Q / (kElementaryCharge * *area) * 1e-4;
    return charge;
}
