// The physical constants every computation of the program uses, with the
// values its results have always been computed with (not the current CODATA
// values 1.602176634e-19 and 1.380649e-23), so that curves computed by
// different methods differ by the method alone.
#pragma once

namespace core {

constexpr double kElementaryCharge = 1.602e-19;  // C, and J per eV
constexpr double kBoltzmann = 1.381e-23;         // J/K

// k/q: Boltzmann's constant in eV/K with these q and k.
constexpr double kBoltzmannEv = kBoltzmann / kElementaryCharge;

}  // namespace core
