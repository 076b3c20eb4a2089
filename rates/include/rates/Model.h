// A trap/centre system and its thermal history, as the rate-equation engine
// takes it. Units, the same everywhere in this library:
//
//   densities N, n, M, m, n_c, n_v     cm⁻³
//   capture coefficients A, Ah, B      cm³/s
//   activation energy E                eV
//   frequency factor ν                 1/s
//   generation rate G                  cm⁻³ s⁻¹
//   temperatures                       K (names end in K)
//   times                              s (names end in S)
//   heating rate β                     K/min (names end in KPerMin)
//   sample: area m², thickness cm, mobility cm²/(V·s), field V/cm
//
// The equations (k Boltzmann's constant in eV/K, core/PhysicalConstants.h):
//
//   trap i      dnᵢ/dt = Aᵢ(Nᵢ − nᵢ)·n_c − νᵢ·e^(−Eᵢ/kT)·nᵢ
//   centre j    dmⱼ/dt = Ahⱼ(Mⱼ − mⱼ)·n_v − Bⱼ·mⱼ·n_c
//   conduction  dn_c/dt = G − Σᵢ dnᵢ/dt − Σⱼ Bⱼ·mⱼ·n_c
//   valence     dn_v/dt = G − Σⱼ Ahⱼ(Mⱼ − mⱼ)·n_v
//
// so that n_c + Σnᵢ − n_v − Σmⱼ keeps its initial value. A trap with ν = 0
// exchanges no electrons with the band by heat (thermally disconnected); it
// still captures them.
#pragma once

#include <cstddef>
#include <optional>
#include <variant>
#include <vector>

namespace rates {

// An electron trap: N levels, n0 of them filled at the start.
struct TTrapLevel {
    double N = 0;
    double n0 = 0;
    double E = 0;
    double Nu = 0;
    double A = 0;  // retrapping from the conduction band
};

// A recombination centre: M levels, m0 of them holding a hole at the start;
// Ah captures holes from the valence band, B electrons from the conduction
// band. A radiative centre's recombinations are the TL signal.
struct TCentre {
    double M = 0;
    double m0 = 0;
    double Ah = 0;
    double B = 0;
    bool Radiative = true;
};

// What turns densities into currents: the electrodes' area, the sample's
// thickness, the electrons' mobility and the applied field.
struct TSample {
    double AreaM2 = 0;
    double ThicknessCm = 0;
    double MobilityCm2PerVS = 0;
    double FieldVPerCm = 0;
};

// The stages of a thermal history, applied in order. Irradiation and
// relaxation hold their temperature (the sample is brought there at once);
// heating starts from the present temperature; cooling is instantaneous and
// keeps every population.
struct TIrradiate {
    double TemperatureK = 0;
    double RatePerCm3S = 0;  // G: electron–hole pairs made per cm³ and second
    double TimeS = 0;
};
struct TRelax {
    double TemperatureK = 0;
    double TimeS = 0;
};
struct THeat {
    double ToK = 0;
    double BetaKPerMin = 0;
    // Whether its points are in the outputs (a preheat is usually not).
    bool Record = true;
};
struct TCool {
    double ToK = 0;
};
using TStage = std::variant<TIrradiate, TRelax, THeat, TCool>;

// The stages' names, the one table of that vocabulary: "irradiate", "relax",
// "heat", "cool".
const char* StageName(const TStage& stage);

struct TModel {
    TSample Sample;
    std::vector<TTrapLevel> Traps;
    std::vector<TCentre> Centres;
    double Nc0 = 0;
    double Nv0 = 0;
    // The temperature before the first stage; needed only when a heating or
    // cooling stage comes before any stage that sets a temperature.
    std::optional<double> T0K;
    std::vector<TStage> Stages;
    // The heating stages' output step.
    double StepK = 1;
};

// Bounds that keep every simulation finite in time and memory.
inline constexpr std::size_t kMaxTraps = 100;
inline constexpr std::size_t kMaxCentres = 100;
inline constexpr std::size_t kMaxRows = 1'000'000;
// The longest stage: 3·10¹² years, some 200 times the age of the universe
// (beyond it the steps the solver would take leave the double range).
inline constexpr double kMaxStageSeconds = 1e20;

// Throws ERatesInput, naming the entry (traps and centres counted from 1, as
// the outputs' columns n1, m1 are) and its value, when the model cannot be
// simulated:
//   - a value that is not finite; a negative density, capture coefficient or
//     frequency factor; E, the area, the thickness, a temperature or the
//     step not above 0; a negative mobility; n0 > N, m0 > M;
//   - a stage that would never end: a negative time, a heating rate not
//     above 0, a heating stage whose end lies below the temperature it
//     starts from, a stage longer than kMaxStageSeconds; a cooling stage to
//     a higher temperature; a heating or cooling stage with no temperature
//     before it (no T0);
//   - more than kMaxTraps traps, kMaxCentres centres or kMaxRows rows.
void CheckModel(const TModel& model);

// The temperatures a heating stage from fromK to toK gives rows at: fromK,
// fromK + step, …, and toK itself when the steps miss it.
std::vector<double> HeatingTemperatures(double fromK, double toK, double stepK);

}  // namespace rates
