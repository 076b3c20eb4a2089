// The first window's seven inputs as the trap and heating of an exact curve,
// so that an exact curve is computed for the same inputs the legacy walk
// reads: the bridge from the legacy layer to the physics, beside the legacy
// comparison (LegacyWalkError.h) that crosses it.
#pragma once

#include "kinetics/Trap.h"
#include "model/Inputs.h"

namespace analysis {

struct TWindowTrap {
    kinetics::TTrap Trap;        // first order: Et, νt, Nt
    kinetics::THeating Heating;  // T0 (the lower of To and Tend), β, S
    double Tend = 0;             // K, the higher of To and Tend
};

// Reads the texts with the window's reader in ReadTscInputs's order, so the
// first text that is not a number gives the same EConvertError (EOverflow
// for a value beyond the double range), into the kinetics' units (eV, Hz,
// 1/cm², K, K/min, m²: no conversion, so no rounding), To and Tend exchanged
// as the walk exchanges them. The values are not checked here; the curve
// made of them checks them.
TWindowTrap ReadWindowTrap(const model::TTscInputTexts& texts);

}  // namespace analysis
