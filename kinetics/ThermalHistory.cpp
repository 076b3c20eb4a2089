#include "kinetics/ThermalHistory.h"

#include <cmath>
#include <limits>
#include <string>

#include "Checks.h"
#include "OrderKinetics.h"
#include "core/Numbers.h"
#include "kinetics/KineticsErrors.h"
#include "kinetics/TemperatureIntegral.h"
#include "kinetics/Units.h"

namespace kinetics {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

using detail::RequireFinite;
using detail::RequireNonNegative;
using detail::RequirePositive;

bool OnlyDose(const TThermalHistory& history)
{
    return !history.TstopK && !history.Dwell && !history.Polarisation;
}

// ln u0: the population the filling leaves, relative to Nt.
double LnFilled(const TThermalHistory& history, double E, double lnNu)
{
    double lnU0 = std::log(history.Dose);
    if (history.Polarisation) {
        const TPolarisation& p = *history.Polarisation;
        // g = ν·e^(−E/kTp)·tp as a logarithm first: ν·tp alone may overflow.
        const double lnG = lnNu - detail::Reduced(E, p.TpK) + std::log(p.TimeS);
        const double g = std::exp(lnG);
        lnU0 += std::log(p.Ep / p.TpK) + std::log(-std::expm1(-g));
    }
    return lnU0;
}

// J (s): the release integral of the partial heating and the dwell.
double ReleaseIntegral(const TThermalHistory& history, double E, double T0)
{
    double J = 0;
    if (history.TstopK && *history.TstopK > T0)
        J += TemperatureIntegral(E, T0, *history.TstopK) / core::KPerSFromKPerMin(history.BetaKPerMin);
    if (history.Dwell && history.Dwell->TimeS > 0)
        J += std::exp(-detail::Reduced(E, history.Dwell->TK)) * history.Dwell->TimeS;
    return J;
}

// ln u for first order (general = false) or general order of order b.
double LnFraction(const TThermalHistory& history, double T0, double E, double lnNu, double b, bool general)
{
    const double lnU0 = LnFilled(history, E, lnNu);
    const double J = ReleaseIntegral(history, E, T0);
    if (J == 0)
        return lnU0;
    // x = ν·u0^(b−1)·J, from logarithms: ν·J alone may leave the double range.
    const double lnX = lnNu + (general ? (b - 1) * lnU0 : 0.0) + std::log(J);
    if (lnX > 709)
        return -kInf;
    const double x = std::exp(lnX);
    if (!general || b == 1)
        return lnU0 - x;
    const double y = (b - 1) * x;
    if (y <= -1)
        return -kInf;  // b < 1: emptied
    return lnU0 - x * detail::Log1pRatio(y);
}

void RequireKineticsFor(const TTrap& trap, const TThermalHistory& history)
{
    switch (trap.Kinetics) {
    case TKinetics::FirstOrder:
        return;
    case TKinetics::GeneralOrder:
        if (history.Polarisation)
            throw EKineticsInput("分極の履歴は 1 次の速度論（双極子の緩和）についてだけ計算できます");
        return;
    case TKinetics::Gaussian:
        if (!OnlyDose(history))
            throw EKineticsInput("ガウス分布の準位には部分加熱・保持・分極の履歴を計算できません（放出の後は分布がガウ"
                                 "ス形でなくなります）");
        return;
    case TKinetics::Otor:
    case TKinetics::MixedOrder:
        if (!history.IsReference())
            throw EKineticsInput("OTOR と混合次数の準位には熱履歴と線量の違いをまだ計算できません");
        return;
    }
}

}  // namespace

void CheckHistory(const TThermalHistory& history, double T0)
{
    RequirePositive(T0, "昇温開始温度 T0");
    RequirePositive(history.BetaKPerMin, "昇温速度 β");
    if (history.TstopK) {
        RequireFinite(*history.TstopK, "部分加熱の終わりの温度 Tstop");
        if (*history.TstopK < T0)
            throw EKineticsInput("部分加熱の終わりの温度 Tstop (" + core::ValueText(*history.TstopK) +
                                 " K) が曲線の始まりの温度 (" + core::ValueText(T0) + " K) より低くなっています");
    }
    if (history.Dwell) {
        RequirePositive(history.Dwell->TK, "保持温度 T_d");
        RequireNonNegative(history.Dwell->TimeS, "保持時間 t_d");
    }
    RequirePositive(history.Dose, "線量の比 dose");
    if (history.Polarisation) {
        const TPolarisation& p = *history.Polarisation;
        RequirePositive(p.TpK, "分極温度 Tp");
        RequirePositive(p.TimeS, "分極時間 tp");
        RequirePositive(p.Ep, "分極電界 Ep");
        RequirePositive(p.TdK, "電界を切る温度 Td");
        if (p.TdK > p.TpK)
            throw EKineticsInput("電界を切る温度 Td (" + core::ValueText(p.TdK) + " K) が分極温度 Tp (" +
                                 core::ValueText(p.TpK) + " K) より高くなっています");
    }
}

THistoryPopulation PopulationAfterHistory(const TTrap& trap, const TThermalHistory& history, double T0)
{
    CheckTrap(trap);
    CheckHistory(history, T0);
    RequireKineticsFor(trap, history);
    THistoryPopulation result;
    if (trap.Kinetics != TKinetics::FirstOrder && trap.Kinetics != TKinetics::GeneralOrder) {
        // The dose alone: it scales the population and changes no shape.
        result.lnFraction = std::log(history.Dose);
        result.fraction = history.Dose;
        return result;
    }
    const bool general = trap.Kinetics == TKinetics::GeneralOrder;
    const double lnNu = std::log(trap.Nu);
    auto f = [&](double E, double lnNuAt, double b) { return LnFraction(history, T0, E, lnNuAt, b, general); };
    result.lnFraction = f(trap.E, lnNu, trap.b);
    result.fraction = std::exp(result.lnFraction);
    if (!std::isfinite(result.lnFraction))
        return result;
    const double hE = 1e-6 * trap.E;
    const double hNu = 1e-6;
    result.dLnE = (f(trap.E + hE, lnNu, trap.b) - f(trap.E - hE, lnNu, trap.b)) / (2 * hE);
    result.dLnLnNu = (f(trap.E, lnNu + hNu, trap.b) - f(trap.E, lnNu - hNu, trap.b)) / (2 * hNu);
    if (general) {
        const double hB = 1e-6 * std::fmax(trap.b, 1.0);
        result.dLnB = (f(trap.E, lnNu, trap.b + hB) - f(trap.E, lnNu, trap.b - hB)) / (2 * hB);
    }
    // Beyond the double range on one side only: no derivative to speak of.
    if (!std::isfinite(result.dLnE) || !std::isfinite(result.dLnLnNu) || !std::isfinite(result.dLnB))
        result.dLnE = result.dLnLnNu = result.dLnB = 0;
    return result;
}

TTrap TrapAtHeatingStart(const TTrap& trap, const TThermalHistory& history, double T0)
{
    const THistoryPopulation population = PopulationAfterHistory(trap, history, T0);
    if (!(population.fraction > 0))
        throw EKineticsRange("熱履歴でトラップが空になり、記録する昇温で放出される電荷がありません");
    TTrap at = trap;
    at.Nt = trap.Nt * population.fraction;
    if (trap.Kinetics == TKinetics::GeneralOrder)
        at.Nu = trap.Nu * std::exp((trap.b - 1) * population.lnFraction);
    return at;
}

}  // namespace kinetics
