// The model's curve and its derivatives at the data's temperatures: what the
// solver, the covariance and the reports evaluate. Private to the fitting
// library.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <limits>
#include <vector>

#include "fitting/Fit.h"
#include "kinetics/Background.h"
#include "kinetics/PeakCurve.h"

namespace fitting::detail {

using TClock = std::chrono::steady_clock;

// One parameter's entry of a peak's gradient: of the current
// (kinetics::TCurrentGradient) or of the log of a derived quantity
// (kinetics::TLogGradient), which name their entries alike.
template <class TGradient>
double PeakGradientOf(const TGradient& g, TParam param)
{
    switch (param) {
    case TParam::Im:
        return g.dIm;
    case TParam::Tm:
        return g.dTm;
    case TParam::E:
        return g.dE;
    case TParam::b:
        return g.db;
    case TParam::Sigma:
        return g.dSigma;
    case TParam::R:
        return g.dR;
    case TParam::Alpha:
        return g.dAlpha;
    default:
        return 0;
    }
}

// When work must stop: the cancel flag, or the deadline.
struct TStop {
    const std::atomic<bool>* cancel = nullptr;
    TClock::time_point deadline = TClock::time_point::max();

    bool Cancelled() const { return cancel != nullptr && cancel->load(std::memory_order_relaxed); }
    bool TimeUp() const { return TClock::now() >= deadline; }
    bool Now() const { return Cancelled() || TimeUp(); }
};

// A parameter's place in the model: a component's, or the background's.
constexpr std::size_t kBackgroundSlot = std::numeric_limits<std::size_t>::max();
struct TSlot {
    std::size_t component = 0;  // kBackgroundSlot for A, B, C
    TParam param = TParam::Im;
};

// Every parameter the model has, or only the free ones, in one fixed order:
// the components' (Im, Tm, E, b, σ) in turn, then the background's.
std::vector<TSlot> SlotsOf(const TFitModel& model, bool freeOnly);

TParameter& ParameterAt(TFitModel& model, const TSlot& slot);
const TParameter& ParameterAt(const TFitModel& model, const TSlot& slot);

// The model's values in the kinetics library's terms.
struct TModelValues {
    std::vector<kinetics::TPeak> peaks;
    kinetics::TBackground background;
};
TModelValues ValuesOf(const TFitModel& model);
double& ValueAt(TModelValues& values, const TSlot& slot);

class TModelEvaluator {
public:
    TModelEvaluator(const std::vector<double>& T, double T0);

    // ŷ into yhat (n values) and, when columns is not null, ∂ŷ/∂p of each
    // slot into columns[k] (n values each). False when the kinetics refuse
    // the values (a Gaussian that peaks nowhere near Tm, a background that
    // overflows) or `stop` says so before the end.
    bool Evaluate(const TModelValues& values, double* yhat, const std::vector<TSlot>& slots, double* const* columns,
                  const TStop& stop);

    // Each component's curve and the background's; throws what the kinetics
    // throw.
    TModelCurves Curves(const TModelValues& values);

    std::size_t size() const { return T_.size(); }

private:
    std::vector<double> T_;
    double T0_;
    std::vector<kinetics::TCurrentGradient> gradients_;
    std::vector<double> currents_;
};

}  // namespace fitting::detail
