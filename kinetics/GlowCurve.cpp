/*
 * Builds one curve object per component of the model and sums their currents with the background.
 * A trap gets the full heating, and a peak gets only the heating's start T0. Current evaluates
 * everything at a single temperature. Sample fills, for a whole temperature grid, the background,
 * each component and the total. components_ is built once in the constructor and only read
 * afterwards.
 */
#include "kinetics/GlowCurve.h"

#include <stdexcept>

namespace kinetics {

namespace {

struct TMakeCurve {
    const THeating& heating;
    std::variant<TTrapCurve, TPeakCurve> operator()(const TTrap& trap) const { return TTrapCurve(trap, heating); }
    // A peak curve needs only the start temperature, yet the heating is still checked before it is
    // used.
    std::variant<TTrapCurve, TPeakCurve> operator()(const TPeak& peak) const
    {
        CheckHeating(heating);
        return TPeakCurve(peak, heating.T0);
    }
};

}  // namespace

TGlowCurve::TGlowCurve(const TGlowCurveModel& model)
    : model_(model)
{
    CheckHeating(model.Heating);
    CheckBackground(model.Background);
    // components_ stays index-aligned with model.Components, so component i here is the model's
    // i-th component.
    components_.reserve(model.Components.size());
    for (const TComponent& component : model.Components)
        components_.push_back(std::visit(TMakeCurve{model.Heating}, component));
}

double TGlowCurve::ComponentCurrent(std::size_t component, double T) const
{
    // at() throws std::out_of_range for an index past the last component.
    return std::visit([T](const auto& curve) { return curve.Current(T); }, components_.at(component));
}

double TGlowCurve::BackgroundCurrent(double T) const
{
    return kinetics::BackgroundCurrent(model_.Background, T);
}

double TGlowCurve::Current(double T) const
{
    double I = BackgroundCurrent(T);
    for (std::size_t i = 0; i < components_.size(); ++i)
        I += ComponentCurrent(i, T);
    return I;
}

TCurveSamples TGlowCurve::Sample(const std::vector<double>& T) const
{
    TCurveSamples s;
    s.T = T;
    s.Background.resize(T.size());
    s.Total.resize(T.size());
    s.Components.assign(components_.size(), std::vector<double>(T.size()));
    for (std::size_t j = 0; j < T.size(); ++j)
        s.Background[j] = s.Total[j] = BackgroundCurrent(T[j]);
    for (std::size_t i = 0; i < components_.size(); ++i) {
        // Each curve evaluates the whole grid in a single Currents call rather than point by
        // point.
        std::visit([&](const auto& curve) { curve.Currents(T.data(), T.size(), s.Components[i].data()); },
                   components_[i]);
        for (std::size_t j = 0; j < T.size(); ++j)
            s.Total[j] += s.Components[i][j];
    }
    return s;
}

}  // namespace kinetics
