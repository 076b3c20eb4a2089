// What a fit of a measured curve fits: the data, and a model of 1 to 20
// glow peaks plus an optional background, every parameter free, fixed or
// bounded. Units are those of kinetics/Units.h: T and Tm in K, E, E0 and σ in
// eV, Im and the background in the curve's unit (A for a TSC current).
//
// Components are given in the peak form (Im, Tm, E[, b, σ]) of
// kinetics/PeakCurve.h, whose parameters are far less correlated than
// (E, ν, Nt): first order, general order with b free (second order: b fixed
// at kSecondOrderB), or a Gaussian distribution of first-order levels (E is
// its mean E0). Types.h names every kind and parameter.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "fitting/Types.h"
#include "kinetics/Background.h"
#include "kinetics/Trap.h"

namespace fitting {

// The measured points, in file order (the order does not matter to the fit).
// sigma, when not empty, is each point's standard deviation, for
// TWeighting::Column.
struct TFitData {
    std::vector<double> T;
    std::vector<double> y;
    std::vector<double> sigma;

    std::size_t size() const { return T.size(); }
};

// How the residuals are weighted:
//   None     r = ŷ − y; the errors are scaled by the reduced χ² (the noise
//            is estimated from the scatter)
//   Poisson  r = (ŷ − y)/√y, y held at kPoissonFloor of the largest y at
//            least, so that points at or below zero (or in the noise floor)
//            get no infinite weight; errors scaled by the reduced χ² too,
//            since a current is not a count (the χ² of the points above
//            the floor: below it the weights overstate the scatter)
//   Column   r = (ŷ − y)/σ with the σ of the file; σ is taken as known,
//            the errors are not scaled
constexpr double kPoissonFloor = 1e-3;

kinetics::TKinetics KineticsOf(TComponentModel model);

// One parameter: its start value (or its value, when fixed) and its bounds.
// A bound left empty takes the default of DefaultBounds.
struct TParameter {
    double value = 0;
    bool fixed = false;
    std::optional<double> lower;
    std::optional<double> upper;
};

struct TComponentParameters {
    TComponentModel model = TComponentModel::FirstOrder;
    TParameter Im, Tm, E;
    TParameter b;      // general order only (second order: fixed at kSecondOrderB)
    TParameter sigma;  // Gaussian only
    TParameter R;      // OTOR only
    TParameter alpha;  // mixed order only
    // Fixed by the experiment, not fitted: OTOR's traps filled (n0/N), and
    // the frequency law of every kinetics but the Gaussian.
    double fill = 1;
    kinetics::TFrequencyLaw law;

    // Whether the component has this parameter.
    bool Has(TParam param) const;
    // Whether the model itself sets the parameter (second order's b), so that
    // no user fixes, frees or bounds it.
    bool SetByModel(TParam param) const;
    TParameter& operator[](TParam param);
    const TParameter& operator[](TParam param) const;
};

// The component's values as the kinetics library's peak.
kinetics::TPeak ComponentPeak(const TComponentParameters& component);

struct TBackgroundParameters {
    kinetics::TBackgroundKind kind = kinetics::TBackgroundKind::None;
    TParameter A, B, C;

    bool Has(TParam param) const;
    TParameter& operator[](TParam param);
    const TParameter& operator[](TParam param) const;
};

// Changes a component's kinetics: to second order b is fixed at
// kSecondOrderB; from second order it is freed again at a general order's
// start value (1.5), the other parameters kept.
void SetComponentModel(TComponentParameters& component, TComponentModel model);

struct TFitModel {
    std::vector<TComponentParameters> components;
    TBackgroundParameters background;
};

// Default bounds, from the data where they depend on it:
//   Im 0 to 10·max|y|; Tm within the data (from T0, where heating starts, at
//   the lowest); E and E0 0.1–5 eV; b 1–3; σ 0–0.5 eV; A and B free; C from
//   Tmax/600 (exp(T/C) stays far from overflow) to 100·Tmax.
struct TBounds {
    double lower;
    double upper;
};
TBounds DefaultBounds(TParam param, const TFitData& data, double T0);

// The bounds a parameter has once the defaults fill what it leaves empty.
TBounds BoundsOf(const TParameter& parameter, TParam param, const TFitData& data, double T0);

// Moves a free parameter's start value inside its bounds (for start values
// the program estimated, which a user's bounds may exclude).
void HoldInsideBounds(TParameter& parameter, TParam param, const TFitData& data, double T0);

// Fixes (value given, or the start value kept when empty) or bounds the
// parameters a name selects. Throws EFitInput when it selects nothing the
// model has (E5 of a four-component model, b of a first-order one, C without
// an exponential background), for a lower bound above the upper one, and
// for a fixed value or bound that is not finite.
void FixParameter(TFitModel& model, const TParameterName& name, std::optional<double> value);
void BoundParameter(TFitModel& model, const TParameterName& name, std::optional<double> lower,
                    std::optional<double> upper);

// The lowest temperature of the data: where the fit takes heating to start.
double LowestTemperature(const TFitData& data);

// Checks data and model together before a fit. Throws EFitInput with the
// user's message for: T and y of different lengths or sigma of another
// length, a point that is not finite or a T at or below 0 K, a sigma that is
// not positive, no σ column for Column weights, an all-zero curve, no
// component or more than kMaxComponents, a start value outside its bounds or
// a fixed value the kinetics refuses, a Tm bound below T0, fewer points than
// free parameters.
void CheckFit(const TFitData& data, const TFitModel& model, TWeighting weighting, double T0);

// How many parameters are free.
std::size_t FreeParameterCount(const TFitModel& model);

}  // namespace fitting
