// A quadrature over temperature fine enough for whole glow curves, from
// within a microkelvin of T0 out to far tails. Shared by the kinetics tests.
#pragma once

#include <cmath>

#include <boost/math/quadrature/gauss_kronrod.hpp>

namespace kinetics_test {

// ∫ f dT from T0 to Tend by adaptive 61-point Gauss–Kronrod on pieces that
// start 1e-12 K long at T0 and double up to 1 % of T (a peak is a few per
// cent of its temperature wide): the shallowest levels of a wide
// distribution empty within a microkelvin of T0. A piece ends at `corner`,
// where the traps of b < 1 run out and the current is not smooth.
template <class Current>
double IntegrateOverT(const Current& current, double T0, double Tend, double corner = INFINITY)
{
    double sum = 0;
    double length = 1e-12;
    for (double a = T0; a < Tend;) {
        double b = std::fmin(a + std::fmin(length, 0.01 * a), Tend);
        if (a < corner && b > corner)
            b = corner;
        sum += boost::math::quadrature::gauss_kronrod<double, 61>::integrate(current, a, b, 2, 1e-13);
        a = b;
        length *= 2;
    }
    return sum;
}

}  // namespace kinetics_test
