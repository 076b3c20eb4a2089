// What the spectra tests share: curves of known distributions of levels at
// several heating rates, computed apart from the inversion (the kinetics
// library's Gaussian distribution, or Simpson's rule over a fine grid of
// exact first-order levels), and seeded normal noise that repeats on every
// platform.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "kinetics/Trap.h"
#include "kinetics/TrapCurve.h"
#include "spectra/Spectrum.h"

namespace spectratest {

constexpr double kArea = 1e-4;               // m²
constexpr double kNu = 1e12;                 // Hz
const std::vector<double> kBetas{1, 4, 16};  // K/min

// T from `from` to `to` in `count` equal steps (K).
inline std::vector<double> Temperatures(double from, double to, std::size_t count)
{
    std::vector<double> T;
    for (std::size_t i = 0; i < count; ++i)
        T.push_back(from + (to - from) * double(i) / double(count - 1));
    return T;
}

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

// Levels of density g(E) (1/(cm²·eV)) between E0 and E1: their current by
// Simpson's rule over 2000 panels of exact first-order levels.
inline std::vector<double> DistributionCurrent(
    const std::function<double(double)>& g, double E0, double E1, const std::vector<double>& T, double betaKPerMin,
    const std::function<double(double)>& nuOf = [](double) { return kNu; })
{
    const std::size_t panels = 2000;
    const double h = (E1 - E0) / double(panels);
    std::vector<double> I(T.size(), 0.0);
    for (std::size_t j = 0; j <= panels; ++j) {
        const double E = E0 + h * double(j);
        const double weight = (j == 0 || j == panels ? 1.0 : j % 2 == 1 ? 4.0 : 2.0) * h / 3;
        const double density = g(E);
        if (density == 0)
            continue;
        kinetics::TTrap trap;
        trap.E = E;
        trap.Nu = nuOf(E);
        trap.Nt = 1;
        const kinetics::TTrapCurve curve(trap, kinetics::THeating{T.front(), betaKPerMin, kArea});
        for (std::size_t i = 0; i < T.size(); ++i)
            I[i] += weight * density * curve.Current(T[i]);
    }
    return I;
}

// The kinetics library's own Gaussian distribution of first-order levels.
inline std::vector<double> GaussianCurrent(double E0, double sigma, double Nt, const std::vector<double>& T,
                                           double betaKPerMin, double nu = kNu)
{
    kinetics::TTrap trap;
    trap.Kinetics = kinetics::TKinetics::Gaussian;
    trap.E = E0;
    trap.Sigma = sigma;
    trap.Nu = nu;
    trap.Nt = Nt;
    return kinetics::TTrapCurve(trap, kinetics::THeating{T.front(), betaKPerMin, kArea}).Currents(T);
}

// One discrete first-order level.
inline std::vector<double> LevelCurrent(double E, double Nt, const std::vector<double>& T, double betaKPerMin,
                                        double nu = kNu)
{
    kinetics::TTrap trap;
    trap.E = E;
    trap.Nu = nu;
    trap.Nt = Nt;
    return kinetics::TTrapCurve(trap, kinetics::THeating{T.front(), betaKPerMin, kArea}).Currents(T);
}

// Noise of standard deviation `relative` times the curve's largest current.
inline void AddNoise(std::vector<double>& I, double relative, std::uint64_t seed)
{
    double largest = 0;
    for (const double value : I)
        largest = std::max(largest, value);
    TNormal normal(seed);
    for (double& value : I)
        value += relative * largest * normal();
}

// One curve per heating rate of `currentAt(T, β)`, with noise seeded by
// `seed` and the curve's number.
inline std::vector<spectra::TSpectrumCurve>
Curves(const std::function<std::vector<double>(const std::vector<double>&, double)>& currentAt, double relativeNoise,
       std::uint64_t seed, const std::vector<double>& betas = kBetas, double TFrom = 150, double TTo = 500,
       std::size_t points = 300)
{
    std::vector<spectra::TSpectrumCurve> curves;
    for (std::size_t c = 0; c < betas.size(); ++c) {
        spectra::TSpectrumCurve curve;
        curve.T = Temperatures(TFrom, TTo, points);
        curve.I = currentAt(curve.T, betas[c]);
        if (relativeNoise > 0)
            AddNoise(curve.I, relativeNoise, seed * 1000 + c);
        curve.betaKPerMin = betas[c];
        curves.push_back(std::move(curve));
    }
    return curves;
}

}  // namespace spectratest
