// The population a thermal history leaves: against 40-digit references
// (make_history_reference.py: quadrature and the ODE's solution), against the
// rate-equation engine integrating the same stages, and the curve that
// follows it; the histories and kinetics refused.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kinetics/KineticsErrors.h"
#include "kinetics/TemperatureIntegral.h"
#include "kinetics/ThermalHistory.h"
#include "kinetics/TrapCurve.h"
#include "kinetics/Units.h"
#include "rates/Simulation.h"

namespace {

using namespace kinetics;

// One row of the generated reference table: the kinetics and E, ν, b of a trap, a history (T0, β,
// tstop, a dwell Td for td, a dose, a polarisation Tp, tp, Ep), then the reference ln u and its
// derivatives by E, by ln ν and by b.
struct THistoryCase {
    TKinetics kinetics;
    double E, nu, b, T0, beta, tstop, Td, td, dose, Tp, tp, Ep;
    double lnu, dLnE, dLnLnNu, dLnB;
};

#include "history_tables.inc"

// Builds the history a table row describes. A row marks an absent partial heating, dwell or
// polarisation with tstop, Td or Tp at 0, so those optional members are set only when the value is
// positive and otherwise stay unset rather than holding 0.
TThermalHistory HistoryOf(const THistoryCase& c)
{
    TThermalHistory h;
    h.BetaKPerMin = c.beta;
    if (c.tstop > 0)
        h.TstopK = c.tstop;
    if (c.Td > 0)
        h.Dwell = TDwell{c.Td, c.td};
    h.Dose = c.dose;
    // The fourth member is given Tp itself; the refusal test below rejects a value above Tp, so
    // equality is the largest accepted.
    if (c.Tp > 0)
        h.Polarisation = TPolarisation{c.Tp, c.tp, c.Ep, c.Tp};
    return h;
}

// A trap of the given kinetics, E, ν and b, with Nt 1e10 unless stated; every other member keeps
// its default, so tests that need σ, R or α set them afterwards.
TTrap TrapOf(TKinetics kinetics, double E, double nu, double b, double Nt = 1e10)
{
    TTrap trap;
    trap.Kinetics = kinetics;
    trap.E = E;
    trap.Nu = nu;
    trap.b = b;
    trap.Nt = Nt;
    return trap;
}

TEST(HistoryPopulation, MatchesTheReferencesAndTheirDerivatives)
{
    // Every table row goes through PopulationAfterHistory with the trap starting at the row's T0,
    // and its ln u and u are held to the reference.
    for (const THistoryCase& c : kHistoryCases) {
        SCOPED_TRACE("E " + std::to_string(c.E) + " b " + std::to_string(c.b) + " tstop " + std::to_string(c.tstop) +
                     " Td " + std::to_string(c.Td) + " Tp " + std::to_string(c.Tp));
        const THistoryPopulation p = PopulationAfterHistory(TrapOf(c.kinetics, c.E, c.nu, c.b), HistoryOf(c), c.T0);
        // ln u to 1e-12 of its size (or absolutely where it is near 0).
        EXPECT_NEAR(p.lnFraction, c.lnu, 1e-12 * std::fmax(1.0, std::fabs(c.lnu)));
        // An absolute error δ in ln u is a relative error δ in u, so the tolerance on u is e^lnu
        // times that on ln u; for ln u = −20 both allow 2e-11 relative.
        EXPECT_NEAR(p.fraction, std::exp(c.lnu), 1e-12 * std::exp(c.lnu) * std::fmax(1.0, std::fabs(c.lnu)));
        // Central differences: 1e-7 of the largest derivative, or the
        // rounding of ln u over the step where the derivatives are tiny.
        const double tolerance = 1e-7 * std::max({std::fabs(c.dLnE), std::fabs(c.dLnLnNu), std::fabs(c.dLnB)}) +
            2e-9 * std::fmax(1.0, std::fabs(c.lnu));
        // One tolerance serves all three derivatives, so a derivative much smaller than the others
        // is judged on the scale of the largest.
        EXPECT_NEAR(p.dLnE, c.dLnE, tolerance);
        EXPECT_NEAR(p.dLnLnNu, c.dLnLnNu, tolerance);
        EXPECT_NEAR(p.dLnB, c.dLnB, tolerance);
    }
}

// With only β set there is no partial heating, dwell, dose or polarisation. For each of the five
// kinetics the fraction must be exactly 1 and ln u exactly 0, and TrapAtHeatingStart must return
// Nt and ν unchanged bit for bit.
TEST(HistoryPopulation, ReferenceHistoryLeavesEveryTrapFilled)
{
    TThermalHistory h;
    h.BetaKPerMin = 5;
    for (const TKinetics kinetics : {TKinetics::FirstOrder, TKinetics::GeneralOrder, TKinetics::Gaussian,
                                     TKinetics::Otor, TKinetics::MixedOrder}) {
        // σ, R and α are set so that the Gaussian, OTOR and mixed-order traps each have a value
        // for the parameter they use.
        TTrap trap = TrapOf(kinetics, 1.0, 1e12, 1.6);
        trap.Sigma = 0.05;
        trap.R = 0.5;
        trap.Alpha = 0.3;
        const THistoryPopulation p = PopulationAfterHistory(trap, h, 250);
        EXPECT_EQ(p.fraction, 1);
        EXPECT_EQ(p.lnFraction, 0);
        const TTrap at = TrapAtHeatingStart(trap, h, 250);
        EXPECT_EQ(at.Nt, trap.Nt);
        EXPECT_EQ(at.Nu, trap.Nu);
    }
}

// The engine's model of one filled trap without retrapping beside a deep
// trap that balances a centre recombining fast: first-order release.
rates::TModel EngineModel(double E, double nu, double T0)
{
    rates::TModel model;
    model.Sample = {1e-4, 0.1, 100, 100};
    // The first trap holds 1e10 of 1e10, the same count the tests divide the engine's final
    // population by to get a fraction.
    model.Traps = {{1e10, 1e10, E, nu, 0}, {1e12, 1e12, 2.0, 0, 0}};
    // The centre's 1e12 + 1e10 is the sum of the two traps' first entries, the balance the comment
    // above describes.
    model.Centres = {{1e13, 1e12 + 1e10, 0, 1e-4, true}};
    model.T0K = T0;
    model.StepK = 0.5;
    return model;
}

TEST(HistoryPopulation, FirstOrderAgreesWithTheRateEquations)
{
    struct TCase {
        double E, nu, T0, beta, tstop, Td, td;
    };
    // Partial heatings alone, dwells alone, both: fractions from ~0.98 to ~0.02.
    const TCase cases[] = {
        {1.0, 1e12, 250, 5, 330, 0, 0},    {1.0, 1e12, 250, 5, 360, 0, 0},     {1.2, 5e13, 280, 20, 395, 0, 0},
        {0.8, 1e9, 220, 0.5, 0, 300, 600}, {0.8, 1e9, 220, 0.5, 0, 320, 3600}, {1.2, 5e13, 280, 20, 380, 360, 900},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE("E " + std::to_string(c.E) + " tstop " + std::to_string(c.tstop) + " Td " + std::to_string(c.Td));
        rates::TModel model = EngineModel(c.E, c.nu, c.T0);
        TThermalHistory h;
        h.BetaKPerMin = c.beta;
        // Each stage of the history is copied into the engine as that stage followed by a cool
        // back to T0, partial heating first and dwell second, so both sides start the recorded
        // heating at T0.
        if (c.tstop > 0) {
            h.TstopK = c.tstop;
            model.Stages.push_back(rates::THeat{c.tstop, c.beta, false});
            model.Stages.push_back(rates::TCool{c.T0});
        }
        if (c.Td > 0) {
            h.Dwell = TDwell{c.Td, c.td};
            model.Stages.push_back(rates::TRelax{c.Td, c.td});
            model.Stages.push_back(rates::TCool{c.T0});
        }
        const rates::TSimulation run = rates::Simulate(model);
        // The engine's population of the first trap after the last stage, over its starting 1e10,
        // is the surviving fraction.
        const double engine = run.Stages.back().End.n[0] / 1e10;
        const double fraction = PopulationAfterHistory(TrapOf(TKinetics::FirstOrder, c.E, c.nu, 1), h, c.T0).fraction;
        // These bounds keep every case in the range where part of the trap has emptied and part
        // remains, so the 1e-7 relative match compares a real release.
        EXPECT_GT(engine, 0.01);
        EXPECT_LT(engine, 0.99);
        EXPECT_NEAR(fraction, engine, 1e-7 * engine);
    }
}

TEST(HistoryPopulation, RecordedCurveAfterAPartialHeatingFollowsTheEngine)
{
    const double E = 1.0, nu = 1e12, T0 = 250, beta = 5, tstop = 345;
    rates::TModel model = EngineModel(E, nu, T0);
    // Heat to 345 K, cool to 250 K, then the recorded heating to 450 K, the last stage flagged
    // true unlike the earlier ones.
    model.Stages = {rates::THeat{tstop, beta, false}, rates::TCool{T0}, rates::THeat{450, beta, true}};
    const rates::TSimulation run = rates::Simulate(model);
    TThermalHistory h;
    h.BetaKPerMin = beta;
    h.TstopK = tstop;
    // The library's side: the trap as left by the same partial heating, with S 1e-4 matching the
    // first value of the engine's sample.
    const TTrap trap = TrapAtHeatingStart(TrapOf(TKinetics::FirstOrder, E, nu, 1), h, T0);
    const TTrapCurve curve(trap, THeating{T0, beta, 1e-4});
    double peak = 0;
    for (const double I : run.Rows.IReleasedA)
        peak = std::fmax(peak, I);
    for (std::size_t k = 0; k < run.Rows.Size(); ++k) {
        const double I = run.Rows.IReleasedA[k];
        // Rows under 1e-4 of the peak are skipped, so the 1e-6 relative match is asked only where
        // the current is significant.
        if (I < 1e-4 * peak)
            continue;
        // The engine's released current counts the sample's thickness.
        EXPECT_NEAR(curve.Current(run.Rows.TemperatureK[k]) * 0.1, I, 1e-6 * I) << run.Rows.TemperatureK[k];
    }
}

TEST(HistoryPopulation, GeneralOrderCurveCarriesTheEffectiveFrequencyFactor)
{
    // After heating to Tstop and back, u^(1−b) = 1 + (b−1)(ν/β)(F(T0,Tstop) + F(T0,T)) along the recorded
    // heating: I = q·S·ν·Nt·e^(−E/kT)·u^b, the textbook form with the earlier release added in.
    const double E = 1.1, nu = 3e13, T0 = 260, beta = 2, tstop = 340, S = 1e-4, Nt = 1e9;
    for (const double b : {0.8, 1.3, 2.0, 2.7}) {
        SCOPED_TRACE("b " + std::to_string(b));
        TThermalHistory h;
        h.BetaKPerMin = beta;
        h.TstopK = tstop;
        const TTrap trap = TrapOf(TKinetics::GeneralOrder, E, nu, b, Nt);
        const TTrapCurve curve(TrapAtHeatingStart(trap, h, T0), THeating{T0, beta, S});
        // ν over β converted from K/min to K/s, so that multiplied by a temperature integral in K
        // it is dimensionless.
        const double rate = nu / core::KPerSFromKPerMin(beta);
        const double before = TemperatureIntegral(E, T0, tstop);
        for (double T = 300; T <= 420; T += 10) {
            // Both releases add to the same w: the one during the partial heating, F(T0, Tstop),
            // and the one so far in the recorded heating, F(T0, T).
            const double w = 1 + (b - 1) * rate * (before + TemperatureIntegral(E, T0, T));
            // w reaches 0 only when b < 1, where (b − 1) is negative; for b = 0.8 that is when the
            // rate times the summed integrals reaches 5. From there u is 0, the expected current
            // is 0 and the check asks for exactly 0.
            const double u = w > 0 ? std::pow(w, -1 / (b - 1)) : 0.0;  // b < 1 empties
            // Nt is given per cm² and converted to per m² before it multiplies charge, area and
            // rate.
            const double expected = core::kElementaryCharge * S * nu * core::PerM2FromPerCm2(Nt) *
                std::exp(-E / (core::kBoltzmannEv * T)) * std::pow(u, b);
            EXPECT_NEAR(curve.Current(T), expected, 1e-10 * expected) << T;
        }
    }
}

TEST(HistoryPopulation, FirstOrderRateDerivativeIsTheReleaseItself)
{
    // ln u = ln dose − ν·J: its derivative by ln ν is −ν·J = ln u − ln dose, a check free of differences.
    TThermalHistory h;
    h.BetaKPerMin = 3;
    h.TstopK = 350;
    h.Dwell = TDwell{320, 1200};
    h.Dose = 0.4;
    const THistoryPopulation p = PopulationAfterHistory(TrapOf(TKinetics::FirstOrder, 1.05, 1e13, 1), h, 240);
    // Tolerance relative to the derivative itself; with a dose of 0.4 the right side is ln u +
    // 0.916.
    EXPECT_NEAR(p.dLnLnNu, p.lnFraction - std::log(0.4), 1e-8 * std::fabs(p.dLnLnNu));
}

TEST(HistoryPopulation, RefusesWhatItCannotCompute)
{
    TThermalHistory base;
    base.BetaKPerMin = 5;
    struct TCase {
        const char* what;
        TKinetics kinetics;
        TThermalHistory history;
        const char* message;
    };
    // Copies the valid base history (β 5 K/min) and applies one change, so each case breaks
    // exactly one rule.
    auto with = [&](auto change) {
        TThermalHistory h = base;
        change(h);
        return h;
    };
    const TCase cases[] = {
        {"beta 0", TKinetics::FirstOrder, with([](TThermalHistory& h) { h.BetaKPerMin = 0; }), "昇温速度"},
        {"tstop below T0", TKinetics::FirstOrder, with([](TThermalHistory& h) { h.TstopK = 240; }), "Tstop"},
        {"tstop NaN", TKinetics::FirstOrder, with([](TThermalHistory& h) { h.TstopK = std::nan(""); }), "Tstop"},
        {"dwell at 0 K", TKinetics::FirstOrder, with([](TThermalHistory& h) {
             h.Dwell = TDwell{0, 10};
         }),
         "保持温度"},
        {"negative dwell", TKinetics::FirstOrder, with([](TThermalHistory& h) {
             h.Dwell = TDwell{300, -1};
         }),
         "保持時間"},
        {"dose 0", TKinetics::FirstOrder, with([](TThermalHistory& h) { h.Dose = 0; }), "dose"},
        {"Td above Tp", TKinetics::FirstOrder, with([](TThermalHistory& h) {
             h.Polarisation = TPolarisation{300, 60, 1, 310};
         }),
         "Td"},
        {"no field", TKinetics::FirstOrder, with([](TThermalHistory& h) {
             h.Polarisation = TPolarisation{300, 60, 0, 290};
         }),
         "Ep"},
        {"general order polarised", TKinetics::GeneralOrder, with([](TThermalHistory& h) {
             h.Polarisation = TPolarisation{300, 60, 1, 290};
         }),
         "1 次"},
        {"Gaussian partly heated", TKinetics::Gaussian, with([](TThermalHistory& h) { h.TstopK = 300; }), "ガウス"},
        {"OTOR dosed", TKinetics::Otor, with([](TThermalHistory& h) { h.Dose = 0.5; }), "OTOR"},
        {"mixed order dwelled", TKinetics::MixedOrder, with([](TThermalHistory& h) {
             h.Dwell = TDwell{300, 60};
         }),
         "混合"},
    };
    // Each case must throw EKineticsInput whose message contains the case's fragment; a normal
    // return is recorded as a failure, and any other exception leaves the test.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TTrap trap = TrapOf(c.kinetics, 1.0, 1e12, 1.5);
        // σ is set so the Gaussian case has a width.
        trap.Sigma = 0.05;
        try {
            PopulationAfterHistory(trap, c.history, 250);
            ADD_FAILURE() << "accepted";
        } catch (const EKineticsInput& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
    // A Gaussian level takes a dose (it scales the distribution).
    TTrap gaussian = TrapOf(TKinetics::Gaussian, 1.0, 1e12, 1);
    gaussian.Sigma = 0.05;
    // A dose of 0.25 scales Nt from 1e10 to exactly 0.25e10.
    EXPECT_EQ(TrapAtHeatingStart(gaussian, with([](TThermalHistory& h) { h.Dose = 0.25; }), 250).Nt, 0.25e10);
}

TEST(HistoryPopulation, EmptiedTrapsHaveNoCurveToRecord)
{
    // b < 1 empties in a finite release: (1 − b)·ν·J >= 1.
    TThermalHistory h;
    h.BetaKPerMin = 5;
    h.TstopK = 450;
    const TTrap trap = TrapOf(TKinetics::GeneralOrder, 1.0, 1e12, 0.7);
    // The release with b = 0.7 up to 450 K passes the bound in the comment above, so u is exactly
    // 0 and ln u is infinite.
    const THistoryPopulation p = PopulationAfterHistory(trap, h, 250);
    EXPECT_EQ(p.fraction, 0);
    EXPECT_TRUE(std::isinf(p.lnFraction));
    // An emptied trap has no state to begin a recorded heating from, so asking for one throws
    // EKineticsRange rather than returning a trap with Nt 0.
    EXPECT_THROW(TrapAtHeatingStart(trap, h, 250), EKineticsRange);
    // First order far past its peak: beyond the double range, but not an error of the population.
    const THistoryPopulation first = PopulationAfterHistory(TrapOf(TKinetics::FirstOrder, 1.0, 1e12, 1), h, 250);
    // Only the fraction is checked: it underflows to 0 and PopulationAfterHistory does not throw.
    EXPECT_EQ(first.fraction, 0);
}

}  // namespace
