// The errors of the rate-equation engine; what() is the user's message.
#pragma once

#include "core/Errors.h"

namespace rates {

// A model that cannot be simulated: a value outside its range, a stage that
// would never end, more output rows than the engine gives. The message names
// the entry ("トラップ 2 の n0 …", "段階 3 (heat) …") and carries its value.
class ERatesInput : public core::ETscError {
public:
    using core::ETscError::ETscError;
};

// An integration that failed on its way: the solver could not continue, the
// step budget ran out, a population stopped being a finite number, or the
// charge balance drifted. The message says where (stage, t, T) and why.
class ERatesIntegration : public core::ETscError {
public:
    using core::ETscError::ETscError;
};

}  // namespace rates
