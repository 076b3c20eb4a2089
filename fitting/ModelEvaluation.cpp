/*
 * Turns fit parameters into model curves and Jacobian columns at the measured temperatures. A slot
 * names one parameter by component index or the background marker. SlotsOf lists slots in a fixed
 * order, and that order is the column order Evaluate writes. ValuesOf copies parameter values into
 * kinetic peaks and a background, which ValueAt lets a caller change slot by slot. TModelEvaluator
 * sums each peak's current and the background into yhat, computes gradients only for components
 * that own a requested column, and checks the stop between chunks of points.
 */
#include "ModelEvaluation.h"

#include <algorithm>

#include "core/Errors.h"

namespace fitting::detail {

namespace {

// Points per piece of work between two looks at the clock and the cancel
// flag: a Gaussian component costs some 40 µs a point.
constexpr std::size_t kChunk = 64;

double GradientOf(const kinetics::TCurrentGradient& g, TParam param)
{
    return PeakGradientOf(g, param);
}

// Parameters other than A, B and C give 0.
double GradientOf(const kinetics::TBackgroundGradient& g, TParam param)
{
    switch (param) {
    case TParam::A:
        return g.dA;
    case TParam::B:
        return g.dB;
    case TParam::C:
        return g.dC;
    default:
        return 0;
    }
}

}  // namespace

// Orders components by index, each in kComponentParams order, then the background. Evaluate's
// column k belongs to slot k of this list. With freeOnly false, every carried parameter is listed.
std::vector<TSlot> SlotsOf(const TFitModel& model, bool freeOnly)
{
    std::vector<TSlot> slots;
    for (std::size_t c = 0; c < model.components.size(); ++c) {
        for (const TParam param : kComponentParams) {
            if (model.components[c].Has(param) && !(freeOnly && model.components[c][param].fixed))
                slots.push_back({c, param});
        }
    }
    for (const TParam param : kBackgroundParams) {
        if (model.background.Has(param) && !(freeOnly && model.background[param].fixed))
            slots.push_back({kBackgroundSlot, param});
    }
    return slots;
}

TParameter& ParameterAt(TFitModel& model, const TSlot& slot)
{
    // kBackgroundSlot in place of a component index selects the background.
    return slot.component == kBackgroundSlot ? model.background[slot.param]
                                             : model.components[slot.component][slot.param];
}

const TParameter& ParameterAt(const TFitModel& model, const TSlot& slot)
{
    return slot.component == kBackgroundSlot ? model.background[slot.param]
                                             : model.components[slot.component][slot.param];
}

TModelValues ValuesOf(const TFitModel& model)
{
    TModelValues values;
    for (const TComponentParameters& component : model.components) {
        values.peaks.push_back(ComponentPeak(component));
    }
    // A, B and C are copied whatever the kind; kinds that do not use them ignore them.
    values.background.Kind = model.background.kind;
    values.background.A = model.background.A.value;
    values.background.B = model.background.B.value;
    values.background.C = model.background.C.value;
    return values;
}

// Unlisted background parameters fall to C and unlisted peak parameters to Sigma, so callers
// should pass only slots from SlotsOf.
double& ValueAt(TModelValues& values, const TSlot& slot)
{
    if (slot.component == kBackgroundSlot) {
        switch (slot.param) {
        case TParam::A:
            return values.background.A;
        case TParam::B:
            return values.background.B;
        default:
            return values.background.C;
        }
    }
    kinetics::TPeak& peak = values.peaks[slot.component];
    switch (slot.param) {
    case TParam::Im:
        return peak.Im;
    case TParam::Tm:
        return peak.Tm;
    case TParam::E:
        return peak.E;
    case TParam::b:
        return peak.b;
    case TParam::R:
        return peak.R;
    case TParam::Alpha:
        return peak.Alpha;
    default:
        return peak.Sigma;
    }
}

// gradients_ and currents_ are per-point scratch reused by every component, so one evaluator
// cannot serve two evaluations at once.
TModelEvaluator::TModelEvaluator(const std::vector<double>& T, double T0)
    : T_(T)
    , T0_(T0)
    , gradients_(T.size())
    , currents_(T.size())
{
}

// columns, when given, needs one n-long array per slot, in the order of slots. yhat is rebuilt
// from zero on each call.
bool TModelEvaluator::Evaluate(const TModelValues& values, double* yhat, const std::vector<TSlot>& slots,
                               double* const* columns, const TStop& stop)
{
    const std::size_t n = T_.size();
    std::fill(yhat, yhat + n, 0.0);
    try {
        for (std::size_t c = 0; c < values.peaks.size(); ++c) {
            if (stop.Now())
                return false;
            const kinetics::TPeakCurve curve(values.peaks[c], T0_);
            // The columns of this component's free parameters.
            bool anyColumn = false;
            // Gradients are computed only for components that own at least one requested column;
            // the rest take the cheaper current-only path.
            if (columns != nullptr) {
                for (const TSlot& slot : slots)
                    anyColumn = anyColumn || slot.component == c;
            }
            for (std::size_t begin = 0; begin < n; begin += kChunk) {
                const std::size_t count = std::min(kChunk, n - begin);
                // The first chunk was already covered by the check at the start of the component.
                if (begin > 0 && stop.Now())
                    return false;
                if (anyColumn) {
                    curve.CurrentsAndGradients(T_.data() + begin, count, gradients_.data() + begin);
                } else {
                    curve.Currents(T_.data() + begin, count, currents_.data() + begin);
                }
            }
            if (anyColumn) {
                for (std::size_t i = 0; i < n; ++i)
                    yhat[i] += gradients_[i].I;
                // Writes only the columns belonging to this component; other slots' columns are
                // filled on their own component's turn.
                for (std::size_t k = 0; k < slots.size(); ++k) {
                    if (slots[k].component != c)
                        continue;
                    double* column = columns[k];
                    const TParam param = slots[k].param;
                    for (std::size_t i = 0; i < n; ++i)
                        column[i] = GradientOf(gradients_[i], param);
                }
            } else {
                for (std::size_t i = 0; i < n; ++i)
                    yhat[i] += currents_[i];
            }
        }
        if (values.background.Kind != kinetics::TBackgroundKind::None) {
            bool anyColumn = false;
            if (columns != nullptr) {
                for (const TSlot& slot : slots)
                    anyColumn = anyColumn || slot.component == kBackgroundSlot;
            }
            // The background is evaluated point by point with no stop checks between points.
            for (std::size_t i = 0; i < n; ++i) {
                if (!anyColumn) {
                    yhat[i] += kinetics::BackgroundCurrent(values.background, T_[i]);
                    continue;
                }
                const kinetics::TBackgroundGradient g =
                    kinetics::BackgroundCurrentAndGradient(values.background, T_[i]);
                yhat[i] += g.I;
                // Writes only the background slots' columns, at row i.
                for (std::size_t k = 0; k < slots.size(); ++k) {
                    if (slots[k].component == kBackgroundSlot)
                        columns[k][i] = GradientOf(g, slots[k].param);
                }
            }
        }
    } catch (const core::ETscError&) {
        // Values the kinetics refuse: the solver takes this as a step that
        // failed and tries a shorter one.
        return false;
    }
    return true;
}

// Evaluates with no stop checks and no catch, so kinetics errors reach the caller. total sums the
// components and the background; background stays empty when the kind is None.
TModelCurves TModelEvaluator::Curves(const TModelValues& values)
{
    TModelCurves curves;
    curves.total.assign(T_.size(), 0.0);
    for (const kinetics::TPeak& peak : values.peaks) {
        const kinetics::TPeakCurve curve(peak, T0_);
        curves.components.push_back(curve.Currents(T_));
        for (std::size_t i = 0; i < T_.size(); ++i)
            curves.total[i] += curves.components.back()[i];
    }
    if (values.background.Kind != kinetics::TBackgroundKind::None) {
        curves.background.resize(T_.size());
        for (std::size_t i = 0; i < T_.size(); ++i) {
            curves.background[i] = kinetics::BackgroundCurrent(values.background, T_[i]);
            curves.total[i] += curves.background[i];
        }
    }
    return curves;
}

}  // namespace fitting::detail
