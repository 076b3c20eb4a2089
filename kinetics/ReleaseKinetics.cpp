#include "ReleaseKinetics.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <limits>

#include <boost/math/special_functions/lambert_w.hpp>

#include "OrderKinetics.h"

namespace kinetics::detail {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Double in, double out (Boost would otherwise evaluate W in long double).
using DoublePolicy = boost::math::policies::policy<boost::math::policies::promote_double<false>>;

// Below this |z| the differences of exponentials below come from their
// series; 17 terms leave 0.5^17/17! of the leading one.
constexpr double kSeriesBelow = 0.5;
constexpr int kSeriesTerms = 17;

// 1/k! for k = 0 … kSeriesTerms + 2, so that the series below are sums of
// products.
constexpr std::array<double, kSeriesTerms + 3> kInverseFactorial = [] {
    std::array<double, kSeriesTerms + 3> f{};
    double factorial = 1;
    for (std::size_t k = 0; k < f.size(); ++k) {
        factorial *= k == 0 ? 1 : static_cast<double>(k);
        f[k] = 1 / factorial;
    }
    return f;
}();

// expm1(z) − z = z²·Σ_{k>=2} z^(k−2)/k!, for z >= 0; below 0.03 (most of a
// rising edge) 8 terms leave 0.03^8/10!.
double Expm1MinusX(double z)
{
    if (z < kSeriesBelow) {
        const std::size_t last = z < 0.03 ? 9 : kSeriesTerms + 1;
        double sum = 0;
        for (std::size_t k = last; k >= 2; --k)
            sum = sum * z + kInverseFactorial[k];
        return z * z * sum;
    }
    return std::expm1(z) - z;
}

// 1 − e^(−z)·(1 + z) = z²·Σ_{k>=2} (−1)^k·(k−1)/k!·z^(k−2), for z >= 0.
double OneMinusExpTimesOnePlus(double z)
{
    if (z < kSeriesBelow) {
        double sum = 0;
        for (std::size_t k = kSeriesTerms + 1; k >= 2; --k) {
            const double term = static_cast<double>(k - 1) * kInverseFactorial[k];
            sum = sum * z + (k % 2 == 0 ? term : -term);
        }
        return z * z * sum;
    }
    return -std::expm1(-z) - z * std::exp(-z);
}

// (expm1(u) − u·e^u)/u² = −Σ_{k>=2} (k−1)/k!·u^(k−2), for 0 <= u < 1
// (the last term 18/19! ≈ 1.5e-16 of the first).
double MixedSlopeSeries(double u)
{
    double sum = 0;
    for (std::size_t k = kSeriesTerms + 2; k >= 2; --k)
        sum = sum * u - static_cast<double>(k - 1) * kInverseFactorial[k];
    return sum;
}

// x − log1p(x) = x²·Σ_{k>=2} (−x)^(k−2)/k, for x >= 0.
double XMinusLog1p(double x)
{
    if (x < 0.1) {
        double sum = 0;
        for (int k = 17; k >= 2; --k)
            sum = sum * -x + 1.0 / k;
        return x * x * sum;
    }
    return x - std::log1p(x);
}

// w with w + ln w = y, for y beyond where e^y is a double: Newton's
// iteration from the asymptotic w ≈ y − ln y, which is within 1 % there.
double SolveWPlusLogW(double y)
{
    double w = y - std::log(y);
    for (int i = 0; i < 50; ++i) {
        const double step = w * (w + std::log(w) - y) / (w + 1);
        w -= step;
        if (std::fabs(step) <= 1e-16 * w)
            break;
    }
    return w;
}

// v > 1 with v − ln v = y, likewise, from v ≈ y + ln y.
double SolveVMinusLogV(double y)
{
    double v = y + std::log(y);
    for (int i = 0; i < 50; ++i) {
        const double step = v * (v - std::log(v) - y) / (v - 1);
        v -= step;
        if (std::fabs(step) <= 1e-16 * v)
            break;
    }
    return v;
}

// Beyond this ζ the trapped fraction e^(−ζ) is below 1e-304: no current a
// double holds is left, and e^ζ would soon overflow.
constexpr double kDepletedBeyond = 700;

// ζ from Lambert's W, or second order's ζ next to R = 1.
double OtorStart(const TRelease& r, double s)
{
    const double c = r.c, rho = r.rho, lnRatio = r.lnRhoOverC;
    if (std::fabs(c) < kNearSecondOrder)
        return std::log1p(s / rho);
    if (c > 0) {
        // w = (ρ/c)·e^ζ solves w·e^w = (ρ/c)·e^((s+ρ)/c).
        const double y = lnRatio + (s + rho) / c;
        const double w = y < 700 ? boost::math::lambert_w0(std::exp(y), DoublePolicy()) : SolveWPlusLogW(y);
        // ln w loses nothing once w > 1; below, ζ = (s+ρ)/c − w from the
        // equation itself.
        return w > 1 ? std::log(w) - lnRatio : (s + rho) / c - w;
    }
    // v = (ρ/|c|)·e^ζ > 1 solves v − ln v = y, y = (s+ρ)/|c| − ln(ρ/|c|) >= 1,
    // that is −v = W−1(−e^(−y)). Strong retrapping puts ρ/|c| = 1 + δ next
    // to 1 (δ = (ρ + c)/|c|) and y next to W's branch point, where y − 1 =
    // s/|c| + δ − log1p(δ) is formed apart and v = 1 + p comes from
    // p − log1p(p) = y − 1 by its series.
    const double delta = r.rc / -c;
    const double excess = s / -c + XMinusLog1p(delta);
    if (excess < 1e-3) {
        const double root = std::sqrt(2 * excess);
        const double p = root * (1 + root * (1.0 / 3 + root / 36));
        return std::log1p(p) - std::log1p(delta);
    }
    const double y = 1 + excess;
    const double v = y < 700 ? -boost::math::lambert_wm1(-std::exp(-y), DoublePolicy()) : SolveVMinusLogV(y);
    return std::log(v) - lnRatio;
}

}  // namespace

