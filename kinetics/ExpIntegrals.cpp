#include "ExpIntegrals.h"

#include <array>
#include <cmath>
#include <limits>

#include <boost/math/special_functions/expint.hpp>
#include <boost/math/special_functions/gamma.hpp>

namespace kinetics::detail {

namespace {

// Double in, double out: Boost would otherwise evaluate in long double, four
// times slower for no accuracy this library needs.
using DoublePolicy = boost::math::policies::policy<boost::math::policies::promote_double<false>>;

// Below this E2s comes from E1 (E2 = e^(−x) − x E1, which loses about
// log10(x) digits to cancellation); above it from the continued fraction, and
// E1 from E2 (E1 = (e^(−x) − E2)/x, with no cancellation there).
constexpr double kFractionFrom = 12;

// e^x E2(x) by its continued fraction (modified Lentz), for x >= kFractionFrom:
// at most about 16 terms there, fewer as x grows.
double ScaledE2ByFraction(double x)
{
    constexpr double kTiny = 1e-300;
    double b = x + 2;
    double c = 1 / kTiny;
    double d = 1 / b;
    double h = d;
    for (int i = 1; i <= 200; ++i) {
        const double a = -static_cast<double>(i) * (i + 1);
        b += 2;
        d = 1 / (a * d + b);
        c = b + a / c;
        const double step = c * d;
        h *= step;
        if (std::fabs(step - 1) <= 1e-16)
            break;
    }
    return h;
}

// 8-point Gauss–Legendre on [−1, 1]: nodes and weights.
constexpr std::array<double, 4> kGaussNode = {0.1834346424956498, 0.525532409916329, 0.7966664774136267,
                                              0.9602898564975363};
constexpr std::array<double, 4> kGaussWeight = {0.362683783378362, 0.31370664587788727, 0.22238103445337448,
                                                0.10122853629037626};

// The kernels by quadrature, for gap <= min(0.5, lo/4): the integrand
// e^(−s) (lo+s)^(−n) on [0, gap] is analytic well beyond the interval (its
// pole lies at least four interval lengths away), so 8 points leave an error
// far below a double's rounding.
TKernels KernelsByQuadrature(double lo, double gap)
{
    const double half = 0.5 * gap;
    TKernels k;
    for (std::size_t i = 0; i < kGaussNode.size(); ++i) {
        for (const double sign : {-1.0, 1.0}) {
            const double s = half * (1 + sign * kGaussNode[i]);
            const double w = kGaussWeight[i] * std::exp(-s) / (lo + s);
            k.k1 += w;
            k.k2 += w / (lo + s);
        }
    }
    k.k1 *= half;
    k.k2 *= half;
    return k;
}

bool CloseTogether(double lo, double gap)
{
    return gap <= std::fmin(0.5, 0.25 * lo);
}

// Beyond this gap the upper end's share of a kernel is below e^(−40) of the
// lower end's: it is left out, and with it the second evaluation.
constexpr double kFarGap = 40;

// e^x E_p(x) by its continued fraction (modified Lentz), for x >= 1 and any
// real p: some 60 terms at x = 1, 10 at x = 30.
double ScaledEpByFraction(double p, double x)
{
    constexpr double kTiny = 1e-300;
    double b = x + p;
    double c = 1 / kTiny;
    double d = 1 / b;
    double h = d;
    for (int i = 1; i <= 1000; ++i) {
        const double a = -static_cast<double>(i) * (p - 1 + i);
        b += 2;
        d = a * d + b;
        if (d == 0)
            d = kTiny;
        d = 1 / d;
        c = b + a / c;
        if (c == 0)
            c = kTiny;
        const double step = c * d;
        h *= step;
        if (std::fabs(step - 1) <= 1e-16)
            break;
    }
    return h;
}

// Γ(α, x) for real α and 0 < x < 1: Boost's for α > 0; for α <= 0 stepped
// down from Γ(α − ⌊α⌋, x) (E1 at an integer α) by
// Γ(β, x) = (Γ(β+1, x) − x^β e^(−x))/β, whose second term dominates below
// x = 1, so that each step loses less than half a digit.
double UpperGammaBelowOne(double alpha, double x)
{
    if (alpha > 0)
        return boost::math::tgamma(alpha, x, DoublePolicy());
    const double floor = std::floor(alpha);
    const double start = alpha - floor;
    double G = start == 0 ? boost::math::expint(1, x, DoublePolicy()) : boost::math::tgamma(start, x, DoublePolicy());
    const double decay = std::exp(-x);
    const int steps = static_cast<int>(-floor);
    for (int i = 1; i <= steps; ++i) {
        const double beta = start - i;
        G = (G - std::pow(x, beta) * decay) / beta;
    }
    return G;
}

// (lo/(lo+s))^(1+a) and ^(2+a) integrated against e^(−s) over [0, gap] by
// the 8-point rule of KernelsByQuadrature, for gap <= min(0.5, lo/4).
TKernels PowerKernelsByQuadrature(double a, double lo, double gap)
{
    const double half = 0.5 * gap;
    TKernels k;
    for (std::size_t i = 0; i < kGaussNode.size(); ++i) {
        for (const double sign : {-1.0, 1.0}) {
            const double s = half * (1 + sign * kGaussNode[i]);
            const double t = lo / (lo + s);
            const double w = kGaussWeight[i] * std::exp(-s) * std::pow(t, 1 + a);
            k.k1 += w;
            k.k2 += w * t;
        }
    }
    k.k1 *= half;
    k.k2 *= half;
    return k;
}

}  // namespace

double ScaledExpIntegral(double p, double x)
{
    if (std::isinf(x))
        return 0;
    if (x >= 1)
        return ScaledEpByFraction(p, x);
    return std::exp(x) * std::pow(x, p - 1) * UpperGammaBelowOne(1 - p, x);
}

TKernels ScaledPowerKernels(double a, double lo, double gap)
{
    if (CloseTogether(lo, gap))
        return PowerKernelsByQuadrature(a, lo, gap);
    // H_p = lo·[e^lo·E_p(lo) − e^(−gap)·(lo/hi)^(p−1)·e^hi·E_p(hi)].
    // The upper end's share is left out where it is below e^(−kFarGap) of
    // the lower end's; a negative a lets it grow as (hi/lo)^(−a).
    TKernels k{lo * ScaledExpIntegral(1 + a, lo), lo * ScaledExpIntegral(2 + a, lo)};
    if (std::isinf(gap))
        return k;
    const double hi = lo + gap;
    const double ratio = lo / hi;
    const double lnTail = -gap + a * std::log(ratio);
    if (lnTail > -kFarGap) {
        const double tail1 = lo * std::exp(lnTail);
        k.k1 -= tail1 * ScaledExpIntegral(1 + a, hi);
        k.k2 -= tail1 * ratio * ScaledExpIntegral(2 + a, hi);
    }
    return k;
}

TScaledE12 ScaledExpIntegrals(double x)
{
    if (std::isinf(x))
        return {};
    TScaledE12 r;
    if (x < kFractionFrom) {
        r.e1 = std::exp(x) * boost::math::expint(1, x, DoublePolicy());
        r.e2 = 1 - x * r.e1;
    } else {
        r.e2 = ScaledE2ByFraction(x);
        r.e1 = (1 - r.e2) / x;
    }
    return r;
}

TKernels ScaledKernels(double lo, double gap, const TScaledE12* atLo, const TScaledE12* atHi)
{
    if (CloseTogether(lo, gap))
        return KernelsByQuadrature(lo, gap);
    const TScaledE12 a = atLo != nullptr ? *atLo : ScaledExpIntegrals(lo);
    TKernels k{a.e1, a.e2 / lo};
    if (gap < kFarGap) {
        const double hi = lo + gap;
        const TScaledE12 b = atHi != nullptr ? *atHi : ScaledExpIntegrals(hi);
        const double decay = std::exp(-gap);
        k.k1 -= decay * b.e1;
        k.k2 -= decay * b.e2 / hi;
    }
    return k;
}

double ScaledKernel2(double lo, double gap, const TScaledE12* atLo, const TScaledE12* atHi)
{
    if (CloseTogether(lo, gap))
        return KernelsByQuadrature(lo, gap).k2;
    double k2 = (atLo != nullptr ? atLo->e2 : ScaledExpIntegrals(lo).e2) / lo;
    if (gap < kFarGap) {
        const double hi = lo + gap;
        k2 -= std::exp(-gap) * (atHi != nullptr ? atHi->e2 : ScaledExpIntegrals(hi).e2) / hi;
    }
    return k2;
}

}  // namespace kinetics::detail
