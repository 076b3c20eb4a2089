// The units at every edge of the kinetics library are the window's:
//
//   activation energy E, E0, width σ   eV
//   frequency factor ν                  Hz (1/s)
//   trap density Nt                     1/cm²
//   temperatures T, T0, Tm              K
//   heating rate β                      K/min (THeating::BetaKPerMin)
//   electrode area S                    m²
//   currents I, Im                      A
//
// and so are the constants, q = 1.602e-19 C and k = 1.381e-23 J/K
// (core/PhysicalConstants.h), so that an exact curve and the legacy walk for
// the same inputs differ by the method alone; the conversions to the SI
// units the formulas take are core/Units.h's.
#pragma once

#include "core/PhysicalConstants.h"
#include "core/Units.h"
