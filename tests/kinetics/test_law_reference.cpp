// Every kinetics under a power law or a VFT law against values evaluated at
// 50 digits by an independent route (make_release_reference.py, which wrote law_tables.inc: mpmath's
// incomplete gamma function, checked by quadrature of the law): the current
// of both forms across whole curves, the peak form's derivatives, the peak
// of a trap both ways; and dipolar relaxation in the dielectric's own terms.
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "KineticsReferenceChecks.h"
#include "kinetics/Dipoles.h"
#include "kinetics/PeakCurve.h"
#include "kinetics/Trap.h"
#include "kinetics/TrapCurve.h"
#include "kinetics/Units.h"

namespace {

using namespace kinetics;
using namespace kinetics_test;

struct TLawTrapCase {
    TKinetics kinetics;
    double E, nu, Nt, b, R, fill, alpha, a, TInf, T0, beta, S, T, I, Im;
};
struct TLawPeakCase {
    TKinetics kinetics;
    double Im, Tm, E, b, R, fill, alpha, a, TInf, T0, T, I, dIm, dTm, dE, dP;
};
// A trap and heating with the reference peak (Tm, Im) they produce, so the test can convert in
// both directions.
struct TLawPeakOfCase {
    TKinetics kinetics;
    double E, nu, Nt, b, R, fill, alpha, a, TInf, T0, beta, S, Tm, Im;
};

// Dipoles, the poling (Tp, tp, Ep, N, mu), the reference equilibrium and frozen polarisations, and
// a heating with its reference current.
struct TDipoleCase {
    TRelaxation relaxation;
    double E, tau0, dS, TInf, Tp, tp, Ep, N, mu, T0, beta, S, T, Peq, P0, I, Im;
};

#include "law_tables.inc"

// Every field of the row is copied; the law is built from the row's a and TInf together.
template <class Case>
TTrap TrapOfCase(const Case& c)
{
    TTrap trap{c.kinetics, c.E, c.nu, c.Nt, c.b};
    trap.R = c.R;
    trap.Fill = c.fill;
    trap.Alpha = c.alpha;
    trap.Law = TFrequencyLaw{c.a, c.TInf};
    return trap;
}

// Im and Tm are passed in rather than read from the row, because trap rows carry no Tm and callers
// supply the one PeakOf finds.
template <class Case>
TPeak PeakOfCase(const Case& c, double Im, double Tm)
{
    TPeak peak{c.kinetics, Im, Tm, c.E, c.b};
    peak.R = c.R;
    peak.Fill = c.fill;
    peak.Alpha = c.alpha;
    peak.Law = TFrequencyLaw{c.a, c.TInf};
    return peak;
}

template <class Case>
std::string Describe(const Case& c)
{
    // The kinetics is printed as its integer so SCOPED_TRACE can name the failing row.
    return ::testing::PrintToString(static_cast<int>(c.kinetics)) + " b " + ::testing::PrintToString(c.b) + " R " +
        ::testing::PrintToString(c.R) + " alpha " + ::testing::PrintToString(c.alpha) + " a " +
        ::testing::PrintToString(c.a) + " TInf " + ::testing::PrintToString(c.TInf);
}

// Each kinetics has at most one shape parameter; the others fall to default and return 0, so their
// rows' dP is compared against 0.
double KineticsDerivative(const TCurrentGradient& g, TKinetics kinetics)
{
    switch (kinetics) {
    case TKinetics::GeneralOrder:
        return g.db;
    case TKinetics::Otor:
        return g.dR;
    case TKinetics::MixedOrder:
        return g.dAlpha;
    default:
        return 0;
    }
}

// Where the current exceeds 1e-12 of its peak, within 1e-10 of it; below,
// within 1e-10 of that floor.
TEST(LawReference, TrapCurrentsAcrossWholeCurvesWithin1e10)
{
    for (const TLawTrapCase& c : kLawTrapCases) {
        SCOPED_TRACE(::testing::Message() << Describe(c) << " E " << c.E << " nu " << c.nu << " T0 " << c.T0 << " beta "
                                          << c.beta << " T " << c.T);
        const THeating heating{c.T0, c.beta, c.S};
        const TTrapCurve curve(TrapOfCase(c), heating);
        EXPECT_TRUE(RelativeAbove(curve.Current(c.T), c.I, 1e-12 * c.Im, 1e-10));
        // The peak form uses the Tm that PeakOf finds for this trap together with the reference
        // Im, so a mismatch here lies in the peak form and not in the trap form.
        const TPeakCurve byPeak(PeakOfCase(c, c.Im, PeakOf(TrapOfCase(c), heating).Tm), c.T0);
        EXPECT_TRUE(RelativeAbove(byPeak.Current(c.T), c.I, 1e-12 * c.Im, 1e-10)) << "peak form";
    }
}

TEST(LawReference, PeakCurrentsAndTheirDerivatives)
{
    for (const TLawPeakCase& c : kLawPeakCases) {
        SCOPED_TRACE(::testing::Message() << Describe(c) << " Im " << c.Im << " Tm " << c.Tm << " E " << c.E << " T0 "
                                          << c.T0 << " T " << c.T);
        const TPeakCurve curve(PeakOfCase(c, c.Im, c.Tm), c.T0);
        EXPECT_TRUE(Relative(curve.Current(c.T), c.I, 1e-10));
        const TCurrentGradient g = curve.CurrentAndGradient(c.T);
        EXPECT_TRUE(Relative(g.I, c.I, 1e-10));
        const double xm = c.E / (core::kBoltzmannEv * (c.Tm - c.TInf));
        EXPECT_TRUE(Derivative(g.dIm, c.dIm, 0, 1e-10)) << "dI/dIm";
        EXPECT_TRUE(Derivative(g.dTm, c.dTm, c.I * xm / c.Tm, 1e-8)) << "dI/dTm";
        EXPECT_TRUE(Derivative(g.dE, c.dE, c.I * xm / c.E, 1e-8)) << "dI/dE";
        // dP is whichever derivative the kinetics has: db, dR or dAlpha.
        EXPECT_TRUE(Derivative(KineticsDerivative(g, c.kinetics), c.dP, c.I, 1e-8)) << "dI/db, dR or dalpha";
    }
}

TEST(LawReference, PeakOfATrapAndTheTrapOfItsPeak)
{
    for (const TLawPeakOfCase& c : kLawPeakOfCases) {
        SCOPED_TRACE(::testing::Message()
                     << Describe(c) << " E " << c.E << " nu " << c.nu << " T0 " << c.T0 << " beta " << c.beta);
        const THeating heating{c.T0, c.beta, c.S};
        const TPeak peak = PeakOf(TrapOfCase(c), heating);
        // The tolerance on Tm is absolute, 2e-12 K up to 100 K, and grows in proportion above
        // that: at 400 K it is 8e-12 K.
        EXPECT_NEAR(peak.Tm, c.Tm, 2e-12 * std::fmax(1.0, c.Tm / 100));
        EXPECT_TRUE(Relative(peak.Im, c.Im, 1e-10));
        // The law must pass through the conversion exactly, not just to rounding.
        EXPECT_EQ(peak.Law.A, c.a);
        EXPECT_EQ(peak.Law.TInfK, c.TInf);
        // The inverse conversion starts from the reference peak, so ν and Nt are checked
        // independently of the PeakOf result above.
        const TTrap trap = TrapOf(PeakOfCase(c, c.Im, c.Tm), heating);
        EXPECT_TRUE(Relative(trap.Nu, c.nu, 1e-10)) << "nu";
        EXPECT_TRUE(Relative(trap.Nt, c.Nt, 1e-10)) << "Nt";
        EXPECT_EQ(trap.Law.A, c.a);
        EXPECT_EQ(trap.Law.TInfK, c.TInf);
    }
}

// The polarisation of poling, and the depolarisation current S·P/τ of the
// trap that carries it, against P(T) = P0·exp(−(1/β)∫dT/τ) by quadrature.
TEST(LawReference, DipolarRelaxationPolarisedAndHeated)
{
    for (const TDipoleCase& c : kDipoleCases) {
        SCOPED_TRACE(::testing::Message() << "relaxation " << static_cast<int>(c.relaxation) << " E " << c.E << " tau0 "
                                          << c.tau0 << " dS/k " << c.dS << " TInf " << c.TInf << " T " << c.T);
        TDipoles dipoles;
        dipoles.Relaxation = c.relaxation;
        dipoles.E = c.E;
        dipoles.Tau0S = c.tau0;
        dipoles.DeltaSOverK = c.dS;
        dipoles.TInfK = c.TInf;
        const TPolarisation p = PolarisationOf(dipoles, TPoling{c.Tp, c.tp, c.Ep, c.N, c.mu});
        EXPECT_TRUE(Relative(p.EquilibriumCPerM2, c.Peq, 1e-14));
        EXPECT_TRUE(Relative(p.FrozenCPerM2, c.P0, 1e-12));
        // The trap is built from the reference P0 rather than the computed one, so the current
        // check does not inherit the error of PolarisationOf.
        dipoles.P0CPerM2 = c.P0;
        const TTrapCurve curve(TrapOfDipoles(dipoles), THeating{c.T0, c.beta, c.S});
        EXPECT_TRUE(RelativeAbove(curve.Current(c.T), c.I, 1e-12 * c.Im, 1e-10));
        // Read back from the trap, the relaxation is the one given.
        const TDipoles back = DipolesOfTrap(TrapOfDipoles(dipoles));
        EXPECT_EQ(back.Relaxation, c.relaxation);
        // Comparing relaxation times at T checks that the round trip through the trap keeps τ,
        // whatever form the parameters take after the round trip.
        EXPECT_NEAR(RelaxationTimeS(back, c.T) / RelaxationTimeS(dipoles, c.T), 1, 1e-13);
        EXPECT_NEAR(back.P0CPerM2 / c.P0, 1, 1e-15);
    }
}

}  // namespace
