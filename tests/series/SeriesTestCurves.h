// Synthetic series of known traps for the global fit's tests and benchmark:
// curves made by the kinetics library through each curve's thermal history,
// with seeded normal noise that repeats on every platform.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "kinetics/ThermalHistory.h"
#include "kinetics/TrapCurve.h"
#include "series/SeriesFile.h"

namespace seriestest {

// Standard normal draws by Box–Muller on the fully specified mt19937_64.
class TNormal {
public:
    explicit TNormal(std::uint64_t seed)
        : engine_(seed)
    {
    }

    double operator()()
    {
        const double u1 = (double(engine_() >> 11) + 0.5) * 0x1.0p-53;
        const double u2 = double(engine_() >> 11) * 0x1.0p-53;
        return std::sqrt(-2 * std::log(u1)) * std::cos(2 * M_PI * u2);
    }

private:
    std::mt19937_64 engine_;
};

struct TLevel {
    double E = 0;
    double nu = 0;
    double Nt = 0;  // 1/cm² at the reference filling
};

constexpr double kArea = 1e-4;  // m²

// One curve of the levels after `history`, `points` temperatures from T0 to
// Tend, with normal noise of `noise` times the curve's largest current.
inline series::TSeriesCurve MakeCurve(const std::vector<TLevel>& levels, const kinetics::TThermalHistory& history,
                                      double T0, double Tend, std::size_t points, double noise, TNormal& normal,
                                      const std::string& name)
{
    series::TSeriesCurve curve;
    curve.file = name;
    curve.path = name;
    curve.history = history;
    std::vector<double>& T = curve.curve.T;
    std::vector<double>& I = curve.curve.I;
    for (std::size_t i = 0; i < points; ++i)
        T.push_back(T0 + (Tend - T0) * double(i) / double(points - 1));
    I.assign(points, 0.0);
    for (const TLevel& level : levels) {
        kinetics::TTrap trap;
        trap.E = level.E;
        trap.Nu = level.nu;
        trap.Nt = level.Nt;
        const kinetics::TTrapCurve trapCurve(kinetics::TrapAtHeatingStart(trap, history, T0),
                                             kinetics::THeating{T0, history.BetaKPerMin, kArea});
        for (std::size_t i = 0; i < points; ++i)
            I[i] += trapCurve.Current(T[i]);
    }
    double largest = 0;
    for (const double v : I)
        largest = std::fmax(largest, v);
    for (double& v : I)
        v += noise * largest * normal();
    return curve;
}

// The peak temperature of a first-order level at β (K/min): βE/kTm² = ν·e^(−E/kTm).
inline double FirstOrderTm(const TLevel& level, double betaKPerMin)
{
    kinetics::TTrap trap;
    trap.E = level.E;
    trap.Nu = level.nu;
    trap.Nt = 1;
    return kinetics::PeakOf(trap, kinetics::THeating{100, betaKPerMin, kArea}).Tm;
}

// Three overlapping first-order levels.
inline std::vector<TLevel> ThreeLevels()
{
    return {{0.88, 2.6e12, 1e9}, {1.00, 3.3e13, 1.5e9}, {1.12, 3.5e14, 1.2e9}};
}

// The levels at five heating rates from 0.5 to 20 K/min, 256 points each
// over the peaks' reach, `noise` of each curve's height.
inline series::TSeries HeatingRateSeries(const std::vector<TLevel>& levels, double noise, std::uint64_t seed,
                                         std::size_t points = 256)
{
    series::TSeries s;
    TNormal normal(seed);
    for (const double beta : {0.5, 1.5, 4.0, 10.0, 20.0}) {
        kinetics::TThermalHistory history;
        history.BetaKPerMin = beta;
        const double low = FirstOrderTm(levels.front(), beta);
        const double high = FirstOrderTm(levels.back(), beta);
        s.curves.push_back(MakeCurve(levels, history, low - 45, high + 35, points, noise, normal,
                                     "beta" + std::to_string(beta) + ".csv"));
    }
    return s;
}

}  // namespace seriestest
