// The parameter checks every entry point of the library shares, with the
// user's messages. Private to the kinetics library.
#pragma once

namespace kinetics {
struct TFrequencyLaw;
}

namespace kinetics::detail {

// EKineticsInput "<name> に有限の数を指定してください" for NaN or infinity,
// "<name> は 0 より大きくしてください" for value <= 0.
void RequirePositive(double value, const char* name);
// As RequirePositive, but "<name> は 0 以上にしてください" for value < 0.
void RequireNonNegative(double value, const char* name);
void RequireFinite(double value, const char* name);

// EKineticsInput unless T0 > T∞ (a VFT law's rate diverges at T∞).
void RequireAboveVogel(const TFrequencyLaw& law, double T0);

// A temperature to evaluate a curve at.
inline void CheckTemperature(double T)
{
    RequirePositive(T, "温度 T");
}

}  // namespace kinetics::detail
