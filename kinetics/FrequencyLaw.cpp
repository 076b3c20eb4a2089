/*
 * Converts a frequency factor ν at 300 K to and from two other forms. One is a capture cross
 * section, through v_th·Nc of a carrier with the given effective mass at 300 K. The other is an
 * activated state, with ΔH taken as E and ΔS/k as ln(ν·h/(k·300 K)). Each conversion checks its
 * inputs before it computes.
 */
#include "kinetics/FrequencyLaw.h"

#include <cmath>

#include "Checks.h"
#include "LawIntegrals.h"
#include "kinetics/Units.h"

namespace kinetics {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kCentimetresPerMetre = 100;

// v_th(300 K)·Nc(300 K) in cm/s · 1/cm³ = 1/(cm²·s).
double VelocityTimesStates(double massRatio)
{
    detail::RequirePositive(massRatio, "有効質量比 m*/m0");
    const double mass = massRatio * kElectronMassKg;
    const double kT = core::kBoltzmann * detail::kLawReferenceK;
    // Thermal velocity √(3kT/m), in m/s, turned into cm/s.
    const double velocity = std::sqrt(3 * kT / mass) * kCentimetresPerMetre;
    // Nc = 2(2πmkT/h²)^(3/2) is per m³, so dividing by 100³ gives per cm³.
    const double states = 2 * std::pow(2 * kPi * mass * kT / (kPlanckJs * kPlanckJs), 1.5) /
        (kCentimetresPerMetre * kCentimetresPerMetre * kCentimetresPerMetre);
    return velocity * states;
}

// k·300 K/h, Hz.
double ThermalFrequency()
{
    return core::kBoltzmann * detail::kLawReferenceK / kPlanckJs;
}

}  // namespace

double CaptureCrossSectionCm2(double nu300, double massRatio)
{
    detail::RequirePositive(nu300, "頻度因子 ν");
    return nu300 / VelocityTimesStates(massRatio);
}

double EmissionNu300(double sigmaCm2, double massRatio)
{
    detail::RequirePositive(sigmaCm2, "捕獲断面積 σn");
    return sigmaCm2 * VelocityTimesStates(massRatio);
}

TActivatedState ActivatedStateOf(double E, double nu300)
{
    detail::RequirePositive(E, "活性化エネルギー E");
    detail::RequirePositive(nu300, "頻度因子 ν");
    TActivatedState s;
    s.DeltaHEv = E;
    // Example: ν equal to k·300 K/h gives ΔS/k = 0, and ten times that gives ln 10 ≈ 2.30.
    // EyringNu300 inverts this.
    s.DeltaSOverK = std::log(nu300 / ThermalFrequency());
    s.DeltaSEvPerK = s.DeltaSOverK * core::kBoltzmannEv;
    return s;
}

double EyringNu300(double deltaSOverK)
{
    detail::RequireFinite(deltaSOverK, "活性化エントロピー ΔS/k");
    return ThermalFrequency() * std::exp(deltaSOverK);
}

}  // namespace kinetics
