// Glow curves whose truth is known, for the analysis tests: the closed forms
// of first-order and general-order kinetics with the temperature integral
//   ∫[T0,T] exp(−E/kT′) dT′ = F(T) − F(T0),   F(T) = T·E₂(E/kT),
// evaluated in long double with Boost's E₂, independently of the library's
// own arithmetic. T in K, E in eV, and β in K/s as the formulas take it (the
// analysis is given K/min: KelvinPerMinute).
#pragma once

#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

#include <boost/math/special_functions/expint.hpp>

#include "analysis/Curve.h"

namespace exact {

using Real = long double;

constexpr Real kQ = 1.602e-19L;                // C
constexpr Real kEv = 1.381e-23L / 1.602e-19L;  // eV/K

// A heating rate as the analysis takes it.
inline double KelvinPerMinute(Real kelvinPerSecond)
{
    return static_cast<double>(kelvinPerSecond * 60);
}

inline Real F(Real E, Real T)
{
    return T * boost::math::expint(2, E / (kEv * T));
}

// One trap: first order when b == 1, otherwise general order with
// s = ν·n0^(b−1) in the May–Partridge form. In A for n0 in 1/m², S in m².
struct TTrap {
    Real E = 1;      // eV
    Real nu = 1e12;  // 1/s
    Real b = 1;
    Real beta = 1;   // K/s
    Real T0 = 250;   // K, where heating starts
    Real n0 = 1e17;  // 1/m²
    Real S = 1e-6;   // m²

    Real Integral(Real T) const { return F(E, T) - F(E, T0); }

    Real Current(Real T) const
    {
        const Real rate = nu * std::exp(-E / (kEv * T));
        const Real g = nu / beta * Integral(T);
        if (b == 1)
            return kQ * S * n0 * rate * std::exp(-g);
        return kQ * S * n0 * rate * std::pow(1 + (b - 1) * g, -b / (b - 1));
    }

    // The fraction of the charge still trapped at T.
    Real Remaining(Real T) const
    {
        const Real g = nu / beta * Integral(T);
        if (b == 1)
            return std::exp(-g);
        return std::pow(1 + (b - 1) * g, -1 / (b - 1));
    }

    // ln I', whose root in T is the peak: d/dT ln I = E/kT² − b·(ν/β)·e^(−E/kT)/(1 + (b−1)g).
    Real PeakCondition(Real T) const
    {
        const Real g = nu / beta * Integral(T);
        const Real denominator = b == 1 ? 1 : 1 + (b - 1) * g;
        return E / (kEv * T * T) - b * nu / beta * std::exp(-E / (kEv * T)) / denominator;
    }
};

// A first-order trap peaking at Tm with E/kTm = u: ν from the peak condition
// βE/(kTm²) = ν·exp(−E/kTm), which holds whatever T0 is.
inline TTrap FirstOrderPeakingAt(Real Tm, Real u, Real beta = 1)
{
    TTrap t;
    t.E = u * kEv * Tm;
    t.beta = beta;
    t.nu = beta * u / Tm * std::exp(u);
    t.T0 = Tm * u / (u + 12);  // far enough below the peak that nothing has left yet
    return t;
}

// Bisection to the last bit: for the truths the tests compare with.
template <class G>
Real Solve(G g, Real lo, Real hi)
{
    Real glo = g(lo);
    for (int i = 0; i < 200 && lo < hi; ++i) {
        const Real mid = (lo + hi) / 2;
        if (mid <= lo || mid >= hi)
            break;
        const Real gm = g(mid);
        if ((gm > 0) == (glo > 0)) {
            lo = mid;
            glo = gm;
        } else {
            hi = mid;
        }
    }
    return (lo + hi) / 2;
}

inline Real PeakTemperature(const TTrap& t, Real lo, Real hi)
{
    return Solve([&](Real T) { return t.PeakCondition(T); }, lo, hi);
}

struct TSamples {
    std::vector<double> T, I;
};

// The trap sampled at from, from + step, ... up to to.
inline TSamples Sample(const TTrap& t, Real from, Real to, Real step)
{
    TSamples s;
    const std::size_t n = static_cast<std::size_t>(std::floor((to - from) / step + 0.5L)) + 1;
    for (std::size_t i = 0; i < n; ++i) {
        const Real T = from + step * static_cast<Real>(i);
        s.T.push_back(static_cast<double>(T));
        s.I.push_back(static_cast<double>(t.Current(T)));
    }
    return s;
}

// Several traps on one grid.
inline TSamples SampleSum(const std::vector<TTrap>& traps, Real from, Real to, Real step)
{
    TSamples s = Sample(traps.front(), from, to, step);
    for (std::size_t k = 1; k < traps.size(); ++k) {
        const TSamples more = Sample(traps[k], from, to, step);
        for (std::size_t i = 0; i < s.I.size(); ++i)
            s.I[i] += more.I[i];
    }
    return s;
}

// Gaussian noise of the given fraction of the largest current, seeded.
inline void AddNoise(TSamples& s, double fraction, unsigned seed)
{
    double largest = 0;
    for (double i : s.I)
        largest = std::fmax(largest, i);
    std::mt19937 generator(seed);
    std::normal_distribution<double> noise(0.0, fraction * largest);
    for (double& i : s.I)
        i += noise(generator);
}

}  // namespace exact
