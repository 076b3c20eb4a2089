// Models and comparisons the rate-equation tests share.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "rates/Model.h"

namespace ratestest {

// The model document of the issue that asked for the engine: one trap, one
// centre, irradiated at 293 K, relaxed, heated to 600 K at 60 K/min.
inline rates::TModel IssueExample()
{
    rates::TModel model;
    model.Sample = {1e-4, 0.1, 100, 100};
    model.Traps = {{1e10, 0, 1.0, 1e12, 1e-8}};
    model.Centres = {{1e11, 0, 1e-8, 1e-8, true}};
    model.Stages = {rates::TIrradiate{293, 1e10, 100}, rates::TRelax{293, 60}, rates::THeat{600, 60}};
    return model;
}

// One filled trap heated from T0, with retrapping A (0: none), beside a
// thermally disconnected deep trap whose electrons balance a centre of many
// holes that recombines fast (B·m = 1e8 /s): the first trap's charge moves
// as first-order kinetics when A = 0, and n_c stays in quasi-equilibrium.
inline rates::TModel FilledTrap(double E, double nu, double betaKPerMin, double T0K, double TendK, double A = 0)
{
    rates::TModel model;
    model.Sample = {1e-4, 0.1, 100, 100};
    model.Traps = {{1e10, 1e10, E, nu, A}, {1e12, 1e12, 2.0, 0, 0}};
    model.Centres = {{1e13, 1e12 + 1e10, 0, 1e-4, true}};
    model.T0K = T0K;
    model.Stages = {rates::THeat{TendK, betaKPerMin}};
    return model;
}

// The largest |value/reference − 1| where |reference| exceeds `above` of
// its largest magnitude.
inline double WorstRelative(const std::vector<double>& reference, const std::vector<double>& value, double above = 1e-6)
{
    double peak = 0;
    for (double r : reference)
        peak = std::max(peak, std::fabs(r));
    double worst = 0;
    for (std::size_t k = 0; k < reference.size() && k < value.size(); ++k)
        if (std::fabs(reference[k]) > above * peak)
            worst = std::max(worst, std::fabs(value[k] / reference[k] - 1));
    return worst;
}

}  // namespace ratestest
