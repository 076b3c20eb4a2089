// The errors of the kinetics library; what() is the user's message.
#pragma once

#include "core/Errors.h"

namespace kinetics {

// A parameter outside its valid range or not a finite number, e.g.
// "次数 b は 0 より大きくしてください".
class EKineticsInput : public core::ETscError {
public:
    using core::ETscError::ETscError;
};

// Valid parameters whose answer does not exist or does not fit a double: a
// trap whose current only falls from T0 has no peak, a frequency factor
// beyond 1.8e308 Hz, a background that overflows.
class EKineticsRange : public core::ETscError {
public:
    using core::ETscError::ETscError;
};

}  // namespace kinetics