TRelease MakeRelease(TKinetics kinetics, double b, double R, double fill, double alpha)
{
    TRelease r;
    r.kinetics = kinetics;
    r.b = b;
    r.R = R;
    r.fill = fill;
    r.rho = R / fill;
    r.c = 1 - R;
    r.rc = 1 + R * ((1 - fill) / fill);
    r.lnRhoOverC = std::log(r.rho / std::fabs(r.c));
    r.alpha = alpha;
    r.alphaC = 1 - alpha;
    return r;
}

double OtorDepletion(const TRelease& r, double s)
{
    if (s == 0)
        return 0;
    if (std::isinf(s))
        return kInf;
    double zeta = std::fmax(OtorStart(r, s), 0.0);
    if (zeta > kDepletedBeyond)
        return zeta;
    // h(ζ) = (ρ + c)·ζ + ρ·(e^ζ − 1 − ζ) − s is convex and rises with slope
    // ρ·e^ζ + c >= ρ + c >= 1: Newton's iteration converges from any ζ >= 0,
    // from above after its first step; from the W start it takes one or two.
    for (int i = 0; i < 100; ++i) {
        const double h = r.rc * zeta + r.rho * Expm1MinusX(zeta) - s;
        const double slope = r.rc + r.rho * std::expm1(zeta);  // ρ·e^ζ + c, whatever the sizes of ρ and c
        const double step = h / slope;
        zeta = std::fmax(zeta - step, 0.0);
        if (std::fabs(step) <= 4e-16 * std::fmax(1.0, zeta))
            break;
    }
    return zeta;
}

