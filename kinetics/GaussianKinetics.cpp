#include "GaussianKinetics.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include <boost/math/special_functions/lambert_w.hpp>

#include "ExpIntegrals.h"
#include "Roots.h"
#include "kinetics/Units.h"

namespace kinetics::detail {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// The integrands, in this order: f, and f times ∂φ/∂ln a, ∂φ/∂E0, ∂φ/∂σ,
// then ∂f/∂T, ∂²f/∂T², and ∂f/∂T differentiated by ln a, E0, σ.
constexpr std::size_t kIntegrands = 9;
using TValues = std::array<double, kIntegrands>;

// φ and the pieces of its derivatives at one level E.
struct TLevelPoint {
    double phi = 0;
    double aF = 0;    // a·F(E; T0, T)
    double rate = 0;  // r = a·e^(−E/kT), 1/K
};

struct TContext {
    const TLevels& levels;
    double T;
    double xPerE;    // 1/kT
    double gapPerE;  // 1/kT0 − 1/kT, from T − T0
    double halfInvSigma2;
    unsigned wants;
};

TLevelPoint EvaluatePoint(const TContext& c, double E)
{
    const double x = E * c.xPerE;
    TLevelPoint p;
    p.rate = std::exp(c.levels.lnRate - x);
    if (c.T > c.levels.T0)
        p.aF = p.rate * (E / core::kBoltzmannEv) * ScaledKernel2(x, E * c.gapPerE);
    const double d = E - c.levels.E0;
    p.phi = -d * d * c.halfInvSigma2 - x - p.aF;
    return p;
}

// φ, φ′ and φ″ at E, for finding the mode and the tails.
struct TSlope {
    double phi = 0;
    double dphi = 0;
    double d2phi = 0;
    double lnAF1 = -kInf;  // ln(a·∂F/∂(−E)), the depletion's pull on the mode
    double aF2OverAF1 = 0;
};

TSlope EvaluateSlope(const TContext& c, double E)
{
    const double x = E * c.xPerE;
    const double gap = E * c.gapPerE;
    const double s2 = c.levels.Sigma * c.levels.Sigma;
    const double d = E - c.levels.E0;
    TSlope s;
    double aF = 0, aF1 = 0, aF2 = 0;
    if (c.T > c.levels.T0) {
        const TKernels k = ScaledKernels(x, gap);
        const double rate = std::exp(c.levels.lnRate - x);
        const double spread = -std::expm1(-gap);  // 1 − e^(x − x0)
        aF = rate * (E / core::kBoltzmannEv) * k.k2;
        aF1 = rate * k.k1 / core::kBoltzmannEv;
        aF2 = rate * spread / (core::kBoltzmannEv * E);
        s.lnAF1 = c.levels.lnRate - x + std::log(k.k1) - std::log(core::kBoltzmannEv);
        s.aF2OverAF1 = spread / (E * k.k1);
    }
    s.phi = -d * d / (2 * s2) - x - aF;
    s.dphi = -d / s2 - c.xPerE + aF1;
    s.d2phi = -1 / s2 - aF2;
    return s;
}

// The level where φ peaks (the lowest level still worth evaluating when φ
// falls from there on). Without depletion it is E0 − σ²/kT; depletion pushes
// it up to where a·∂F/∂(−E) = 1/kT + (E − E0)/σ², which is solved as
//   ln(a·∂F/∂(−E)) − ln(1/kT + (E − E0)/σ²) = 0,
// nearly linear in E, by bracketed Newton.
double FindMode(const TContext& c, double floorE)
{
    const double s2 = c.levels.Sigma * c.levels.Sigma;
    const double undepleted = c.levels.E0 - s2 * c.xPerE;
    const double lo = std::max(undepleted, floorE);
    if (!(c.T > c.levels.T0))
        return lo;
    auto g = [&](double E) {
        const TSlope s = EvaluateSlope(c, E);
        const double D = c.xPerE + (E - c.levels.E0) / s2;
        return std::pair<double, double>(s.lnAF1 - std::log(D), -s.aF2OverAF1 - 1 / (s2 * D));
    };
    if (undepleted <= floorE && g(floorE).first <= 0)
        return floorE;
    // The level at its own first-order peak at T (x·e^x = a·T) is where the
    // depletion front stands; start there.
    const double lnAT = c.levels.lnRate + std::log(c.T);
    const double xFront = lnAT < 700 ? boost::math::lambert_w0(std::exp(lnAT)) : lnAT - std::log(lnAT);
    const double front = xFront / c.xPerE;
    const double scale = std::min(c.levels.Sigma, 1 / c.xPerE);
    double start = std::max(front, lo + scale);
    double hi = start;
    for (int i = 0; i < 200 && g(hi).first > 0; ++i)
        hi = lo + (hi - lo) * 2;
    if (start >= hi)
        start = 0.5 * (lo + hi);
    const double tolerance = 1e-6 * scale;
    return BracketedNewton(g, lo, hi, start, [&](double) { return tolerance; });
}

// Gauss–Kronrod 15/7 on [−1, 1]: Kronrod nodes (the odd ones are Gauss
// nodes), Kronrod weights, Gauss weights of the nodes 1, 3, 5, 7.
constexpr std::array<double, 8> kKronrodNode = {
    0.991455371120812639206854697526329, 0.949107912342758524526189684047851,
    0.864864423359769072789712788640926, 0.741531185599394439863864773280788,
    0.586087235467691130294144845693013, 0.405845151377397166906606412076961,
    0.207784955007898467600689403773245, 0.0};
constexpr std::array<double, 8> kKronrodWeight = {
    0.022935322010529224963732008058970, 0.063092092629978553290700663189204, 0.104790010322250183839876322541518,
    0.140653259715525918745189590510238, 0.169004726639267902826583426598550, 0.190350578064785409913256402421014,
    0.204432940075298892414161999234649, 0.209482141084727828012999174891714};
constexpr std::array<double, 4> kGaussWeight = {
    0.129484966168869693270611432679082, 0.279705391489276667901467771423780, 0.381830050505118944950369775488975,
    0.417959183673469387755102040816327};

struct TPanel {
    double a = 0;
    double b = 0;
    TValues sum{};
    double error = 0;
};

TValues Integrands(const TContext& c, double E, double logScale)
{
    const TLevelPoint p = EvaluatePoint(c, E);
    TValues v{};
    const double f = std::exp(p.phi - logScale);
    v[0] = f;
    if (f == 0)
        return v;
    const double s = c.levels.Sigma;
    const double d = (E - c.levels.E0) / (s * s);
    const double d2 = d * (E - c.levels.E0) / s;
    if (c.wants & kLevelGradient) {
        v[1] = -p.aF * f;
        v[2] = d * f;
        v[3] = d2 * f;
    }
    if (c.wants & (kLevelSlope | kLevelSlopeGradient)) {
        const double xOverT = E * c.xPerE / c.T;  // E/kT²
        const double gT = xOverT - p.rate;
        v[4] = gT * f;
        v[5] = (gT * gT - 2 * xOverT / c.T - p.rate * xOverT) * f;
        if (c.wants & kLevelSlopeGradient) {
            v[6] = (-p.aF * gT - p.rate) * f;
            v[7] = d * gT * f;
            v[8] = d2 * gT * f;
        }
    }
    return v;
}

// One Gauss–Kronrod panel, with QUADPACK's error estimate on ∫f.
TPanel Integrate(const TContext& c, double a, double b, double logScale)
{
    TPanel panel;
    panel.a = a;
    panel.b = b;
    const double centre = 0.5 * (a + b);
    const double half = 0.5 * (b - a);
    std::array<TValues, 15> v;
    v[7] = Integrands(c, centre, logScale);
    for (std::size_t i = 0; i < 7; ++i) {
        v[i] = Integrands(c, centre - half * kKronrodNode[i], logScale);
        v[14 - i] = Integrands(c, centre + half * kKronrodNode[i], logScale);
    }
    double gauss = kGaussWeight[3] * v[7][0];
    for (std::size_t j = 0; j < kIntegrands; ++j)
        panel.sum[j] = kKronrodWeight[7] * v[7][j];
    for (std::size_t i = 0; i < 7; ++i) {
        for (std::size_t j = 0; j < kIntegrands; ++j)
            panel.sum[j] += kKronrodWeight[i] * (v[i][j] + v[14 - i][j]);
        if (i % 2 == 1)
            gauss += kGaussWeight[i / 2] * (v[i][0] + v[14 - i][0]);
    }
    const double mean = 0.5 * panel.sum[0];
    double asc = kKronrodWeight[7] * std::fabs(v[7][0] - mean);
    for (std::size_t i = 0; i < 7; ++i)
        asc += kKronrodWeight[i] * (std::fabs(v[i][0] - mean) + std::fabs(v[14 - i][0] - mean));
    double error = std::fabs((panel.sum[0] - gauss) * half);
    asc *= half;
    if (asc != 0 && error != 0)
        error = asc * std::min(1.0, std::pow(200 * error / asc, 1.5));
    const double rounding = 50 * std::numeric_limits<double>::epsilon() * std::fabs(panel.sum[0] * half);
    panel.error = std::max(error, rounding);
    for (double& s : panel.sum)
        s *= half;
    return panel;
}

constexpr double kTailDrop = 40;                // e^(−40) of the mode's value
constexpr double kHopeless = 70368744177664.0;  // 2^46
constexpr std::size_t kMaxPanels = 400;

}  // namespace

