// The seven input texts, read and converted in one place for every front end.
#pragma once

#include <string>

#include "model/GlowCurve.h"

namespace model {

// The texts as the user typed them. The defaults are the window's.
struct TTscInputTexts {
    std::string Et = "0.8";    // eV
    std::string Vt = "1e8";    // Hz
    std::string Nt = "1e13";   // 1/cm²
    std::string T0 = "200";    // K
    std::string Tend = "400";  // K
    std::string BetaKPerMin = "2";
    std::string S = "1e-6";  // m²
};

// Reads the texts in the order Et, Nt, Beta, Vt, T0, Tend, S, converting each
// at once to SI units into p; the first failing field ends the read with its
// error (EConvertError, or EOverflow for a value outside the double range),
// the fields read before it keeping their new values.
void ReadTscInputs(const TTscInputTexts& texts, TTscParameters& p);

}  // namespace model
