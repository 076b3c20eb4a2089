// The rate equations' right-hand side and Jacobian: the Jacobian against
// central differences of the right-hand side, entry by entry; the charge
// balance of both to rounding; the outputs' sums over the levels they name.
#include <cmath>
#include <cstddef>
#include <vector>

#include <gtest/gtest.h>

#include "kinetics/Units.h"
#include "rates/RateEquations.h"

namespace {

using namespace rates;

// Two traps (the second thermally disconnected), two centres (the second
// non-radiative), every coefficient different, a state with every level
// partly filled and both bands occupied.
TModel Fixture()
{
    TModel model;
    model.Traps = {{1e10, 0, 0.9, 1e11, 2e-9}, {3e10, 0, 1.5, 0, 7e-9}};
    model.Centres = {{5e10, 0, 3e-9, 4e-8, true}, {2e10, 0, 6e-9, 9e-9, false}};
    return model;
}

const std::vector<double> kState = {4e9, 1.2e10, 2.5e10, 7e9, 3.3e5, 8.1e4};
const double kTemperature = 410;
const double kGeneration = 2e9;

// The signs of the charge balance n_c + Σn − n_v − Σm.
const std::vector<double> kCharge = {1, 1, -1, -1, 1, -1};

TEST(RateEquations, JacobianIsTheRightHandSidesDerivative)
{
    const TRateEquations equations(Fixture());
    const std::size_t D = equations.Size();
    ASSERT_EQ(D, kState.size());
    std::vector<double> J(D * D);
    equations.Jacobian(kState.data(), kTemperature, J.data());
    for (std::size_t column = 0; column < D; ++column) {
        // Central differences: error ~ h² f''' against ~ ε/h rounding.
        const double h = 1e-5 * std::fabs(kState[column]);
        std::vector<double> up = kState, down = kState;
        up[column] += h;
        down[column] -= h;
        std::vector<double> fUp(D), fDown(D);
        equations.Derivatives(up.data(), kTemperature, kGeneration, fUp.data());
        equations.Derivatives(down.data(), kTemperature, kGeneration, fDown.data());
        double columnScale = 0;
        for (std::size_t row = 0; row < D; ++row)
            columnScale = std::max(columnScale, std::fabs(J[column * D + row]));
        for (std::size_t row = 0; row < D; ++row) {
            const double numeric = (fUp[row] - fDown[row]) / (2 * h);
            EXPECT_NEAR(J[column * D + row], numeric, 1e-7 * columnScale) << "row " << row << ", column " << column;
        }
    }
}

TEST(RateEquations, RatesAndJacobianColumnsBalanceTheCharge)
{
    const TRateEquations equations(Fixture());
    const std::size_t D = equations.Size();
    std::vector<double> f(D);
    equations.Derivatives(kState.data(), kTemperature, kGeneration, f.data());
    double sum = 0;
    double scale = 0;
    for (std::size_t k = 0; k < D; ++k) {
        sum += kCharge[k] * f[k];
        scale += std::fabs(f[k]);
    }
    EXPECT_LE(std::fabs(sum), 1e-15 * scale);

    std::vector<double> J(D * D);
    equations.Jacobian(kState.data(), kTemperature, J.data());
    for (std::size_t column = 0; column < D; ++column) {
        double columnSum = 0;
        double columnScale = 0;
        for (std::size_t row = 0; row < D; ++row) {
            columnSum += kCharge[row] * J[column * D + row];
            columnScale += std::fabs(J[column * D + row]);
        }
        EXPECT_LE(std::fabs(columnSum), 1e-15 * columnScale) << "column " << column;
    }
}

TEST(RateEquations, OutputsSumOverTheLevelsTheyName)
{
    const TModel model = Fixture();
    const TRateEquations equations(model);
    // Only the first centre is radiative; only the first trap has ν > 0.
    const double nc = kState[4];
    EXPECT_DOUBLE_EQ(equations.Luminescence(kState.data()), model.Centres[0].B * kState[2] * nc);
    const double p = model.Traps[0].Nu * std::exp(-model.Traps[0].E / (core::kBoltzmannEv * kTemperature));
    EXPECT_DOUBLE_EQ(equations.Release(kState.data(), kTemperature), p * kState[0]);
    std::vector<double> rate(equations.Traps());
    equations.EscapeRates(kTemperature, rate.data());
    EXPECT_DOUBLE_EQ(rate[0], p);
    EXPECT_EQ(rate[1], 0);
}

TEST(RateEquations, EachEquationAsWritten)
{
    const TModel model = Fixture();
    const TRateEquations equations(model);
    std::vector<double> f(equations.Size());
    equations.Derivatives(kState.data(), kTemperature, kGeneration, f.data());
    const double nc = kState[4], nv = kState[5];
    double trapped = 0, recombined = 0, holes = 0;
    for (std::size_t i = 0; i < 2; ++i) {
        const TTrapLevel& trap = model.Traps[i];
        const double p = trap.Nu * std::exp(-trap.E / (core::kBoltzmannEv * kTemperature));
        const double expected = trap.A * (trap.N - kState[i]) * nc - p * kState[i];
        EXPECT_DOUBLE_EQ(f[i], expected) << "trap " << i + 1;
        trapped += expected;
    }
    for (std::size_t j = 0; j < 2; ++j) {
        const TCentre& centre = model.Centres[j];
        const double m = kState[2 + j];
        EXPECT_DOUBLE_EQ(f[2 + j], centre.Ah * (centre.M - m) * nv - centre.B * m * nc) << "centre " << j + 1;
        recombined += centre.B * m * nc;
        holes += centre.Ah * (centre.M - m) * nv;
    }
    EXPECT_DOUBLE_EQ(f[4], kGeneration - trapped - recombined);
    EXPECT_DOUBLE_EQ(f[5], kGeneration - holes);
}

}  // namespace
