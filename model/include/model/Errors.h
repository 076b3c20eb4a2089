// The errors of the legacy walk and its number text, each a core::ETscError
// whose what() is the user's message; the faults of the arithmetic have
// their fixed messages.
#pragma once

#include "core/Errors.h"

namespace model {

// A text that is not a number: "'<text>' は浮動小数点数ではありません".
class EConvertError : public core::ETscError {
public:
    using core::ETscError::ETscError;
};

// Floating-point faults of the arithmetic, each with its fixed message.
class EMathError : public core::ETscError {
public:
    using core::ETscError::ETscError;
};
class EZeroDivide : public EMathError {
public:
    EZeroDivide()
        : EMathError("0 による浮動小数点数除算")
    {
    }
};
class EInvalidOp : public EMathError {
public:
    EInvalidOp()
        : EMathError("不正な浮動小数点数演算命令")
    {
    }
};
class EOverflow : public EMathError {
public:
    EOverflow()
        : EMathError("浮動小数点数のオーバーフロー")
    {
    }
};

// A temperature walk the program refuses to start because it could not end
// in reasonable time and memory.
class EWalkLimit : public core::ETscError {
public:
    using core::ETscError::ETscError;
};

}  // namespace model
