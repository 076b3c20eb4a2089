// OTOR and mixed order against the rate equations they solve and the
// kinetics they join: the current at every temperature equals q·S·(−dn/dt)
// of the trapped density that the charge released so far leaves, R → 0 and
// α → 0 are first order, R = 1 and α → 1 second order, and the solution is
// one function of R through R = 1 and wherever its form changes.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "KineticsQuadrature.h"
#include "kinetics/KineticsErrors.h"
#include "kinetics/PeakCurve.h"
#include "kinetics/Trap.h"
#include "kinetics/TrapCurve.h"
#include "kinetics/Units.h"

namespace {

using namespace kinetics;
using kinetics_test::IntegrateOverT;

const THeating kHeating{200, 2, 1e-6};

TTrap Otor(double R, double fill = 1, double E = 0.8, double nu = 1e8)
{
    TTrap trap{TKinetics::Otor, E, nu, 1e13};
    trap.R = R;
    trap.Fill = fill;
    return trap;
}

TTrap Mixed(double alpha, double E = 0.8, double nu = 1e8)
{
    TTrap trap{TKinetics::MixedOrder, E, nu, 1e13};
    trap.Alpha = alpha;
    return trap;
}

// The rate equation's right-hand side for a trapped density n (1/cm²):
// −dn/dt in 1/(cm²·s).
double ReleaseRate(const TTrap& trap, double n, double T)
{
    const double escape = trap.Nu * std::exp(-trap.E / (core::kBoltzmannEv * T));
    if (trap.Kinetics == TKinetics::Otor) {
        const double N = trap.Nt / trap.Fill;
        return escape * n * n / (n + trap.R * (N - n));
    }
    // Mixed order: ν′·n·(n + c) with ν = ν′·(n0 + c) and α = n0/(n0 + c).
    const double c = trap.Nt * (1 - trap.Alpha) / trap.Alpha;
    return escape * n * (n + c) / (trap.Nt + c);
}

// The curve against its own rate equation: n(T) = (1/(q·S·β))∫[T,∞) I dT
// by quadrature, and I(T) = q·S·(−dn/dt) of that n, at temperatures across
// the curve. Neither side uses the closed form's solution of the equation.
TEST(ReleaseKinetics, CurrentsSolveTheirRateEquations)
{
    const std::vector<TTrap> traps = {Otor(1e-3), Otor(0.5), Otor(2), Otor(40, 0.25), Mixed(0.2), Mixed(0.9)};
    const double qS = core::kElementaryCharge * kHeating.S * core::kSquareCentimetresPerSquareMetre;  // C·cm²/m²
    const double betaPerS = kHeating.BetaKPerMin / core::kSecondsPerMinute;
    for (const TTrap& trap : traps) {
        SCOPED_TRACE(::testing::Message() << "kinetics " << static_cast<int>(trap.Kinetics) << " R " << trap.R
                                          << " fill " << trap.Fill << " alpha " << trap.Alpha);
        const TTrapCurve curve(trap, kHeating);
        const TPeak peak = PeakOf(trap, kHeating);
        auto I = [&](double T) { return curve.Current(T); };
        for (const double offset : {-40.0, -15.0, 0.0, 10.0, 30.0, 80.0}) {
            const double T = peak.Tm + offset;
            // What is still trapped is what is still to be released (the
            // charge of the whole curve is q·S·Nt: KineticsPhysics), which
            // keeps its digits where little is left.
            const double n = IntegrateOverT(I, T, 1e9) / betaPerS / qS;
            const double want = qS * ReleaseRate(trap, n, T);
            EXPECT_NEAR(curve.Current(T) / want, 1, 1e-9) << "T " << T << ", n/Nt " << n / trap.Nt;
        }
    }
}

double LargestRelativeDifference(const TTrapCurve& a, const TTrapCurve& b, double floor)
{
    double largest = 0;
    for (double T = kHeating.T0; T < 600; T += 0.9) {
        const double want = b.Current(T);
        if (want > floor)
            largest = std::fmax(largest, std::fabs(a.Current(T) / want - 1));
    }
    return largest;
}

// R = 1 with every trap filled is second order exactly, in both forms; with
// traps filled to f it is second order with ν·f (dn/dt = −ν·e^(−E/kT)·n²/N).
// α = 0 is first order exactly.
TEST(ReleaseKinetics, TheLimitsThatAreExact)
{
    const TTrap second{TKinetics::GeneralOrder, 0.8, 1e8, 1e13, 2};
    const TTrap first{TKinetics::FirstOrder, 0.8, 1e8, 1e13};
    EXPECT_LT(LargestRelativeDifference(TTrapCurve(Otor(1), kHeating), TTrapCurve(second, kHeating), 0), 1e-13);
    TTrap slower = second;
    slower.Nu = 1e8 * 0.3;
    EXPECT_LT(LargestRelativeDifference(TTrapCurve(Otor(1, 0.3), kHeating), TTrapCurve(slower, kHeating), 0), 1e-13);
    const double floor = 1e-12 * PeakOf(first, kHeating).Im;
    EXPECT_LT(LargestRelativeDifference(TTrapCurve(Mixed(0), kHeating), TTrapCurve(first, kHeating), floor), 1e-13);

    const TPeak secondPeak = PeakOf(second, kHeating);
    TPeak otorPeak = secondPeak;
    otorPeak.Kinetics = TKinetics::Otor;
    otorPeak.R = 1;
    const TPeakCurve a(otorPeak, kHeating.T0), b(secondPeak, kHeating.T0);
    for (double T = kHeating.T0; T < 600; T += 1.1)
        EXPECT_NEAR(a.Current(T), b.Current(T), 1e-13 * b.Current(T)) << "T " << T;
    EXPECT_NEAR(PeakOf(Otor(1), kHeating).Tm, secondPeak.Tm, 1e-9);
}

// R → 0 departs from first order where the few traps left retrap as often
// as they recombine: to first order in R the retrapping and the changed
// recombination cancel (ln I moves by −R·s), so the departure that shows is
// (R·e^s)², falling a hundredfold when R falls tenfold. Mixed order departs
// from first order in proportion to α, and from second order, as α → 1, at
// least in proportion to 1 − α. Judged where the current exceeds 1e-6 of its
// peak.
TEST(ReleaseKinetics, TheLimitsApproachedAtTheirOrder)
{
    const TTrap firstTrap{TKinetics::FirstOrder, 0.8, 1e8, 1e13};
    const TTrap secondTrap{TKinetics::GeneralOrder, 0.8, 1e8, 1e13, 2};
    const TTrapCurve first(firstTrap, kHeating), second(secondTrap, kHeating);
    struct TCase {
        std::string name;
        TTrap wide, narrow;
        const TTrapCurve& limit;
        double floor;
        double ratio, ratioTolerance;
    };
    const double firstFloor = 1e-6 * PeakOf(firstTrap, kHeating).Im;
    const double secondFloor = 1e-6 * PeakOf(secondTrap, kHeating).Im;
    const std::vector<TCase> cases = {
        {"R → 0", Otor(1e-10), Otor(1e-11), first, firstFloor, 1e-2, 2e-3},
        {"α → 0", Mixed(1e-6), Mixed(1e-7), first, firstFloor, 1e-1, 2e-3},
        {"α → 1", Mixed(1 - 1e-7), Mixed(1 - 1e-8), second, secondFloor, 0.05, 0.05},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const double wide = LargestRelativeDifference(TTrapCurve(c.wide, kHeating), c.limit, c.floor);
        const double narrow = LargestRelativeDifference(TTrapCurve(c.narrow, kHeating), c.limit, c.floor);
        EXPECT_LT(wide, 1e-4);
        EXPECT_NEAR(narrow / wide, c.ratio, c.ratioTolerance);
    }
}

// Where the solution changes its form (Lambert's W on either side of
// R = 1, second order's start and Newton's iteration within 1 % of it), the
// current is one function of R: just below and just above each edge it
// differs by no more than R's own change moves it. And R = 1 ± 1e-6 lie
// within 1e-6 of second order, on either side.
TEST(ReleaseKinetics, OneFunctionOfRThroughEveryChangeOfForm)
{
    for (const double edge : {0.99, 1.01, 1.0}) {
        SCOPED_TRACE(::testing::Message() << "R " << edge);
        const double below = edge * (1 - 1e-14), above = edge * (1 + 1e-14);
        const TTrapCurve a(Otor(below), kHeating), b(Otor(above), kHeating);
        for (double T = 250; T < 600; T += 7.3) {
            const double I = a.Current(T);
            EXPECT_NEAR(b.Current(T), I, 1e-13 * I) << "T " << T;
        }
    }
    const TTrapCurve second(TTrap{TKinetics::GeneralOrder, 0.8, 1e8, 1e13, 2}, kHeating);
    const double floor = 1e-6 * PeakOf(TTrap{TKinetics::GeneralOrder, 0.8, 1e8, 1e13, 2}, kHeating).Im;
    for (const double R : {1 - 1e-6, 1 + 1e-6}) {
        const double d = LargestRelativeDifference(TTrapCurve(Otor(R), kHeating), second, floor);
        EXPECT_LT(d, 1e-5) << "R " << R;
        EXPECT_GT(d, 1e-8) << "R " << R;
    }
}

// With strong retrapping the first traps to empty slow the release at once,
// so that a shallow trap heated from just below its peak has a current that
// falls from T0 before the peak rises. PeakOf finds that peak (the curve's
// largest current above the fall), and the peak form gives the trap back.
TEST(ReleaseKinetics, APeakAfterTheCurrentFallsFromT0)
{
    const THeating heating{50, 2, 1e-6};
    const TTrap trap = Otor(1000, 1, 0.1);
    const TTrapCurve curve(trap, heating);
    ASSERT_LT(curve.Current(50.01), curve.Current(50));
    const TPeak peak = PeakOf(trap, heating);
    double largest = 0, where = 0;
    for (double T = 50.5; T < 200; T += 0.01) {
        if (curve.Current(T) > largest) {
            largest = curve.Current(T);
            where = T;
        }
    }
    EXPECT_NEAR(peak.Tm, where, 0.01);
    EXPECT_NEAR(peak.Im, largest, 1e-6 * largest);
    const TTrap back = TrapOf(peak, heating);
    EXPECT_NEAR(back.Nu / trap.Nu, 1, 1e-12);
    EXPECT_NEAR(back.Nt / trap.Nt, 1, 1e-12);
    // Heated from 200 K the same trap is past its peak: no peak to find.
    EXPECT_THROW(PeakOf(trap, THeating{200, 2, 1e-6}), EKineticsRange);
}

}  // namespace
