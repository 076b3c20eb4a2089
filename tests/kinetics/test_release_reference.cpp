// OTOR and mixed order against values evaluated at 50 digits by an
// independent route (make_release_reference.py, which wrote
// release_tables.inc): the current of both forms across whole curves, the
// peak form's derivatives, and the peak of a trap both ways.
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "KineticsReferenceChecks.h"
#include "kinetics/PeakCurve.h"
#include "kinetics/Trap.h"
#include "kinetics/TrapCurve.h"
#include "kinetics/Units.h"

namespace {

using namespace kinetics;
using namespace kinetics_test;

// One row of the trap-form table: a trap, its heating, a temperature T with its reference current
// I, and Im, the curve's peak current, which sets the floor of the comparison (1e-12·Im) and the
// peak current of the peak form.
struct TReleaseTrapCase {
    TKinetics kinetics;
    double E, nu, Nt, b, R, fill, alpha, T0, beta, S, T, I, Im;
};
// One row of the peak-form table; dP is the reference derivative with respect to R for OTOR and to
// α for mixed order, matched against g.dR or g.dAlpha accordingly.
struct TReleasePeakCase {
    TKinetics kinetics;
    double Im, Tm, E, b, R, fill, alpha, T0, T, I, dIm, dTm, dE, dP;
};
struct TReleasePeakOfCase {
    TKinetics kinetics;
    double E, nu, Nt, b, R, fill, alpha, T0, beta, S, Tm, Im;
};

#include "release_tables.inc"

// Builds the trap of any row that carries E, ν, Nt and b, then copies R, Fill and Alpha on top, so
// the trap table and the peak-of table share one helper.
template <class Case>
TTrap TrapOfCase(const Case& c)
{
    TTrap trap{c.kinetics, c.E, c.nu, c.Nt, c.b};
    trap.R = c.R;
    trap.Fill = c.fill;
    trap.Alpha = c.alpha;
    return trap;
}

// Im and Tm come in as arguments because the trap table has no Tm column: there Tm is taken from
// PeakOf of the same trap.
template <class Case>
TPeak PeakOfCase(const Case& c, double Im, double Tm)
{
    TPeak peak{c.kinetics, Im, Tm, c.E, c.b};
    peak.R = c.R;
    peak.Fill = c.fill;
    peak.Alpha = c.alpha;
    return peak;
}

// The kinetics prints as its integer value, with R, fill and α, which together name the case in a
// failure trace.
template <class Case>
std::string Describe(const Case& c)
{
    return ::testing::PrintToString(static_cast<int>(c.kinetics)) + " R " + ::testing::PrintToString(c.R) + " fill " +
        ::testing::PrintToString(c.fill) + " alpha " + ::testing::PrintToString(c.alpha);
}

// Where the current exceeds 1e-12 of its peak, within 1e-10 of it; below,
// within 1e-10 of that floor.
TEST(ReleaseReference, TrapCurrentsAcrossWholeCurvesWithin1e10)
{
    for (const TReleaseTrapCase& c : kReleaseTrapCases) {
        SCOPED_TRACE(::testing::Message() << Describe(c) << " E " << c.E << " nu " << c.nu << " T0 " << c.T0 << " beta "
                                          << c.beta << " T " << c.T);
        const TTrapCurve curve(TrapOfCase(c), THeating{c.T0, c.beta, c.S});
        EXPECT_TRUE(RelativeAbove(curve.Current(c.T), c.I, 1e-12 * c.Im, 1e-10));
        // The same current from the peak form of the same trap.
        const TPeakCurve byPeak(PeakOfCase(c, c.Im, PeakOf(TrapOfCase(c), THeating{c.T0, c.beta, c.S}).Tm), c.T0);
        EXPECT_TRUE(RelativeAbove(byPeak.Current(c.T), c.I, 1e-12 * c.Im, 1e-10)) << "peak form";
    }
}

TEST(ReleaseReference, PeakCurrentsAndTheirDerivatives)
{
    for (const TReleasePeakCase& c : kReleasePeakCases) {
        SCOPED_TRACE(::testing::Message() << Describe(c) << " Im " << c.Im << " Tm " << c.Tm << " E " << c.E << " T0 "
                                          << c.T0 << " T " << c.T);
        const TPeakCurve curve(PeakOfCase(c, c.Im, c.Tm), c.T0);
        EXPECT_TRUE(Relative(curve.Current(c.T), c.I, 1e-10));
        const TCurrentGradient g = curve.CurrentAndGradient(c.T);
        EXPECT_TRUE(Relative(g.I, c.I, 1e-10));
        const double xm = c.E / (core::kBoltzmannEv * c.Tm);
        // Only the parameter of the case's own kinetics has a derivative; the other one, db and
        // dSigma must come out exactly zero.
        const double dP = c.kinetics == TKinetics::Otor ? g.dR : g.dAlpha;
        EXPECT_TRUE(Derivative(g.dIm, c.dIm, 0, 1e-10)) << "dI/dIm";
        // The scale passed for dTm is I·xm/Tm with xm = E/(k·Tm), as in the first- and
        // general-order test.
        EXPECT_TRUE(Derivative(g.dTm, c.dTm, c.I * xm / c.Tm, 1e-8)) << "dI/dTm";
        EXPECT_TRUE(Derivative(g.dE, c.dE, c.I * xm / c.E, 1e-8)) << "dI/dE";
        EXPECT_TRUE(Derivative(dP, c.dP, c.I, 1e-8)) << "dI/dR or dI/dalpha";
        EXPECT_EQ(c.kinetics == TKinetics::Otor ? g.dAlpha : g.dR, 0);
        EXPECT_EQ(g.db, 0);
        EXPECT_EQ(g.dSigma, 0);
    }
}

TEST(ReleaseReference, PeakOfATrapAndTheTrapOfItsPeak)
{
    for (const TReleasePeakOfCase& c : kReleasePeakOfCases) {
        SCOPED_TRACE(::testing::Message()
                     << Describe(c) << " E " << c.E << " nu " << c.nu << " T0 " << c.T0 << " beta " << c.beta);
        const THeating heating{c.T0, c.beta, c.S};
        const TPeak peak = PeakOf(TrapOfCase(c), heating);
        // The Tm tolerance is 2e-12 K up to Tm = 100 K and grows with Tm beyond: at Tm = 400 K it
        // is 8e-12 K.
        EXPECT_NEAR(peak.Tm, c.Tm, 2e-12 * std::fmax(1.0, c.Tm / 100));
        EXPECT_TRUE(Relative(peak.Im, c.Im, 1e-10));
        // PeakOf carries R, Fill and Alpha over unchanged, compared exactly.
        EXPECT_EQ(peak.R, c.R);
        EXPECT_EQ(peak.Fill, c.fill);
        EXPECT_EQ(peak.Alpha, c.alpha);
        // The inverse direction starts from the reference Im and Tm, not from the peak just
        // computed, so an error in PeakOf cannot cancel one in TrapOf.
        const TTrap trap = TrapOf(PeakOfCase(c, c.Im, c.Tm), heating);
        EXPECT_TRUE(Relative(trap.Nu, c.nu, 1e-10)) << "nu";
        EXPECT_TRUE(Relative(trap.Nt, c.Nt, 1e-10)) << "Nt";
        EXPECT_EQ(trap.R, c.R);
    }
}

}  // namespace
