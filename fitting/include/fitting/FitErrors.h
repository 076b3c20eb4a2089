// The errors of the fitting library; what() is the user's message.
#pragma once

#include "core/Errors.h"

namespace fitting {

// A fit that cannot be set up: data that are not a curve, a model that does
// not fit the data (fewer points than free parameters, a start value outside
// its bounds, a peak outside the data), a parameter name that names nothing.
class EFitInput : public core::ETscError {
public:
    using core::ETscError::ETscError;
};

}  // namespace fitting
