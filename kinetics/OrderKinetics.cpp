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
double PeakOffset(const TOrderPeak& p, double T)
{
    return p.xm * ((T - p.Tm) / T);
}

// R = (E/kTm²)·e^(E/kTm)·F(Tm, T) = xm²·J2 and J1, with
//   J_n = ∫[x, xm] e^(xm−u) u^(−n) du = grow·k_n   (negative below Tm),
// kept as the kernels and their growth factor e^(xm−x) (1 below Tm), from
// which the gradient forms its ratios without overflow.
struct TPeakIntegrals {
    double R = 0;
    double k1 = 0;
    double k2 = 0;
    double grow = 1;
};

// Past Tm by more than this (in xm − x) R exceeds e^700·xm²·K2 — no current
// is left of any peak.
constexpr double kBeyondAnyPeak = 700;

TPeakIntegrals PeakIntegrals(const TOrderPeak& p, double x, double offset, bool withK1)
{
    TPeakIntegrals r;
    if (offset == 0)
        return r;
    const TScaledE12* atPeak = p.knowsPeakIntegrals ? &p.atPeak : nullptr;
    if (offset > 0) {  // T > Tm: from x up to xm
        if (offset > kBeyondAnyPeak) {
            r.R = kInf;
            return r;
        }
        r.grow = std::exp(offset);
        if (withK1) {
            const TKernels k = ScaledKernels(x, offset, nullptr, atPeak);
            r.k1 = k.k1;
            r.k2 = k.k2;
        } else {
            r.k2 = ScaledKernel2(x, offset, nullptr, atPeak);
        }
    } else {  // from xm up to x
        if (withK1) {
            const TKernels k = ScaledKernels(p.xm, -offset, atPeak, nullptr);
            r.k1 = -k.k1;
            r.k2 = -k.k2;
        } else {
            r.k2 = -ScaledKernel2(p.xm, -offset, atPeak, nullptr);
        }
    }
    r.R = p.xm * p.xm * r.grow * r.k2;
    return r;
}

// ∂Q/∂c for Q = log1p(cR)/c, y = cR: (y/(1+y) − log1p(y))/c², continuous
// through c = 0 (−R²/2 there), and never R² where R may be huge.
double DQDc(double R, double c, double y)
{
    if (std::fabs(y) < 0.05) {
        // R²·Σ_{k>=2} (−1)^(k+1)·(k−1)/k·y^(k−2); 14 terms leave 0.05^13.
        double sum = 0;
        for (int k = 15; k >= 2; --k) {
            const double term = static_cast<double>(k - 1) / k;
            sum = sum * y + ((k % 2 == 1) ? term : -term);
        }
        return R * R * sum;
    }
    return (y / (1 + y) - std::log1p(y)) / (c * c);
}

}  // namespace

double Log1pRatio(double y)
{
    if (std::fabs(y) < 1e-4)
        return 1 - y * (0.5 - y * (1.0 / 3 - y * 0.25));
    return std::log1p(y) / y;
}

double Log1pRatioSlope(double y)
{
    if (std::fabs(y) < 0.05) {
        // Σ_{k>=1} (−1)^k·k/(k+1)·y^(k−1); 15 terms leave 0.05^15.
        double sum = 0;
        for (int k = 15; k >= 1; --k) {
            const double term = static_cast<double>(k) / (k + 1);
            sum = sum * y + ((k % 2 == 0) ? term : -term);
        }
        return sum;
    }
    return (y / (1 + y) - std::log1p(y)) / (y * y);
}

double OrderExponent(double A, double b)
{
    if (b == 1 || std::isinf(A))  // (b−1)·A would be 0·inf at b = 1
        return A;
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
    if (!p.general || std::isinf(R))  // c·R would be 0·inf at b = 1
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
    if (std::isinf(r.R)) {  // beyond any peak
        g.lnShape = -kInf;
        return g;
    }
    const double y = p.c * r.R;
    if (y <= -1) {
        g.lnShape = -kInf;
        return g;
    }
    const double Q = p.general ? r.R * Log1pRatio(y) : r.R;
    g.lnShape = offset - Q;
    if (std::isinf(g.lnShape))
        return g;
    // With w = 1 + cR (1 for first order):
    //   ∂lnI/∂Tm = (R/w)·(2 + xm/b)/Tm
    //   ∂lnI/∂E  = [(xm − x) − ((1 + xm)·R/w − xm²·J1/w)]/E
    //   ∂lnI/∂b  = −(∂Q/∂c)/b²,  Q = log1p(cR)/c
    // R/w and J1/w from the kernels divided through by the growth factor:
    // past a peak of b > 1 R and J1 may exceed 1e300 where the current (a
    // power of R) is still a number.
    const double scaled = 1 / r.grow + p.c * p.xm * p.xm * r.k2;  // w / grow
    const double Rw = p.xm * p.xm * r.k2 / scaled;
    const double J1w = r.k1 / scaled;
    g.dTm = Rw * (2 + p.xm / p.b) / p.Tm;
    g.dE = (offset - ((1 + p.xm) * Rw - p.xm * p.xm * J1w)) / p.E;
    if (p.general)
        g.db = -DQDc(r.R, p.c, y) / (p.b * p.b);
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

TOrderTrapLogGradient OrderTrapLogGradient(const TOrderPeak& p, double T0)
{
    // ψ = xm²·K2 = (xm/Tm)·e^xm·F(T0, Tm), with ∂F/∂Tm = e^(−xm) and
    // ∂F/∂E = −e^(−xm)·K1/k; D = b − (b−1)ψ; ln(ν/β) = ln(xm/Tm) − ln D + xm;
    // ln(q·S·β·Nt/Im) = G − ln(xm/Tm) + ln D with G = −log1p(−cψ)/c.
    const double xm = p.xm, b = p.b, eps = b - 1, c = p.c;
    double psi = 0, k1 = 0;
    if (T0 < p.Tm) {
        const TKernels k = ScaledKernels(xm, xm * ((p.Tm - T0) / T0));
        psi = xm * xm * k.k2;
        k1 = k.k1;
    }
    const double psiTm = (xm - psi * (2 + xm)) / p.Tm;
    const double psiE = (psi * (1 + xm) - xm * xm * k1) / p.E;
    const double D = b - eps * psi;
    TOrderTrapLogGradient g;
    g.rateTm = -(2 + xm) / p.Tm + eps * psiTm / D;
    g.rateE = (1 + xm) / p.E + eps * psiE / D;
    const double y = -c * psi;
    const double Gpsi = 1 / (1 + y);
    g.ntTm = Gpsi * psiTm + 2 / p.Tm - eps * psiTm / D;
    g.ntE = Gpsi * psiE - 1 / p.E - eps * psiE / D;
    if (p.general) {
        g.rateB = -(1 - psi) / D;
        // ∂G/∂c = Σ_{k>=2} (k−1)/k·c^(k−2)·ψ^k, summed directly where cψ is
        // small (log1p would lose it), else (log1p(y)/c² − ψ/(c·(1+y))).
        double Gc;
        if (std::fabs(y) < 0.05) {
            Gc = 0;
            for (int k = 15; k >= 2; --k)
                Gc = Gc * c * psi + static_cast<double>(k - 1) / k;
            Gc *= psi * psi;
        } else {
            Gc = std::log1p(y) / (c * c) + psi / (c * (1 + y));
        }
        g.ntB = Gc / (b * b) + (1 - psi) / D;
    }
    return g;
}

}  // namespace kinetics::detail
