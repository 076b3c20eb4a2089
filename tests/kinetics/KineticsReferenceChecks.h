// How the kinetics tests hold a value to a 40-digit reference: relative
// error, a derivative against its own scale, and a current judged relative
// to itself above a floor (a fraction of its peak) and to the floor below.
#pragma once

#include <cmath>

#include <gtest/gtest.h>

namespace kinetics_test {

// Below this a double holds no reference value (the tables have 0 there):
// the library may only underflow.
constexpr double kUnderflow = 1e-300;

inline ::testing::AssertionResult Relative(double got, double want, double tolerance)
{
    if (want == 0) {
        if (std::fabs(got) <= kUnderflow)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << got << " where the reference is below the double range";
    }
    const double error = std::fabs(got - want) / std::fabs(want);
    if (error <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << got << ", want " << want << ": relative error " << error;
}

// A derivative: relative to itself, or to `scale` where it passes through 0
// (∂I/∂E vanishes to second order at Tm, so no closed form keeps its relative
// digits there).
inline ::testing::AssertionResult Derivative(double got, double want, double scale, double tolerance)
{
    const double error = std::fabs(got - want);
    if (error <= tolerance * std::fmax(std::fabs(want), scale))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << got << ", want " << want << " (scale " << scale << "): error "
                                         << error;
}

// A current: relative to itself where it exceeds `floor`, within
// tolerance·floor below it.
inline ::testing::AssertionResult RelativeAbove(double got, double want, double floor, double tolerance)
{
    const double error = std::fabs(got - want);
    if (error <= tolerance * std::fmax(std::fabs(want), floor))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << got << ", want " << want << " (floor " << floor
                                         << "): relative error " << error / std::fabs(want);
}

}  // namespace kinetics_test
