// The kinetics library against the physics it states: the charge of a curve
// run to exhaustion, the legacy walk's known error, the two forms of a trap
// as one curve, continuity where the kinetics meet, and the derivatives of
// the peak form along whole curves.
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "KineticsQuadrature.h"
#include "kinetics/PeakCurve.h"
#include "kinetics/TemperatureIntegral.h"
#include "kinetics/Trap.h"
#include "kinetics/TrapCurve.h"
#include "kinetics/Units.h"

namespace {

using namespace kinetics;
using kinetics_test::IntegrateOverT;

const THeating kHeating{200, 2, 1e-6};  // the window's defaults: T0 200 K, 2 K/min, 1e-6 m²

TTrap First(double E, double nu, double Nt)
{
    return TTrap{TKinetics::FirstOrder, E, nu, Nt};
}
TTrap General(double E, double nu, double Nt, double b)
{
    return TTrap{TKinetics::GeneralOrder, E, nu, Nt, b};
}
TTrap Gaussian(double E, double nu, double Nt, double sigma)
{
    return TTrap{TKinetics::Gaussian, E, nu, Nt, 1, sigma};
}
// A trap or a peak of OTOR or of mixed order, from one of first order.
template <class Form>
Form AsOtor(Form form, double R, double fill = 1)
{
    form.Kinetics = TKinetics::Otor;
    form.R = R;
    form.Fill = fill;
    return form;
}
template <class Form>
Form AsMixed(Form form, double alpha)
{
    form.Kinetics = TKinetics::MixedOrder;
    form.Alpha = alpha;
    return form;
}
TPeak FirstPeak(double Im, double Tm, double E)
{
    return TPeak{TKinetics::FirstOrder, Im, Tm, E};
}

// The temperature where the traps of b < 1 run out: (1−b)(ν/β)F(T0, T) = 1,
// by bisection; +inf for b >= 1.
double ExhaustionTemperature(double E, double nu, double b)
{
    if (b >= 1)
        return INFINITY;
    const double rate = nu / (kHeating.BetaKPerMin / core::kSecondsPerMinute);
    double lo = kHeating.T0, hi = 1e5;
    for (int i = 0; i < 200; ++i) {
        const double mid = 0.5 * (lo + hi);
        ((1 - b) * rate * TemperatureIntegral(E, kHeating.T0, mid) < 1 ? lo : hi) = mid;
    }
    return hi;
}

struct TChargeCase {
    std::string name;
    TTrap trap;
    double Tend;  // K: by here less than 1e-13 of the charge is left
};

// The charge a trap releases, (1/β)∫I dT, is all it held: q·Nt·S — for every
// kinetics, whatever the shape of its curve and its tail.
TEST(KineticsPhysics, ChargeRunToExhaustionIsQNtS)
{
    const std::vector<TChargeCase> cases = {
        {"first order", First(0.8, 1e8, 1e13), 2000},
        {"first order, shallow", First(0.3, 1e3, 5e12), 2000},
        {"second order", General(0.8, 1e8, 1e13, 2), 1e9},
        {"general order 1.5", General(1.1, 1e11, 2e13, 1.5), 1e8},
        {"general order 0.7 (exhausts)", General(0.8, 1e8, 1e13, 0.7), 2000},
        {"general order 0.4 (exhausts with a kink)", General(0.8, 1e8, 1e13, 0.4), 2000},
        {"Gaussian 0.05 eV", Gaussian(0.8, 1e8, 1e13, 0.05), 3000},
        {"Gaussian 0.2 eV", Gaussian(1.0, 1e10, 1e13, 0.2), 5000},
        {"OTOR R 1e-3", AsOtor(First(0.8, 1e8, 1e13), 1e-3), 1e9},
        {"OTOR R 0.5", AsOtor(First(0.8, 1e8, 1e13), 0.5), 1e9},
        {"OTOR R 3, filled to 0.3", AsOtor(First(0.9, 1e9, 1e13), 3, 0.3), 1e9},
        {"OTOR R 100", AsOtor(First(0.8, 1e8, 1e13), 100), 1e9},
        {"mixed order 0.3", AsMixed(First(0.8, 1e8, 1e13), 0.3), 3000},
        {"mixed order 0.99", AsMixed(First(0.8, 1e8, 1e13), 0.99), 1e6},
    };
    for (const TChargeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TTrapCurve curve(c.trap, kHeating);
        const double corner = c.trap.Kinetics == TKinetics::GeneralOrder
            ? ExhaustionTemperature(c.trap.E, c.trap.Nu, c.trap.b)
            : INFINITY;
        const double charge = IntegrateOverT([&](double T) { return curve.Current(T); }, kHeating.T0, c.Tend, corner) /
            (kHeating.BetaKPerMin / core::kSecondsPerMinute);
        const double held = core::kElementaryCharge * c.trap.Nt * core::kSquareCentimetresPerSquareMetre * kHeating.S;
        EXPECT_NEAR(charge / held, 1, 1e-10);
    }
}

// So the trap density a peak stands for (TrapDensity, from Im and the peak
// condition) is its charge over q·S: the fit reports Nt this way.
TEST(KineticsPhysics, TrapDensityOfAPeakIsItsChargeOverQS)
{
    const std::vector<TPeak> peaks = {
        {TKinetics::FirstOrder, 3e-11, 330, 0.9},        {TKinetics::GeneralOrder, 3e-11, 330, 0.9, 2},
        {TKinetics::GeneralOrder, 3e-11, 330, 0.9, 0.6}, {TKinetics::Gaussian, 3e-11, 330, 0.9, 1, 0.08},
        AsOtor(FirstPeak(3e-11, 330, 0.9), 0.7),         AsOtor(FirstPeak(3e-11, 330, 0.9), 5, 0.4),
        AsMixed(FirstPeak(3e-11, 330, 0.9), 0.6),
    };
    for (const TPeak& peak : peaks) {
        SCOPED_TRACE(::testing::Message() << "kinetics " << static_cast<int>(peak.Kinetics) << " b " << peak.b
                                          << " sigma " << peak.Sigma << " R " << peak.R << " alpha " << peak.Alpha);
        const TPeakCurve curve(peak, kHeating.T0);
        const bool longTail = (peak.Kinetics == TKinetics::GeneralOrder && peak.b > 1) ||
            peak.Kinetics == TKinetics::Otor || peak.Kinetics == TKinetics::MixedOrder;
        const double Tend = longTail ? 1e9 : 3000;
        const double corner = peak.Kinetics == TKinetics::GeneralOrder
            ? ExhaustionTemperature(peak.E, curve.FrequencyFactor(kHeating.BetaKPerMin), peak.b)
            : INFINITY;
        const double charge = IntegrateOverT([&](double T) { return curve.Current(T); }, kHeating.T0, Tend, corner) /
            (kHeating.BetaKPerMin / core::kSecondsPerMinute);
        const double Nt = charge / (core::kElementaryCharge * kHeating.S) / core::kSquareCentimetresPerSquareMetre;
        EXPECT_NEAR(curve.TrapDensity(kHeating) / Nt, 1, 1e-10);
    }
}

// The legacy walk integrates a 0.1 K panel past every step; against the
// exact curve its error is known: for Et = 0.5 eV (the other inputs at the
// window's defaults) 0.96 % at the peak and up to 8.3 % where I > Im/1000,
// for the default 0.8 eV up to 0.0012 % (0.00035 % at the peak). Both sides
// take the window's texts and units.
struct TFormCase {
    std::string name;
    TTrap trap;
};

const std::vector<TFormCase>& FormCases()
{
    static const std::vector<TFormCase> cases = {
        {"first order", First(0.8, 1e8, 1e13)},
        {"first order, deep", First(1.6, 1e13, 1e13)},
        {"second order", General(0.8, 1e8, 1e13, 2)},
        {"general order 0.5", General(0.6, 1e7, 1e13, 0.5)},
        {"general order 2.8", General(1.0, 1e10, 1e13, 2.8)},
        {"Gaussian 0.03 eV", Gaussian(0.8, 1e8, 1e13, 0.03)},
        {"Gaussian 0.15 eV", Gaussian(1.0, 1e11, 1e13, 0.15)},
        {"OTOR R 0.05", AsOtor(First(0.8, 1e8, 1e13), 0.05)},
        {"OTOR R 1", AsOtor(First(0.8, 1e8, 1e13), 1)},
        {"OTOR R 20, filled to 0.1", AsOtor(First(1.0, 1e10, 1e13), 20, 0.1)},
        {"mixed order 0.5", AsMixed(First(0.8, 1e8, 1e13), 0.5)},
    };
    return cases;
}

// A trap and its peak are one curve: the peak form (closed form in Tm for
// first and general order, free of T0) against the physics from T0, over the
// whole curve; and each conversion undoes the other.
TEST(KineticsPhysics, BothFormsOfATrapAreOneCurve)
{
    for (const TFormCase& c : FormCases()) {
        SCOPED_TRACE(c.name);
        const TPeak peak = PeakOf(c.trap, kHeating);
        const TTrapCurve byTrap(c.trap, kHeating);
        const TPeakCurve byPeak(peak, kHeating.T0);
        EXPECT_NEAR(byTrap.Current(peak.Tm), peak.Im, 1e-14 * peak.Im);
        for (double T = kHeating.T0; T < peak.Tm + 150; T += 0.7) {
            const double I = byTrap.Current(T);
            EXPECT_NEAR(byPeak.Current(T), I, 1e-11 * I) << "T " << T;
        }
        const TTrap back = TrapOf(peak, kHeating);
        EXPECT_NEAR(back.Nu / c.trap.Nu, 1, 1e-11);
        EXPECT_NEAR(back.Nt / c.trap.Nt, 1, 1e-11);
        const TPeak again = PeakOf(back, kHeating);
        EXPECT_NEAR(again.Tm, peak.Tm, 1e-9);
        EXPECT_NEAR(again.Im / peak.Im, 1, 1e-11);
    }
}

// At Tm the slope of the current is 0 and its curvature negative: the peak
// condition holds, seen from outside any closed form.
TEST(KineticsPhysics, PeakOfFindsTheMaximumOfTheCurve)
{
    for (const TFormCase& c : FormCases()) {
        SCOPED_TRACE(c.name);
        const TPeak peak = PeakOf(c.trap, kHeating);
        const TTrapCurve curve(c.trap, kHeating);
        const double h = 1e-3;
        const double below = curve.Current(peak.Tm - h), above = curve.Current(peak.Tm + h);
        EXPECT_LT(below, peak.Im);
        EXPECT_LT(above, peak.Im);
        // The slope at Tm next to the curvature: |I′|·h/(|I″|·h²) is where
        // the maximum would lie off Tm, in units of h.
        const double slope = (above - below) / (2 * h);
        const double curvature = (above - 2 * peak.Im + below) / (h * h);
        EXPECT_LT(std::fabs(slope / curvature), 1e-6) << "the maximum lies " << slope / -curvature << " K off";
    }
}

// Where two kinetics meet they give one current. General order departs from
// first order in proportion to b − 1, at the rate ∂I/∂b gives at b = 1 (so
// the difference and the derivative agree to second order); the Gaussian at
// σ → 0 is first order to O(σ²). In both forms.
TEST(KineticsPhysics, KineticsJoinContinuously)
{
    const TTrap first = First(0.8, 1e8, 1e13);
    const TPeak firstPeak = PeakOf(first, kHeating);
    const TTrapCurve firstCurve(first, kHeating);
    const TPeakCurve firstPeakCurve(firstPeak, kHeating.T0);
    TPeak atOne = firstPeak;
    atOne.Kinetics = TKinetics::GeneralOrder;
    const TPeakCurve atOneCurve(atOne, kHeating.T0);
    std::vector<double> T;
    for (double t = 300; t <= 430; t += 3)
        T.push_back(t);
    for (const double t : T) {
        EXPECT_EQ(TTrapCurve(General(0.8, 1e8, 1e13, 1), kHeating).Current(t), firstCurve.Current(t));
        EXPECT_EQ(atOneCurve.Current(t), firstPeakCurve.Current(t));
        EXPECT_EQ(TTrapCurve(Gaussian(0.8, 1e8, 1e13, 0), kHeating).Current(t), firstCurve.Current(t));
    }
    for (const double step : {1e-3, -1e-3, 1e-6, -1e-6, 1e-9, -1e-9, 1e-14}) {
        SCOPED_TRACE(::testing::Message() << "b − 1 = " << step);
        TPeak peak = atOne;
        peak.b = 1 + step;
        const TPeakCurve curve(peak, kHeating.T0);
        for (const double t : T) {
            const TCurrentGradient g = atOneCurve.CurrentAndGradient(t);
            const double predicted = g.I + step * g.db;
            // ln I = xm − x − Q with Q = R − cR²/2 + c²R³/3 − … and
            // c = (b−1)/b = (b−1) − (b−1)² + …: the terms the prediction leaves
            // out are below (b−1)²·(R² + |R|³ + R⁴/4)·I.
            const double xm = firstPeak.E / (core::kBoltzmannEv * firstPeak.Tm),
                         x = firstPeak.E / (core::kBoltzmannEv * t);
            const double R = xm - x - std::log(g.I / firstPeak.Im);
            const double R3 = R * R * std::fabs(R);
            EXPECT_NEAR(curve.Current(t), predicted,
                        step * step * (R * R + R3 + R3 * std::fabs(R) / 4) * g.I + 1e-13 * g.I)
                << "T " << t;
        }
    }
    // The Gaussian departs from first order as σ²: the largest relative
    // difference over the curve, in either form and in ∂I/∂E, falls a
    // hundredfold when σ falls tenfold.
    auto departure = [&](double sigma) {
        const TTrapCurve curve(Gaussian(0.8, 1e8, 1e13, sigma), kHeating);
        TPeak peak = firstPeak;
        peak.Kinetics = TKinetics::Gaussian;
        peak.Sigma = sigma;
        const TPeakCurve peakCurve(peak, kHeating.T0);
        std::array<double, 3> largest{};
        for (const double t : T) {
            const TCurrentGradient want = firstPeakCurve.CurrentAndGradient(t);
            const TCurrentGradient got = peakCurve.CurrentAndGradient(t);
            largest[0] = std::fmax(largest[0], std::fabs(curve.Current(t) / firstCurve.Current(t) - 1));
            largest[1] = std::fmax(largest[1], std::fabs(got.I / want.I - 1));
            largest[2] = std::fmax(largest[2], std::fabs(got.dE - want.dE) / (want.I * 30 / firstPeak.E));
        }
        return largest;
    };
    const std::array<double, 3> wide = departure(1e-5), narrow = departure(1e-6);
    for (std::size_t i = 0; i < wide.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << (i == 0 ? "trap form" : i == 1 ? "peak form" : "dI/dE"));
        EXPECT_LT(wide[i], 1e-4);
        EXPECT_NEAR(narrow[i] / wide[i], 1e-2, 1e-3);
    }
}

