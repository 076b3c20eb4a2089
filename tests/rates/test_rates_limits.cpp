// The engine's limits against the closed forms of kinetics/: no retrapping
// is first-order kinetics (TTrapCurve) exactly, slow retrapping approaches
// it in proportion to the retrapping ratio, and fast capture is the
// quasi-equilibrium OTOR curve.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "RatesTestModels.h"
#include "kinetics/TrapCurve.h"
#include "kinetics/Units.h"
#include "rates/Simulation.h"

namespace {

using namespace rates;
using ratestest::FilledTrap;
using ratestest::WorstRelative;

// The first-order curve of the model's single trap: Nt = n0·d.
std::vector<double> FirstOrderCurve(const TModel& model, const std::vector<double>& T)
{
    const THeat& heat = std::get<THeat>(model.Stages.front());
    kinetics::TTrap trap;
    trap.E = model.Traps[0].E;
    trap.Nu = model.Traps[0].Nu;
    trap.Nt = model.Traps[0].n0 * model.Sample.ThicknessCm;
    const kinetics::THeating heating{*model.T0K, heat.BetaKPerMin, model.Sample.AreaM2};
    return kinetics::TTrapCurve(trap, heating).Currents(T);
}

// The current of the charge that recombines (TL times q·S·d): what the
// closed forms call I = q·S·(−dn/dt) once n_c is in quasi-equilibrium.
std::vector<double> RecombinationCurrent(const TModel& model, const TSimulation& simulation)
{
    std::vector<double> I;
    for (double TL : simulation.Rows.TL)
        I.push_back(core::kElementaryCharge * model.Sample.AreaM2 * core::kSquareCentimetresPerSquareMetre *
                    model.Sample.ThicknessCm * TL);
    return I;
}

struct TFirstOrderCase {
    double E, nu, beta, T0, Tend;
};

class NoRetrapping : public testing::TestWithParam<TFirstOrderCase> { };

TEST_P(NoRetrapping, ReleasedCurrentIsTheFirstOrderCurve)
{
    const TFirstOrderCase c = GetParam();
    const TModel model = FilledTrap(c.E, c.nu, c.beta, c.T0, c.Tend);
    const TSimulation simulation = Simulate(model);
    const std::vector<double> exact = FirstOrderCurve(model, simulation.Rows.TemperatureK);
    EXPECT_LE(WorstRelative(exact, simulation.Rows.IReleasedA), 1e-7);
    // The curve was there to compare: its peak inside the range.
    const auto peak = std::max_element(exact.begin(), exact.end()) - exact.begin();
    EXPECT_GT(peak, 0);
    EXPECT_LT(std::size_t(peak), exact.size() - 1);
}

INSTANTIATE_TEST_SUITE_P(Traps, NoRetrapping,
                         testing::Values(TFirstOrderCase{1.0, 1e12, 60, 300, 600},
                                         TFirstOrderCase{0.8, 1e8, 2, 250, 450},
                                         TFirstOrderCase{1.5, 1e13, 600, 400, 800},
                                         TFirstOrderCase{0.4, 1e5, 0.5, 100, 250}));

// With n_c in quasi-equilibrium the recombining charge is
// −dn/dt = p·n·B·m/(A(N − n) + B·m): first order as A → 0, the deviation
// in proportion to A(N − n)/(B·m) (here about 0.15·A/B at its largest).
TEST(SlowRetrapping, ApproachesTheFirstOrderCurveInProportionToA)
{
    std::vector<double> deviations;
    for (double R : {1e-1, 1e-2, 1e-3}) {
        const TModel model = FilledTrap(1.0, 1e12, 60, 300, 600, R * 1e-4);
        const TSimulation simulation = Simulate(model);
        const std::vector<double> exact = FirstOrderCurve(model, simulation.Rows.TemperatureK);
        // The first row is at the start, before n_c has reached its quasi-equilibrium (1e-8 s later).
        std::vector<double> recombining = RecombinationCurrent(model, simulation);
        deviations.push_back(
            WorstRelative({exact.begin() + 1, exact.end()}, {recombining.begin() + 1, recombining.end()}));
    }
    SCOPED_TRACE(testing::Message() << deviations[0] << " " << deviations[1] << " " << deviations[2]);
    EXPECT_LT(deviations[0], 0.02);
    for (std::size_t k = 1; k < deviations.size(); ++k)
        EXPECT_NEAR(deviations[k] / deviations[k - 1], 0.1, 0.01);
}

// With capture far faster than release (A(N − n) + B·m ≥ 1e8 /s where p is
// at most a few hundred per second) n_c stays in quasi-equilibrium, and the
// recombining charge is the closed OTOR curve of kinetics/, for retrapping
// weak and strong, across R = 1 and the two ratios where published
// approximations fail, from saturated and half-filled traps.
TEST(QuasiEquilibrium, RecombinationIsTheOtorCurve)
{
    struct TCase {
        double R, fill;
    };
    for (const TCase c :
         {TCase{0.01, 1}, TCase{0.962, 1}, TCase{1, 1}, TCase{1, 0.5}, TCase{1.128, 0.5}, TCase{100, 1}}) {
        TModel model;
        model.Sample = {1e-4, 0.1, 100, 100};
        const double N = 1e13;
        const double B = c.R > 10 ? 1e-5 : 1e-3;
        model.Traps = {{N, c.fill * N, 1.0, 1e12, c.R * B}};
        model.Centres = {{N, c.fill * N, 0, B, true}};
        model.T0K = 300;
        model.Stages = {THeat{600, 60}};
        const TSimulation simulation = Simulate(model);

        kinetics::TTrap trap;
        trap.Kinetics = kinetics::TKinetics::Otor;
        trap.E = 1.0;
        trap.Nu = 1e12;
        trap.Nt = c.fill * N * model.Sample.ThicknessCm;
        trap.R = c.R;
        trap.Fill = c.fill;
        const kinetics::THeating heating{300, 60, model.Sample.AreaM2};
        const std::vector<double> exact = kinetics::TTrapCurve(trap, heating).Currents(simulation.Rows.TemperatureK);
        // The first row is at the start, before n_c has reached its quasi-equilibrium.
        const std::vector<double> recombining = RecombinationCurrent(model, simulation);
        EXPECT_LE(WorstRelative({exact.begin() + 1, exact.end()}, {recombining.begin() + 1, recombining.end()}), 1e-6)
            << "R = " << c.R << ", fill " << c.fill;
    }
}

}  // namespace
