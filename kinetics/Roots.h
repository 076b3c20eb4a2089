// The one root finder of the library: Newton's iteration kept inside a
// bracket, with bisection whenever a step would leave it or fails to halve
// the previous one, so it always converges and within a bounded number of
// steps. Private to the kinetics library.
#pragma once

#include <cmath>
#include <utility>

namespace kinetics::detail {

// Root of f on [lo, hi] where f(lo) > 0 > f(hi). f(x) returns
// {value, derivative}; a non-finite value counts by its sign, a non-finite
// or non-negative derivative makes that step a bisection. Stops when a step
// is at most tolerance(x), or after maxSteps steps, and returns the last
// iterate.
template <class Function, class Tolerance>
double BracketedNewton(Function f, double lo, double hi, double start, Tolerance tolerance, int maxSteps = 200)
{
    double x = (start > lo && start < hi) ? start : 0.5 * (lo + hi);
    double lastStep = hi - lo;
    for (int i = 0; i < maxSteps; ++i) {
        const std::pair<double, double> v = f(x);
        if (v.first == 0)
            return x;
        if (v.first > 0)
            lo = x;
        else
            hi = x;
        const double newton = v.first / v.second;
        // A Newton step below the tolerance ends the iteration even where it
        // rounds back onto x itself (and so not strictly into the bracket).
        if (std::isfinite(newton) && v.second < 0 && std::fabs(newton) <= tolerance(x))
            return x - newton;
        double next = x - newton;
        const bool newtonFits =
            std::isfinite(next) && v.second < 0 && next > lo && next < hi && std::fabs(next - x) <= 0.5 * lastStep;
        if (!newtonFits)
            next = 0.5 * (lo + hi);
        const double step = std::fabs(next - x);
        lastStep = newtonFits ? step : hi - lo;
        x = next;
        if (step <= tolerance(x) || hi - lo <= tolerance(x))
            return x;
    }
    return x;
}

// A bracket [lo, hi] of the root of a function that falls through it, or
// exact where the start is the root.
struct TBracket {
    double lo = 0, hi = 0;
    bool found = false;
    bool exact = false;
};

// From start, steps of 1, 2, 4, … 4096 in the direction f's sign there
// points to, until the sign changes (f(x) returns {value, derivative}, as
// above).
template <class Function>
TBracket BracketFallingRoot(Function f, double start)
{
    TBracket b{start, start, false, false};
    const double atStart = f(start).first;
    if (atStart == 0) {
        b.found = b.exact = true;
        return b;
    }
    for (double step = 1; !b.found && step <= 4096; step *= 2) {
        if (atStart > 0) {
            b.lo = b.hi;
            b.hi = start + step;
            b.found = f(b.hi).first < 0;
        } else {
            b.hi = b.lo;
            b.lo = start - step;
            b.found = f(b.lo).first > 0;
        }
    }
    return b;
}

}  // namespace kinetics::detail
