// The kinetics library against values evaluated at 40 digits by an
// independent route (make_reference.py, which wrote reference_tables.inc):
// the temperature integral, the current of every kinetics in both forms, the
// peak form's derivatives, and the peak of a trap both ways.
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "KineticsReferenceChecks.h"
#include "kinetics/PeakCurve.h"
#include "kinetics/TemperatureIntegral.h"
#include "kinetics/Trap.h"
#include "kinetics/TrapCurve.h"
#include "kinetics/Units.h"

namespace {

using namespace kinetics;
using namespace kinetics_test;

struct TIntegralCase {
    double E, T0, T, F;
};
struct TTrapCase {
    TKinetics kinetics;
    double E, nu, Nt, b, sigma, T0, beta, S, T, I;
};
struct TPeakCase {
    TKinetics kinetics;
    double Im, Tm, E, b, sigma, T0, T, I, dIm, dTm, dE, db, dSigma;
};
struct TPeakOfCase {
    TKinetics kinetics;
    double E, nu, Nt, b, sigma, T0, beta, S, Tm, Im;
};

#include "reference_tables.inc"

std::string Describe(TKinetics kinetics)
{
    switch (kinetics) {
    case TKinetics::FirstOrder:
        return "first order";
    case TKinetics::GeneralOrder:
        return "general order";
    case TKinetics::Gaussian:
        return "Gaussian";
    case TKinetics::Otor:
        return "OTOR";
    case TKinetics::MixedOrder:
        return "mixed order";
    }
    return "";
}

TEST(KineticsReference, TemperatureIntegralHoldsItsDigitsFromNextToT0ToFarAway)
{
    for (const TIntegralCase& c : kIntegralCases) {
        SCOPED_TRACE(::testing::Message() << "E " << c.E << " T0 " << c.T0 << " T " << c.T);
        EXPECT_TRUE(Relative(TemperatureIntegral(c.E, c.T0, c.T), c.F, 1e-13));
    }
}

TEST(KineticsReference, TrapCurrentsOfEveryKineticsWithin1e10)
{
    for (const TTrapCase& c : kTrapCases) {
        SCOPED_TRACE(::testing::Message()
                     << Describe(c.kinetics) << " E " << c.E << " nu " << c.nu << " b " << c.b << " sigma " << c.sigma
                     << " T0 " << c.T0 << " beta " << c.beta << " T " << c.T);
        const TTrapCurve curve(TTrap{c.kinetics, c.E, c.nu, c.Nt, c.b, c.sigma}, THeating{c.T0, c.beta, c.S});
        EXPECT_TRUE(Relative(curve.Current(c.T), c.I, 1e-10));
    }
}

// The reference solves each peak's ν numerically through the current from
// T0, so these cases also hold the first- and general-order peak form to its
// independence of T0.
TEST(KineticsReference, PeakCurrentsAndTheirDerivatives)
{
    for (const TPeakCase& c : kPeakCases) {
        SCOPED_TRACE(::testing::Message() << Describe(c.kinetics) << " Im " << c.Im << " Tm " << c.Tm << " E " << c.E
                                          << " b " << c.b << " sigma " << c.sigma << " T0 " << c.T0 << " T " << c.T);
        const TPeakCurve curve(TPeak{c.kinetics, c.Im, c.Tm, c.E, c.b, c.sigma}, c.T0);
        EXPECT_TRUE(Relative(curve.Current(c.T), c.I, 1e-10));
        const TCurrentGradient g = curve.CurrentAndGradient(c.T);
        EXPECT_TRUE(Relative(g.I, c.I, 1e-10));
        if (c.I == 0)
            continue;
        const double xm = c.E / (core::kBoltzmannEv * c.Tm);
        EXPECT_TRUE(Derivative(g.dIm, c.dIm, 0, 1e-10)) << "dI/dIm";
        EXPECT_TRUE(Derivative(g.dTm, c.dTm, c.I * xm / c.Tm, 1e-8)) << "dI/dTm";
        EXPECT_TRUE(Derivative(g.dE, c.dE, c.I * xm / c.E, 1e-8)) << "dI/dE";
        EXPECT_TRUE(Derivative(g.db, c.db, c.I, 1e-8)) << "dI/db";
        EXPECT_TRUE(Derivative(g.dSigma, c.dSigma, c.I * xm / c.E, 1e-8)) << "dI/dsigma";
    }
}

TEST(KineticsReference, PeakOfATrapAndTheTrapOfItsPeak)
{
    for (const TPeakOfCase& c : kPeakOfCases) {
        SCOPED_TRACE(::testing::Message() << Describe(c.kinetics) << " E " << c.E << " nu " << c.nu << " b " << c.b
                                          << " sigma " << c.sigma << " T0 " << c.T0 << " beta " << c.beta);
        const THeating heating{c.T0, c.beta, c.S};
        const TPeak peak = PeakOf(TTrap{c.kinetics, c.E, c.nu, c.Nt, c.b, c.sigma}, heating);
        // 1e-12 K is where the Newton iteration stops; the rounding of the
        // peak condition itself leaves about as much.
        EXPECT_NEAR(peak.Tm, c.Tm, 2e-12);
        EXPECT_TRUE(Relative(peak.Im, c.Im, 1e-10));
        const TTrap trap = TrapOf(TPeak{c.kinetics, c.Im, c.Tm, c.E, c.b, c.sigma}, heating);
        EXPECT_TRUE(Relative(trap.Nu, c.nu, 1e-10)) << "nu";
        EXPECT_TRUE(Relative(trap.Nt, c.Nt, 1e-10)) << "Nt";
    }
}

}  // namespace