// For b < 1 the traps run out at the temperature where (1−b)(ν/β)F(T0,T)
// reaches 1: the current falls to 0 there and stays 0, never NaN.
TEST(KineticsPhysics, GeneralOrderBelowOneExhaustsAtAFiniteTemperature)
{
    for (const double b : {0.3, 0.5, 0.9}) {
        SCOPED_TRACE(::testing::Message() << "b " << b);
        const TTrap trap = General(0.7, 1e8, 1e13, b);
        const double rate = trap.Nu / (kHeating.BetaKPerMin / core::kSecondsPerMinute);
        // The exhaustion temperature, by bisection of the released fraction.
        double lo = kHeating.T0, hi = 2000;
        for (int i = 0; i < 200; ++i) {
            const double mid = 0.5 * (lo + hi);
            ((1 - b) * rate * TemperatureIntegral(trap.E, kHeating.T0, mid) < 1 ? lo : hi) = mid;
        }
        const TTrapCurve curve(trap, kHeating);
        const TPeak peak = PeakOf(trap, kHeating);
        const TPeakCurve peakCurve(peak, kHeating.T0);
        // Towards the exhaustion temperature the current falls to 0 as
        // (1 − (1−b)(ν/β)F)^(b/(1−b)): steeply for small b, but continuously.
        double last = peak.Im;
        for (const double before : {1e-2, 1e-4, 1e-6, 1e-10}) {
            const double I = curve.Current(lo * (1 - before));
            EXPECT_GT(I, 0) << before;
            EXPECT_LT(I, last) << before;
            EXPECT_NEAR(peakCurve.Current(lo * (1 - before)), I, 1e-9 * peak.Im) << before;
            last = I;
        }
        EXPECT_LT(last, 1e-3 * peak.Im);
        for (const double T : {hi * (1 + 1e-9), hi * 1.01, hi * 2, 1e6}) {
            EXPECT_EQ(curve.Current(T), 0) << "T " << T;
            EXPECT_EQ(peakCurve.Current(T), 0) << "T " << T;
            const TCurrentGradient g = peakCurve.CurrentAndGradient(T);
            EXPECT_EQ(g.dTm, 0);
            EXPECT_EQ(g.dE, 0);
            EXPECT_EQ(g.db, 0);
        }
    }
}

