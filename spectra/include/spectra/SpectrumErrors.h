// The errors of the spectra library; what() is the user's message.
#pragma once

#include "core/Errors.h"

namespace spectra {

// Curves or options that cannot be inverted: a curve without a heating rate
// or without any positive current, an energy grid that is not one or lies
// beyond every curve's reach, ν fitted from curves of a single heating rate.
class ESpectrumInput : public core::ETscError {
public:
    using core::ETscError::ETscError;
};

}  // namespace spectra
