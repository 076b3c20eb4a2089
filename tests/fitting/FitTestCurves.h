// What the fitting tests share: the public glow curves as fit data, curves
// of known traps sampled from the kinetics library, seeded normal noise that
// repeats on every platform, and models written out by hand.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "fileio/MeasuredCurve.h"
#include "fitting/FitModel.h"
#include "kinetics/GlowCurve.h"

namespace fittest {

using fitting::TComponentModel;
using fitting::TFitData;

inline fitting::TFitData PublicCurve(const std::string& name)
{
    const fileio::TMeasuredCurve curve = fileio::ReadMeasuredCurve(std::string(TSCSIM_GLOW_CURVES_DIR) + "/" + name);
    return fitting::TFitData{curve.T, curve.I, {}};
}

// T from `from` to `to` in steps of `step` (K).
inline std::vector<double> Grid(double from, double to, double step)
{
    std::vector<double> T;
    const long n = std::lround((to - from) / step);
    for (long i = 0; i <= n; ++i)
        T.push_back(from + step * double(i));
    return T;
}

inline fitting::TFitData Sampled(const kinetics::TGlowCurveModel& model, const std::vector<double>& T)
{
    const kinetics::TCurveSamples samples = kinetics::TGlowCurve(model).Sample(T);
    return fitting::TFitData{samples.T, samples.Total, {}};
}

// Standard normal draws by Box–Muller on the fully specified mt19937_64, so
// that a seed gives the same draws with every standard library (the
// distributions of <random> are not specified bit for bit).
class TNormal {
public:
    explicit TNormal(std::uint64_t seed)
        : engine_(seed)
    {
    }

    double operator()()
    {
        if (spare_) {
            spare_ = false;
            return second_;
        }
        const double u1 = (double(engine_() >> 11) + 0.5) * 0x1.0p-53;
        const double u2 = double(engine_() >> 11) * 0x1.0p-53;
        const double radius = std::sqrt(-2 * std::log(u1));
        const double angle = 2 * M_PI * u2;
        second_ = radius * std::sin(angle);
        spare_ = true;
        return radius * std::cos(angle);
    }

private:
    std::mt19937_64 engine_;
    bool spare_ = false;
    double second_ = 0;
};

// One component with these start values (second order: b fixed at 2).
inline fitting::TComponentParameters Component(fitting::TComponentModel model, double Im, double Tm, double E,
                                               double b = 1.5, double sigma = 0.05)
{
    fitting::TComponentParameters c;
    c.model = model;
    c.Im.value = Im;
    c.Tm.value = Tm;
    c.E.value = E;
    c.b.value = model == fitting::TComponentModel::SecondOrder ? 2 : b;
    c.b.fixed = model == fitting::TComponentModel::SecondOrder;
    c.sigma.value = sigma;
    return c;
}

inline kinetics::TPeak Peak(kinetics::TKinetics kinetics, double Im, double Tm, double E, double b = 1,
                            double sigma = 0)
{
    kinetics::TPeak p;
    p.Kinetics = kinetics;
    p.Im = Im;
    p.Tm = Tm;
    p.E = E;
    p.b = b;
    p.Sigma = sigma;
    return p;
}

}  // namespace fittest
