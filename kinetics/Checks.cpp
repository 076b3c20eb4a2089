#include "Checks.h"

#include <cmath>
#include <string>

#include "kinetics/KineticsErrors.h"
#include "kinetics/Trap.h"

namespace kinetics::detail {

void RequireFinite(double value, const char* name)
{
    if (!std::isfinite(value))
        throw EKineticsInput(std::string(name) + " に有限の数を指定してください");
}

void RequirePositive(double value, const char* name)
{
    RequireFinite(value, name);
    if (!(value > 0))
        throw EKineticsInput(std::string(name) + " は 0 より大きくしてください");
}

void RequireNonNegative(double value, const char* name)
{
    RequireFinite(value, name);
    if (!(value >= 0))
        throw EKineticsInput(std::string(name) + " は 0 以上にしてください");
}

}  // namespace kinetics::detail

namespace kinetics {

using detail::RequireNonNegative;
using detail::RequirePositive;

namespace {

void CheckShape(TKinetics kinetics, double b, double sigma)
{
    if (kinetics == TKinetics::GeneralOrder)
        RequirePositive(b, "次数 b");
    if (kinetics == TKinetics::Gaussian)
        RequireNonNegative(sigma, "エネルギー分布の幅 σ");
}

}  // namespace

void CheckTrap(const TTrap& trap)
{
    RequirePositive(trap.E, "活性化エネルギー E");
    RequirePositive(trap.Nu, "頻度因子 ν");
    RequireNonNegative(trap.Nt, "トラップ密度 Nt");
    CheckShape(trap.Kinetics, trap.b, trap.Sigma);
}

void CheckPeak(const TPeak& peak)
{
    RequireNonNegative(peak.Im, "ピーク電流 Im");
    RequirePositive(peak.Tm, "ピーク温度 Tm");
    RequirePositive(peak.E, "活性化エネルギー E");
    CheckShape(peak.Kinetics, peak.b, peak.Sigma);
}

void CheckHeating(const THeating& heating)
{
    RequirePositive(heating.T0, "昇温開始温度 T0");
    RequirePositive(heating.Beta, "昇温速度 β");
    RequirePositive(heating.S, "電極面積 S");
}

}  // namespace kinetics
