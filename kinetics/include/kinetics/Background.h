// The background current under a glow curve. Units: A in A; B in A/K (linear)
// or A (exponential); C in K; T in K.
#pragma once

namespace kinetics {

enum class TBackgroundKind {
    None,         // 0
    Constant,     // A
    Linear,       // A + B·T
    Exponential,  // A + B·exp(T/C)
};

struct TBackground {
    TBackgroundKind Kind = TBackgroundKind::None;
    double A = 0;
    double B = 0;
    double C = 0;
};

// The current and its derivatives with respect to A, B and C (0 for a
// parameter the kind does not use).
struct TBackgroundGradient {
    double I = 0;
    double dA = 0;
    double dB = 0;
    double dC = 0;
};

// Throws EKineticsInput when a parameter the kind uses is not finite, or C is
// 0 for the exponential.
void CheckBackground(const TBackground& background);

// Throw EKineticsRange when the value (or a derivative) exceeds the double
// range, e.g. exp(T/C) for T/C above 709.
double BackgroundCurrent(const TBackground& background, double T);
TBackgroundGradient BackgroundCurrentAndGradient(const TBackground& background, double T);

}  // namespace kinetics
