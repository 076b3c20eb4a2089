// What happened to a sample before its curve was recorded, and the trap
// population it leaves when the recorded heating begins. Units: Units.h;
// times in s.
//
// The stages, in the order they are made:
//   polarisation  (dielectrics) a field Ep applied at Tp for tp, the sample
//                 then cooled quickly to Td, where the field is removed.
//                 Dipoles align as the traps of first order fill:
//                 n/n_sat = 1 − exp(−ν·e^(−E/kTp)·tp), towards Langevin's
//                 equilibrium n_sat ∝ Ep/Tp (Ep in the user's own unit: only
//                 ratios between curves matter)
//   dose          a relative filling factor: the population at the end of
//                 the filling is dose times the reference Nt
//   partial       heating at the curve's β from its first temperature T0 to
//   heating       Tstop, then a quick cooling back to T0
//   dwell         a stay at T_d for t_d seconds
// Quick cooling releases nothing. With u = n/Nt every release stage adds to
// one integral J = F(T0, Tstop)/β + e^(−E/kT_d)·t_d (s), so that
//   first order     u = u0·exp(−ν·J)
//   general order   u = u0·[1 + (b−1)·ν·u0^(b−1)·J]^(−1/(b−1))
// (ν the effective frequency factor at the reference population Nt, as in
// Trap.h: the recorded curve then has ν·u^(b−1)). Both are exact; the
// Gaussian distribution, OTOR and mixed order are refused for any history
// but the reference one (their populations after release are no longer of
// their own family).
#pragma once

#include <optional>

#include "kinetics/Trap.h"

namespace kinetics {

struct TDwell {
    double TK = 0;
    double TimeS = 0;
};

struct TPolarisation {
    double TpK = 0;
    double TimeS = 0;  // tp
    double Ep = 0;     // the field, relative
    double TdK = 0;    // where the field is removed, at most Tp
};

struct TThermalHistory {
    double BetaKPerMin = 0;  // of the recorded heating and of the partial heating
    std::optional<double> TstopK;
    std::optional<TDwell> Dwell;
    double Dose = 1;
    std::optional<TPolarisation> Polarisation;

    // The reference history: filled to Nt, nothing released before the
    // recorded heating.
    bool IsReference() const { return !TstopK && !Dwell && Dose == 1 && !Polarisation; }
};

// Throws EKineticsInput with the user's message for: β not above 0, Tstop
// below T0 (the curve's first temperature), a dwell temperature not above 0
// or a negative dwell time, a dose not above 0, a polarisation with Tp, tp
// or Ep not above 0, Td not above 0 or above Tp; any value not finite.
void CheckHistory(const TThermalHistory& history, double T0);

// The fraction u = n/Nt of the trap's reference population still trapped
// when the recorded heating begins at T0, and the derivatives of ln u by E
// (1/eV), ln ν and b (0 where it does not depend on one). ln u is −inf when
// the traps are empty (general order with b < 1, or a release beyond the
// double range). The derivatives are central differences of the closed
// forms, to some 1e-9 of their size: what a fit's Jacobian needs.
struct THistoryPopulation {
    double fraction = 1;
    double lnFraction = 0;
    double dLnE = 0;
    double dLnLnNu = 0;
    double dLnB = 0;
};

// Throws EKineticsInput for an invalid trap (CheckTrap) or history
// (CheckHistory), and for a kinetics the history cannot be computed for.
THistoryPopulation PopulationAfterHistory(const TTrap& trap, const TThermalHistory& history, double T0);

// The trap the recorded heating from T0 empties: Nt·u, and for general order
// the effective frequency factor ν·u^(b−1) that goes with that population.
// Throws as PopulationAfterHistory; EKineticsRange when the traps are empty.
TTrap TrapAtHeatingStart(const TTrap& trap, const TThermalHistory& history, double T0);

}  // namespace kinetics
