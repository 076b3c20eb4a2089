// A glow curve: the sum of several traps, each given by its physics or by its
// peak, plus an optional background. Units: Units.h.
#pragma once

#include <cstddef>
#include <variant>
#include <vector>

#include "kinetics/Background.h"
#include "kinetics/PeakCurve.h"
#include "kinetics/Trap.h"
#include "kinetics/TrapCurve.h"

namespace kinetics {

using TComponent = std::variant<TTrap, TPeak>;

struct TGlowCurveModel {
    THeating Heating;
    std::vector<TComponent> Components;
    TBackground Background;
};

// The curve sampled at a list of temperatures: the total, each component
// (in the model's order) and the background.
struct TCurveSamples {
    std::vector<double> T;
    std::vector<double> Total;
    std::vector<std::vector<double>> Components;
    std::vector<double> Background;
};

class TGlowCurve {
public:
    // Checks every component, the heating and the background (EKineticsInput)
    // and prepares their evaluation.
    explicit TGlowCurve(const TGlowCurveModel& model);

    // The total current (A) at T (K).
    double Current(double T) const;
    double ComponentCurrent(std::size_t component, double T) const;
    double BackgroundCurrent(double T) const;
    std::size_t ComponentCount() const { return components_.size(); }

    TCurveSamples Sample(const std::vector<double>& T) const;

    const TGlowCurveModel& Model() const { return model_; }

private:
    TGlowCurveModel model_;
    std::vector<std::variant<TTrapCurve, TPeakCurve>> components_;
};

}  // namespace kinetics
