#include "OrderKinetics.h"

#include <cmath>
#include <limits>

#include "ExpIntegrals.h"
#include "kinetics/Units.h"

namespace kinetics::detail {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// xm − x = xm·(T − Tm)/T, formed from T − Tm so that it keeps its relative
// accuracy next to the peak.
double PeakOffset(const TOrderPeak& p, double T) { return p.xm * ((T - p.Tm) / T); }

// R = (E/kTm²)·e^(E/kTm)·F(Tm, T) = xm²·J2 and J1, with
//   J_n = ∫[x, xm] e^(xm−u) u^(−n) du   (negative below Tm).
struct TPeakIntegrals {
    double R = 0;
    double J1 = 0;
};

// Past Tm by more than this (in xm − x) R exceeds e^700·xm²·K2 — no current
// is left of any peak.
constexpr double kBeyondAnyPeak = 700;

TPeakIntegrals PeakIntegrals(const TOrderPeak& p, double x, double offset, bool withJ1)
{
    TPeakIntegrals r;
    if (offset == 0)
        return r;
    const double xm2 = p.xm * p.xm;
    if (offset > 0) {  // T > Tm
        if (offset > kBeyondAnyPeak) {
            r.R = kInf;
            return r;
        }
        const double grow = std::exp(offset);
        if (withJ1) {
            const TKernels k = ScaledKernels(x, offset);
            r.R = xm2 * grow * k.k2;
            r.J1 = grow * k.k1;
        } else {
            r.R = xm2 * grow * ScaledKernel2(x, offset);
        }
    } else {
        if (withJ1) {
            const TKernels k = ScaledKernels(p.xm, -offset);
            r.R = -xm2 * k.k2;
            r.J1 = -k.k1;
        } else {
            r.R = -xm2 * ScaledKernel2(p.xm, -offset);
        }
    }
    return r;
}

// (y/(1+y) − log1p(y))/y², continuous through y = 0 (−1/2 there).
double OrderBCurvature(double y)
{
    if (std::fabs(y) < 0.05) {
        // Σ_{k>=2} (−1)^(k+1)·(k−1)/k·y^(k−2); 14 terms leave 0.05^13.
        double sum = 0;
        for (int k = 15; k >= 2; --k) {
            const double term = static_cast<double>(k - 1) / k;
            sum = sum * y + ((k % 2 == 1) ? term : -term);
        }
        return sum;
    }
    return (y / (1 + y) - std::log1p(y)) / (y * y);
}

}  // namespace

double Log1pRatio(double y)
{
    if (std::fabs(y) < 1e-4)
        return 1 - y * (0.5 - y * (1.0 / 3 - y * 0.25));
    return std::log1p(y) / y;
}

double OrderExponent(double A, double b)
{
    const double y = (b - 1) * A;
    if (y <= -1)
        return kInf;
    if (std::fabs(y) < 1e-4)
        return b * A * Log1pRatio(y);
    return b * std::log1p(y) / (b - 1);
}

TOrderPeak MakeOrderPeak(double Tm, double E, double b, bool general)
{
    TOrderPeak p;
    p.Tm = Tm;
    p.E = E;
    p.xm = Reduced(E, Tm);
    p.general = general;
    p.b = general ? b : 1;
    p.c = general ? (b - 1) / b : 0;
    return p;
}

double OrderLnShape(const TOrderPeak& p, double T)
{
    const double offset = PeakOffset(p, T);
    const double x = Reduced(p.E, T);
    const double R = PeakIntegrals(p, x, offset, false).R;
    if (!p.general)
        return offset - R;
    const double y = p.c * R;
    if (y <= -1)
        return -kInf;
    return offset - R * Log1pRatio(y);
}

TOrderShapeGradient OrderLnShapeAndGradient(const TOrderPeak& p, double T)
{
    TOrderShapeGradient g;
    const double offset = PeakOffset(p, T);
    const double x = Reduced(p.E, T);
    const TPeakIntegrals r = PeakIntegrals(p, x, offset, true);
    const double y = p.c * r.R;
    if (y <= -1 || std::isinf(r.R)) {
        g.lnShape = -kInf;
        return g;
    }
    const double Q = p.general ? r.R * Log1pRatio(y) : r.R;
    g.lnShape = offset - Q;
    if (std::isinf(g.lnShape))
        return g;
    // With w = 1 + cR (1 for first order):
    //   ∂lnI/∂Tm = R·(2 + xm/b)/(Tm·w)
    //   ∂lnI/∂E  = [(xm − x) − ((1 + xm)·R − xm²·J1)/w]/E
    //   ∂lnI/∂b  = −(∂Q/∂c)/b²,  Q = log1p(cR)/c
    const double w = 1 + y;
    g.dTm = r.R * (2 + p.xm / p.b) / (p.Tm * w);
    g.dE = (offset - ((1 + p.xm) * r.R - p.xm * p.xm * r.J1) / w) / p.E;
    if (p.general)
        g.db = -(r.R * r.R * OrderBCurvature(y)) / (p.b * p.b);
    return g;
}

TOrderTrapLogs OrderTrapLogs(const TOrderPeak& p, double T0)
{
    const double psi = T0 < p.Tm ? p.xm * p.xm * ScaledKernel2(p.xm, p.xm * ((p.Tm - T0) / T0)) : 0;
    const double lnAlpha = std::log(p.xm / p.Tm) - std::log(p.b - (p.b - 1) * psi);
    TOrderTrapLogs logs;
    logs.lnRate = lnAlpha + p.xm;
    logs.lnQSBetaNtOverIm = psi * Log1pRatio(-p.c * psi) - lnAlpha;
    return logs;
}

}  // namespace kinetics::detail
