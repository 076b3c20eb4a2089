// The unit conversions, each in one place. The user speaks K/min for heating
// rates and 1/cm² for trap densities; the formulas want K/s and 1/m². A name
// carries its unit where it is not the layer's own (betaKPerMin, BetaKPerS).
#pragma once

namespace core {

inline constexpr double kSecondsPerMinute = 60;
inline constexpr double kSquareCentimetresPerSquareMetre = 1e4;

// Heating rates.
constexpr double KPerSFromKPerMin(double betaKPerMin)
{
    return betaKPerMin / kSecondsPerMinute;
}
constexpr double KPerMinFromKPerS(double betaKPerS)
{
    return betaKPerS * kSecondsPerMinute;
}

// Times.
constexpr double SecondsFromMinutes(double minutes)
{
    return minutes * kSecondsPerMinute;
}

// Areas.
constexpr double Cm2FromM2(double areaM2)
{
    return areaM2 * kSquareCentimetresPerSquareMetre;
}

// Areal densities.
constexpr double PerM2FromPerCm2(double perCm2)
{
    return perCm2 * kSquareCentimetresPerSquareMetre;
}
constexpr double PerCm2FromPerM2(double perM2)
{
    return perM2 / kSquareCentimetresPerSquareMetre;
}

// Temperatures.
inline constexpr double kZeroCelsiusK = 273.15;
constexpr double KFromCelsius(double celsius)
{
    return celsius + kZeroCelsiusK;
}

}  // namespace core
