#include "ReleaseKinetics.h"

#include <cmath>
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
constexpr int kSeriesTerms = 18;

// expm1(z) − z = Σ_{k>=2} z^k/k!, for z >= 0.
double Expm1MinusX(double z)
{
    if (z < kSeriesBelow) {
        double sum = 0;
        for (int k = kSeriesTerms + 1; k >= 2; --k)
            sum = 1 + sum * z / (k + 1);
        return 0.5 * z * z * sum;
    }
    return std::expm1(z) - z;
}

// 1 − e^(−z)·(1 + z) = Σ_{k>=2} (−1)^k·(k−1)·z^k/k!, for z >= 0.
double OneMinusExpTimesOnePlus(double z)
{
    if (z < kSeriesBelow) {
        // z²·Σ_{k>=2} (−1)^k·(k−1)/k!·z^(k−2), summed from the last term.
        double factorial = 1;
        for (int k = 2; k <= kSeriesTerms + 2; ++k)
            factorial *= k;
        double sum = 0;
        for (int k = kSeriesTerms + 2; k >= 2; --k) {
            const double term = (k - 1) / factorial;
            sum = sum * z + ((k % 2 == 0) ? term : -term);
            factorial /= k;
        }
        return z * z * sum;
    }
    return -std::expm1(-z) - z * std::exp(-z);
}

// (expm1(u) − u·e^u)/u² = −Σ_{k>=2} (k−1)·u^(k−2)/k!, for 0 <= u < 1.
double MixedSlopeSeries(double u)
{
    double factorial = 1;
    for (int k = 2; k <= kSeriesTerms + 4; ++k)
        factorial *= k;
    double sum = 0;
    for (int k = kSeriesTerms + 4; k >= 2; --k) {
        sum = sum * u - (k - 1) / factorial;
        factorial /= k;
    }
    return sum;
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
    const double c = r.c, rho = r.rho;
    if (std::fabs(c) < kNearSecondOrder)
        return std::log1p(s / rho);
    if (c > 0) {
        // w = (ρ/c)·e^ζ solves w·e^w = (ρ/c)·e^((s+ρ)/c).
        const double lnRatio = std::log(rho / c);
        const double y = lnRatio + (s + rho) / c;
        const double w = y < 700 ? boost::math::lambert_w0(std::exp(y), DoublePolicy()) : SolveWPlusLogW(y);
        // ln w loses nothing once w > 1; below, ζ = (s+ρ)/c − w from the
        // equation itself.
        return w > 1 ? std::log(w) - lnRatio : (s + rho) / c - w;
    }
    // v = (ρ/|c|)·e^ζ > 1 solves v·e^(−v) = e^(−y), −v = W−1(−e^(−y)).
    const double lnRatio = std::log(rho / -c);
    const double y = (s + rho) / -c - lnRatio;
    double v;
    if (y < 1 + 1e-8)
        v = 1 + std::sqrt(2 * std::fmax(y - 1, 0.0));  // next to the branch point; Newton finishes it
    else if (y < 700)
        v = -boost::math::lambert_wm1(-std::exp(-y), DoublePolicy());
    else
        v = SolveVMinusLogV(y);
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
        const double slope = r.rho * std::exp(zeta) + r.c;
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
    const double D = r.c * y + r.rho;  // >= ρ + c >= 1 for R > 1, > ρ otherwise
    v.G = -2 * zeta - std::log(D);
    if (!withDerivatives)
        return v;
    const double N = y * (D + r.rho);  // y·(c·y + 2ρ)
    v.Gs = -N / (D * D);
    v.Gss = 2 * (r.rho * y / (D * D)) * (r.rho * y / (D * D));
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
    v.Gsp = -(NR * D - 2 * N * DR) / (D * D * D);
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
