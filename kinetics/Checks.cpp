#include "Checks.h"

#include <cmath>
#include <string>

#include "core/Numbers.h"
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

void RequireAboveVogel(const TFrequencyLaw& law, double T0)
{
    if (!(T0 > law.TInfK))
        throw EKineticsInput("昇温開始温度 T0 は VFT の温度 T∞ より高くしてください (T0 " + core::ValueText(T0) +
                             " K, T∞ " + core::ValueText(law.TInfK) + " K)");
}

}  // namespace kinetics::detail

namespace kinetics {

using detail::RequireNonNegative;
using detail::RequirePositive;

namespace {

// "<name> <requirement> (指定値 <value>)".
void Require(bool holds, double value, const char* name, const char* requirement)
{
    if (!holds)
        throw EKineticsInput(std::string(name) + " " + requirement + " (指定値 " + core::ValueText(value) + ")");
}

constexpr double kMaxRetrapping = 1e10;
constexpr double kMaxLawExponent = 10;

template <class Form>
void CheckShape(const Form& form)
{
    if (form.Kinetics == TKinetics::GeneralOrder)
        RequirePositive(form.b, "次数 b");
    if (form.Kinetics == TKinetics::Gaussian)
        RequireNonNegative(form.Sigma, "エネルギー分布の幅 σ");
    if (form.Kinetics == TKinetics::Otor) {
        Require(std::isfinite(form.R), form.R, "再捕獲比 R", "に有限の数を指定してください");
        Require(form.R > 0, form.R, "再捕獲比 R", "は 0 より大きくしてください");
        // Beyond this, with every trap filled, ρ = R/f and 1 − R cancel to
        // more digits than a double has, and the peak no longer fixes ν.
        Require(form.R <= kMaxRetrapping, form.R, "再捕獲比 R", "は 1E10 以下にしてください");
        Require(form.Fill > 0 && form.Fill <= 1, form.Fill, "充填率 n0/N", "は 0 より大きく 1 以下にしてください");
    }
    if (form.Kinetics == TKinetics::MixedOrder)
        Require(form.Alpha >= 0 && form.Alpha < 1, form.Alpha, "混合次数の α",
                "は 0 以上 1 未満にしてください (α → 1 が 2 次です)");
    const TFrequencyLaw& law = form.Law;
    Require(std::isfinite(law.A), law.A, "頻度因子の冪指数 a", "に有限の数を指定してください");
    // Beyond |a| = 10 the factor (T/300 K)^a spans more than the double
    // range over the temperatures of a heating, and no material has it.
    Require(std::fabs(law.A) <= kMaxLawExponent, law.A, "頻度因子の冪指数 a", "は -10 以上 10 以下にしてください");
    Require(std::isfinite(law.TInfK), law.TInfK, "VFT の温度 T∞", "に有限の数を指定してください");
    Require(law.TInfK >= 0, law.TInfK, "VFT の温度 T∞", "は 0 以上にしてください");
    if (law.A != 0 && law.TInfK != 0)
        throw EKineticsInput("頻度因子の冪乗則 (a) と VFT (T∞) は同時に指定できません");
    if (form.Kinetics == TKinetics::Gaussian && !IsConstantLaw(law))
        throw EKineticsInput("エネルギー分布 (σ) の準位は一定の頻度因子だけをとります (冪乗則・VFT は指定できません)");
}

}  // namespace

void CheckTrap(const TTrap& trap)
{
    RequirePositive(trap.E, "活性化エネルギー E");
    RequirePositive(trap.Nu, "頻度因子 ν");
    RequireNonNegative(trap.Nt, "トラップ密度 Nt");
    CheckShape(trap);
}

void CheckPeak(const TPeak& peak)
{
    RequireNonNegative(peak.Im, "ピーク電流 Im");
    RequirePositive(peak.Tm, "ピーク温度 Tm");
    RequirePositive(peak.E, "活性化エネルギー E");
    CheckShape(peak);
}

void CheckHeating(const THeating& heating)
{
    RequirePositive(heating.T0, "昇温開始温度 T0");
    RequirePositive(heating.BetaKPerMin, "昇温速度 β");
    RequirePositive(heating.S, "電極面積 S");
}

}  // namespace kinetics
