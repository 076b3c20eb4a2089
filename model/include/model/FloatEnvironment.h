// The one floating-point environment the whole program computes under:
// round to nearest (ties to even), x87 extended precision (64-bit
// significand), all hardware traps masked. Faults are detected by the model
// itself at the operation where they arise, so nothing here raises signals.
#pragma once

#include <cfloat>
#include <cmath>

#include "model/Errors.h"

namespace model {

static_assert(LDBL_MANT_DIG == 64, "long double must be the x87 extended type (64-bit significand)");

// Establishes the environment. Called at start and again after every error.
void SetFloatEnvironment();

// Rounds an extended value to double as a store under the trapping
// environment does: EOverflow when the value leaves the double range.
inline double StoreDouble(long double value)
{
    const double stored = static_cast<double>(value);
    if (std::isinf(stored) && !std::isinf(value))
        throw EOverflow();
    return stored;
}

}  // namespace model
