// The errors the system reports to its user. Every one carries the text the
// user sees (UTF-8); the front ends show it as it stands.
#pragma once

#include <stdexcept>
#include <string>

// Base of every error of this system: what() is the user's message.
class ETscError : public std::runtime_error {
public:
    explicit ETscError(const std::string& message)
        : std::runtime_error(message)
    {
    }
};

// A text that is not a number: "'<text>' は浮動小数点数ではありません".
class EConvertError : public ETscError {
public:
    using ETscError::ETscError;
};

// Floating-point faults of the arithmetic, each with its fixed message.
class EMathError : public ETscError {
public:
    using ETscError::ETscError;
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
class EWalkLimit : public ETscError {
public:
    using ETscError::ETscError;
};