namespace {

TReleaseValue FirstOrderRelease(double s)
{
    TReleaseValue v;
    v.G = -s;
    v.Gs = -1;
    return v;
}

TReleaseValue GeneralOrderRelease(double b, double s, bool withDerivatives)
{
    TReleaseValue v;
    const double eps = b - 1;
    const double y = eps * s;
    if (y <= -1) {  // b < 1: the traps are empty
        v.G = -kInf;
        return v;
    }
    v.G = -b * s * Log1pRatio(y);
    if (!withDerivatives)
        return v;
    const double w = 1 + y;
    v.Gs = -b / w;
    v.Gss = b * eps / (w * w);
    // G = −(b/(b−1))·log1p((b−1)s): ∂G/∂b = (log1p(y) − b·y/(1+y))/(b−1)²,
    // by its series where (b−1)s is small.
    v.Gp = std::fabs(y) < 0.05 ? -s * Log1pRatio(y) - b * s * s * Log1pRatioSlope(y)
                               : (std::log1p(y) - b * y / w) / (eps * eps);
    v.Gsp = -(1 - s) / (w * w);
    return v;
}

TReleaseValue OtorRelease(const TRelease& r, double s, bool withDerivatives)
{
    TReleaseValue v;
    const double zeta = OtorDepletion(r, s);
    if (std::isinf(zeta)) {
        v.G = -kInf;
        return v;
    }
    const double y = std::exp(-zeta);
    // D = c·y + ρ > 0, a sum of positive terms for R <= 1 and
    // ρ + c + |c|·(1 − y) >= 1 for R > 1, where ρ and c nearly cancel.
    const double D = r.c >= 0 ? r.c * y + r.rho : r.rc - r.c * -std::expm1(-zeta);
    v.G = -2 * zeta - std::log(D);
    if (!withDerivatives)
        return v;
    // Ratios to D taken one at a time, so that no power of D can overflow.
    const double ND = y * (D + r.rho) / D;  // y·(c·y + 2ρ)/D
    v.Gs = -ND / D;
    const double rhoYD = (r.rho / D) * (y / D);
    v.Gss = 2 * rhoYD * rhoYD;
    // By R at fixed s, with ρ = R/f and c = 1 − R: ζ_R = −(∂h/∂R)/(∂h/∂ζ),
    // both divided through by e^ζ so that nothing overflows, and
    // (1 − y)/f − ζ·y formed without cancellation for small ζ.
    const double spare = (1 - r.fill) / r.fill;  // 1/f − 1
    const double hR = spare * -std::expm1(-zeta) + OneMinusExpTimesOnePlus(zeta);
    const double zetaR = -hR / D;
    const double yR = -y * zetaR;
    const double DR = (1 / r.fill - y) + r.c * yR;
    v.Gp = -2 * zetaR - DR / D;
    const double NR = -y * y + 2 * y / r.fill + 2 * D * yR;
    v.Gsp = -(NR / D - 2 * ND * (DR / D)) / D;
    return v;
}

TReleaseValue MixedOrderRelease(const TRelease& r, double s, bool withDerivatives)
{
    TReleaseValue v;
    const double alpha = r.alpha, alphaC = r.alphaC;
    const double u = alphaC * s;
    // ln y = −ln(1 + expm1(u)/(1−α)): as s·expm1(u)/u for small u (so that
    // α → 1 is second order's −log1p(s)), and for large u from
    // 1 + expm1(u)/(1−α) = e^u·(1 − α·e^(−u))/(1−α), which cannot overflow.
    double lnY, y;
    if (u < 1) {
        const double q = s * (u == 0 ? 1.0 : std::expm1(u) / u);
        lnY = -std::log1p(q);
        y = 1 / (1 + q);
    } else {
        lnY = -u + std::log(alphaC) - std::log1p(-alpha * std::exp(-u));
        y = std::exp(lnY);
    }
    v.G = 2 * lnY + u;  // g = y·(α·y + 1 − α) = y²·e^u
    if (!withDerivatives)
        return v;
    v.Gs = -(2 * alpha * y + alphaC);
    v.Gss = 2 * alpha * y * (alpha * y + alphaC);
    // ∂ln y/∂α at fixed s (u moves with α too).
    const double lnYAlpha =
        u < 1 ? -s * (s * y) * MixedSlopeSeries(u) : (u - 1 + std::exp(-u)) / (alphaC * (1 - alpha * std::exp(-u)));
    v.Gp = 2 * lnYAlpha - s;
    v.Gsp = -(2 * y + 2 * alpha * y * lnYAlpha - 1);
    return v;
}

}  // namespace

TReleaseValue Release(const TRelease& r, double s, bool withDerivatives)
{
    if (std::isinf(s)) {
        TReleaseValue v;
        v.G = -kInf;
        return v;
    }
    switch (r.kinetics) {
    case TKinetics::GeneralOrder:
        return GeneralOrderRelease(r.b, s, withDerivatives);
    case TKinetics::Otor:
        return OtorRelease(r, s, withDerivatives);
    case TKinetics::MixedOrder:
        return MixedOrderRelease(r, s, withDerivatives);
    case TKinetics::FirstOrder:
    case TKinetics::Gaussian:
        break;
    }
    return FirstOrderRelease(s);
}

}  // namespace kinetics::detail