double LevelsLnNorm(double E0, double sigma)
{
    return std::log(sigma * kSqrtTwoPi) + std::log(0.5 * std::erfc(-E0 / (sigma * std::sqrt(2.0))));
}

TLevelIntegrals IntegrateLevels(const TLevels& levels, double T, unsigned wants, double tolerance)
{
    const TContext c{levels,
                     T,
                     1 / (core::kBoltzmannEv * T),
                     (T - levels.T0) / T / levels.T0 / core::kBoltzmannEv,
                     0.5 / (levels.Sigma * levels.Sigma),
                     wants};
    TLevelIntegrals out;
    // Levels below this contribute nothing a double can hold next to the
    // distribution's mean; they are the end of the range.
    const double floorE = 1e-12 * (levels.E0 + levels.Sigma);
    const double mode = FindMode(c, floorE);
    const TSlope atMode = EvaluateSlope(c, mode);
    // Where even the likeliest level is below e^(−2^46), φ's own rounding
    // exceeds 1 and f is noise; no current a double can hold is left
    // (the prefactors add at most a few thousand to the logarithm).
    if (!(atMode.phi > -kHopeless)) {
        out.logScale = -kInf;
        return out;
    }
    const double logScale = atMode.phi;
    const double width = 1 / std::sqrt(-atMode.d2phi);

    // Breakpoints: the mode, then steps of w, 2w, 4w, … to each side until
    // φ has dropped by kTailDrop and falls steeply enough (by concavity the
    // rest of the tail is below e^(φ)/|φ′|).
    std::vector<double> points{mode};
    for (const double side : {1.0, -1.0}) {
        double offset = width;
        for (int i = 0; i < 80; ++i, offset *= 2) {
            double E = mode + side * offset;
            if (E <= 0) {
                points.push_back(0);
                break;
            }
            points.push_back(E);
            const TSlope s = EvaluateSlope(c, E);
            if (!(s.phi - logScale > -kTailDrop) && -side * s.dphi * width >= 1)
                break;
        }
    }
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());

    std::vector<TPanel> panels;
    panels.reserve(kMaxPanels);
    for (std::size_t i = 0; i + 1 < points.size(); ++i)
        panels.push_back(Integrate(c, points[i], points[i + 1], logScale));
    auto totals = [&]() {
        TValues sum{};
        double error = 0;
        for (const TPanel& p : panels) {
            for (std::size_t j = 0; j < kIntegrands; ++j)
                sum[j] += p.sum[j];
            error += p.error;
        }
        return std::pair<TValues, double>(sum, error);
    };
    std::pair<TValues, double> total = totals();
    while (total.second > tolerance * std::fabs(total.first[0]) && panels.size() + 1 < kMaxPanels) {
        const auto worst = std::max_element(panels.begin(), panels.end(),
                                            [](const TPanel& l, const TPanel& r) { return l.error < r.error; });
        const double a = worst->a, b = worst->b, middle = 0.5 * (a + b);
        *worst = Integrate(c, a, middle, logScale);
        panels.push_back(Integrate(c, middle, b, logScale));
        total = totals();
    }
    const TValues& s = total.first;
    out.logScale = logScale;
    out.U = s[0];
    out.URate = s[1];
    out.UE0 = s[2];
    out.USigma = s[3];
    out.UT = s[4];
    out.UTT = s[5];
    out.UTRate = s[6];
    out.UTE0 = s[7];
    out.UTSigma = s[8];
    return out;
}

}  // namespace kinetics::detail
