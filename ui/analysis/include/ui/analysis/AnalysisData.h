// What the analysis window knows of one curve, without any widget: the
// measured points with their heating rate and electrode area, the model the
// user sets up (start values, kinetics, fixed parameters, bounds), and the
// last fit's outcome. The changes the window makes to a model's start peaks
// and background go through the functions here, so the tests and the window
// agree on them; the parameter table edits a component's kinetics, values,
// fixed flags and bounds itself (ParameterTable.h). Each change of a model
// reaches the curve as one undoable edit of the window.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fitting/Fit.h"
#include "fitting/FitCsv.h"
#include "fitting/FitModel.h"
#include "model/Inputs.h"

namespace ui {

// A fit's outcome as the window shows and stores it: the fit command's JSON
// document (the one the export writes), the fitted model, and the curves at
// the data's temperatures (file order).
struct TFitOutcome {
    nlohmann::ordered_json json;
    fitting::TFitModel fitted;
    std::vector<double> fitted_curve;
    std::vector<double> residuals;
    std::vector<double> background;  // empty without background
    std::vector<std::vector<double>> components;
};

struct TAnalysisCurve {
    std::string name;                 // shown in the list: the file name, or the first window's curve
    std::string path;                 // the file read; empty for a curve handed over
    std::vector<double> T, I, sigma;  // file order; sigma may be empty
    std::optional<double> betaKPerMin;
    std::optional<double> area;  // m²
    // The first window's inputs, for a curve computed there.
    std::optional<model::TTscInputTexts> legacy;
    std::vector<std::string> warnings;

    fitting::TFitModel setup;  // its values are the next fit's start values
    fitting::TWeighting weighting = fitting::TWeighting::None;
    std::optional<TFitOutcome> outcome;

    fitting::TFitData Data() const { return {T, I, sigma}; }
    double T0() const;  // where heating started: the lowest temperature
};

// Reads a measured-curve file (fileio's reader, columns T, I); β from its
// time column when it has one. Throws core::ETscError with the reader's message.
TAnalysisCurve LoadCurveFile(const std::string& path);

// The curve the first window computed with these inputs (T in K, I in A);
// β is given in K/s as the window holds it, S in m².
TAnalysisCurve CurveFromFirstWindow(const std::vector<double>& T, const std::vector<double>& I, double betaKPerS,
                                    double area, const model::TTscInputTexts& inputs);

// 自動: the start values the fit command finds by itself (every peak and
// shoulder of the curve), one component of `kinetics` each, with the
// background kind the model has now. Throws EFitInput when the curve shows
// no peak.
fitting::TFitModel AutomaticStartModel(const TAnalysisCurve& curve, fitting::TComponentModel kinetics);

// A start peak at temperature T (on a shoulder too): Im and E estimated from
// the curve there, inserted in order of Tm. Returns its index. Throws
// EFitInput for a T outside the data or a model already at its largest.
std::size_t AddStartPeak(fitting::TFitModel& model, const TAnalysisCurve& curve, double T,
                         fitting::TComponentModel kinetics);
// Moves component `index` to Tm = T (held within the data), its Im
// estimated there again; the component keeps its place in the list.
void MoveStartPeak(fitting::TFitModel& model, const TAnalysisCurve& curve, std::size_t index, double T);
void RemoveStartPeak(fitting::TFitModel& model, std::size_t index);

// The background kind, its start values estimated from the curve.
void SetBackgroundKind(fitting::TFitModel& model, const TAnalysisCurve& curve, kinetics::TBackgroundKind kind);

// The options the fit command uses by default, with the curve's β and S.
fitting::TFitOptions FitOptionsFor(const TAnalysisCurve& curve, std::size_t starts);

// The outcome of a fit, ready to show and to store.
TFitOutcome OutcomeOf(const fitting::TFitResult& result);
// The outcome stored as its JSON document, its curves evaluated again on
// the curve's points. Throws EFitInput when the document does not describe a
// model of this curve.
TFitOutcome OutcomeFromJson(const nlohmann::ordered_json& json, const TAnalysisCurve& curve);

// "T,measured,fitted,component_1,…,background,residual", one line a point in
// file order, numbers in their shortest exact form: the layout of the fit
// command's --components file.
std::string ComponentsCsv(const TAnalysisCurve& curve, const TFitOutcome& outcome);

}  // namespace ui