// The derivatives of the peak form along whole curves, against central
// differences of the current (Richardson-extrapolated, so their own error is
// near 1e-10): every branch of the closed forms the temperatures pass through.
struct TGradientCase {
    std::string name;
    TPeak peak;
};

double CentralDifference(const std::function<double(double)>& f, double v, double h)
{
    const double d1 = (f(v + h) - f(v - h)) / (2 * h);
    const double d2 = (f(v + h / 2) - f(v - h / 2)) / h;
    return (4 * d2 - d1) / 3;
}

TEST(KineticsPhysics, PeakFormDerivativesAlongWholeCurvesMatchDifferences)
{
    const std::vector<TGradientCase> cases = {
        {"first order", {TKinetics::FirstOrder, 2e-11, 370, 0.8}},
        {"first order, E/kTm 120", {TKinetics::FirstOrder, 2e-11, 250, 120 * core::kBoltzmannEv * 250}},
        {"second order", {TKinetics::GeneralOrder, 2e-11, 370, 0.8, 2}},
        {"general order 0.6", {TKinetics::GeneralOrder, 2e-11, 370, 0.8, 0.6}},
        {"general order 1", {TKinetics::GeneralOrder, 2e-11, 370, 0.8, 1}},
        {"Gaussian", {TKinetics::Gaussian, 2e-11, 370, 0.8, 1, 0.04}},
        {"OTOR R 0.3", AsOtor(FirstPeak(2e-11, 370, 0.8), 0.3)},
        {"OTOR R 1", AsOtor(FirstPeak(2e-11, 370, 0.8), 1)},
        {"OTOR R 8, filled to 0.5", AsOtor(FirstPeak(2e-11, 370, 0.8), 8, 0.5)},
        {"mixed order 0.4", AsMixed(FirstPeak(2e-11, 370, 0.8), 0.4)},
        {"mixed order 0.97", AsMixed(FirstPeak(2e-11, 370, 0.8), 0.97)},
    };
    for (const TGradientCase& c : cases) {
        SCOPED_TRACE(c.name);
        const bool gaussian = c.peak.Kinetics == TKinetics::Gaussian;
        auto at = [&](TPeak p, double T) { return TPeakCurve(p, kHeating.T0).Current(T); };
        const TPeakCurve curve(c.peak, kHeating.T0);
        const double step = gaussian ? 9 : 1.3;
        for (double T = c.peak.Tm - 60; T < c.peak.Tm + 60; T += step) {
            SCOPED_TRACE(::testing::Message() << "T " << T);
            const TCurrentGradient g = curve.CurrentAndGradient(T);
            if (g.I < 1e-15 * c.peak.Im)
                continue;  // differences of doubles lose their digits here; the reference tables cover it
            const double xm = c.peak.E / (core::kBoltzmannEv * c.peak.Tm);
            auto check = [&](double TPeak::*field, double analytic, double h, double scale) {
                const double numeric = CentralDifference(
                    [&](double v) {
                        TPeak p = c.peak;
                        p.*field = v;
                        return at(p, T);
                    },
                    c.peak.*field, h);
                EXPECT_NEAR(analytic, numeric, 1e-6 * std::fmax(std::fabs(numeric), scale));
            };
            check(&TPeak::Im, g.dIm, 1e-3 * c.peak.Im, g.I / c.peak.Im);
            check(&TPeak::Tm, g.dTm, 1e-3, g.I * xm / c.peak.Tm);
            check(&TPeak::E, g.dE, 1e-5, g.I * xm / c.peak.E);
            if (c.peak.Kinetics == TKinetics::GeneralOrder)
                check(&TPeak::b, g.db, 1e-4, g.I);
            if (gaussian)
                check(&TPeak::Sigma, g.dSigma, 1e-5, g.I * xm / c.peak.E);
            if (c.peak.Kinetics == TKinetics::Otor)
                check(&TPeak::R, g.dR, 1e-4 * c.peak.R, g.I / c.peak.R);
            if (c.peak.Kinetics == TKinetics::MixedOrder)
                check(&TPeak::Alpha, g.dAlpha, 1e-4 * (1 - c.peak.Alpha), g.I);
        }
    }
}

// What the standard errors of ν and Nt rest on: ∇ln ν and ∇ln Nt against
// central differences of TrapOf (itself held to the reference tables).
TEST(KineticsPhysics, FrequencyFactorAndTrapDensityGradientsMatchDifferences)
{
    const std::vector<TPeak> peaks = {
        {TKinetics::FirstOrder, 2e-11, 370, 0.8},
        {TKinetics::FirstOrder, 2e-11, 205, 0.8},  // peaks just above T0: ψ far from 0
        {TKinetics::GeneralOrder, 2e-11, 370, 0.8, 2},
        {TKinetics::GeneralOrder, 2e-11, 230, 0.8, 0.5},
        {TKinetics::GeneralOrder, 2e-11, 370, 0.8, 1},
        {TKinetics::Gaussian, 2e-11, 370, 0.8, 1, 0.05},
        {TKinetics::Gaussian, 2e-11, 330, 0.6, 1, 0.2},
        AsOtor(FirstPeak(2e-11, 370, 0.8), 0.4),
        AsOtor(FirstPeak(2e-11, 215, 0.8), 6, 0.3),  // just above T0, strong retrapping
        AsMixed(FirstPeak(2e-11, 370, 0.8), 0.7),
        AsMixed(FirstPeak(2e-11, 212, 0.8), 0.2),
    };
    for (const TPeak& peak : peaks) {
        SCOPED_TRACE(::testing::Message() << "kinetics " << static_cast<int>(peak.Kinetics) << " Tm " << peak.Tm
                                          << " b " << peak.b << " sigma " << peak.Sigma);
        const TPeakCurve curve(peak, kHeating.T0);
        const TLogGradient nu = curve.FrequencyFactorLogGradient();
        const TLogGradient Nt = curve.TrapDensityLogGradient();
        auto check = [&](double TPeak::*field, double h, double analyticNu, double analyticNt) {
            auto logs = [&](double v) {
                TPeak p = peak;
                p.*field = v;
                const TTrap trap = TrapOf(p, kHeating);
                return std::pair<double, double>(std::log(trap.Nu), std::log(trap.Nt));
            };
            const double numericNu = CentralDifference([&](double v) { return logs(v).first; }, peak.*field, h);
            const double numericNt = CentralDifference([&](double v) { return logs(v).second; }, peak.*field, h);
            const double scale = 1e-3 / std::fabs(peak.*field);
            EXPECT_NEAR(analyticNu, numericNu, 1e-6 * std::fmax(std::fabs(numericNu), scale)) << "ln nu";
            EXPECT_NEAR(analyticNt, numericNt, 1e-6 * std::fmax(std::fabs(numericNt), scale)) << "ln Nt";
        };
        check(&TPeak::Im, 1e-3 * peak.Im, nu.dIm, Nt.dIm);
        check(&TPeak::Tm, 1e-2, nu.dTm, Nt.dTm);
        check(&TPeak::E, 1e-4, nu.dE, Nt.dE);
        if (peak.Kinetics == TKinetics::GeneralOrder)
            check(&TPeak::b, 1e-3, nu.db, Nt.db);
        if (peak.Kinetics == TKinetics::Gaussian)
            check(&TPeak::Sigma, 1e-4, nu.dSigma, Nt.dSigma);
        if (peak.Kinetics == TKinetics::Otor)
            check(&TPeak::R, 1e-4 * peak.R, nu.dR, Nt.dR);
        if (peak.Kinetics == TKinetics::MixedOrder)
            check(&TPeak::Alpha, 1e-4, nu.dAlpha, Nt.dAlpha);
    }
}

}  // namespace
