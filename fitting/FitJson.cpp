/*
 * Builds ordered JSON from fit results. FitResultJson writes the fit statistics and solver and
 * start counters, then one object per component and one for the background. ModelScanJson reuses
 * it for the scan's given entry and then appends a summary for each scanned entry. Non-finite or
 * absent numbers become null, so the output holds no NaN or infinity, which JSON cannot represent.
 */
#include "fitting/FitJson.h"

#include <cmath>

namespace fitting {

namespace {

using json = nlohmann::ordered_json;

// NaN and infinities map to null because JSON has no literal for them.
json Number(double value)
{
    return std::isfinite(value) ? json(value) : json(nullptr);
}

json Number(const std::optional<double>& value)
{
    return value ? Number(*value) : json(nullptr);
}

// "<name>" and "<name>_err" of an estimate that may not apply.
void Put(json& object, const char* name, const std::optional<TEstimate>& estimate)
{
    const std::string error = std::string(name) + "_err";
    // Both keys are still written when the estimate is absent, so every object carries the same
    // key set.
    if (!estimate) {
        object[name] = nullptr;
        object[error] = nullptr;
        return;
    }
    object[name] = Number(estimate->value);
    object[error] = Number(estimate->error);
}

json ComponentJson(const TComponentResult& component)
{
    // ordered_json keeps keys in insertion order, so fields appear in the order they are assigned
    // here.
    json object;
    object["model"] = ToText(component.model);
    Put(object, ToText(TParam::Im), component.Im);
    Put(object, ToText(TParam::Tm), component.Tm);
    Put(object, ToText(TParam::E), component.E);
    Put(object, ToText(TParam::b), component.b);
    Put(object, ToText(TParam::Sigma), component.sigma);
    Put(object, ToText(TParam::R), component.R);
    Put(object, ToText(TParam::Alpha), component.alpha);
    // nu and Nt are written under literal key names instead of ToText names.
    Put(object, "nu", component.nu);
    Put(object, "Nt", component.Nt);
    object["at_bound"] = component.atBound;
    return object;
}

json BackgroundJson(const TBackgroundResult& background)
{
    json object;
    object["model"] = ToText(background.kind);
    Put(object, ToText(TParam::A), background.A);
    Put(object, ToText(TParam::B), background.B);
    Put(object, ToText(TParam::C), background.C);
    object["at_bound"] = background.atBound;
    return object;
}

}  // namespace

nlohmann::ordered_json FitResultJson(const TFitResult& result)
{
    json document;
    document["fom"] = Number(result.fom);
    document["ssr"] = Number(result.ssr);
    document["chi2_reduced"] = Number(result.chi2Reduced);
    document["r2"] = Number(result.r2);
    document["aic"] = Number(result.aic);
    document["bic"] = Number(result.bic);
    document["converged"] = result.converged;
    document["termination"] = ToText(result.end);
    document["solver_message"] = result.solverMessage;
    document["iterations"] = result.iterations;
    document["starts"] = result.starts;
    document["starts_requested"] = result.startsRequested;
    document["starts_failed"] = result.startsFailed;
    document["starts_settled"] = result.startsSettled;
    // Only a positive bestStart is written; zero or a negative value becomes null.
    document["best_start"] = result.bestStart > 0 ? json(result.bestStart) : json(nullptr);
    document["errors"] = ToText(result.errors);
    document["weights"] = ToText(result.weighting);
    document["points"] = result.points;
    document["free_parameters"] = result.freeParameters;
    document["T0"] = Number(result.T0);
    document["seconds"] = Number(result.seconds);
    document["notes"] = result.notes;
    // Starting from an explicit array keeps "components" as [] rather than null when the result
    // has no components.
    json components = json::array();
    for (const TComponentResult& component : result.components)
        components.push_back(ComponentJson(component));
    document["components"] = std::move(components);
    document["background"] = BackgroundJson(result.background);
    return document;
}

nlohmann::ordered_json ModelScanJson(const TModelScan& scan)
{
    // The given index must be in range, or at() throws, and that entry must hold a result.
    json document = FitResultJson(*scan.entries.at(scan.given).result);
    json entries = json::array();
    for (const TScanEntry& entry : scan.entries) {
        json object;
        object["components"] = entry.components;
        if (entry.result) {
            object["fom"] = Number(entry.result->fom);
            object["chi2_reduced"] = Number(entry.result->chi2Reduced);
            object["aic"] = Number(entry.result->aic);
            object["bic"] = Number(entry.result->bic);
            object["converged"] = entry.result->converged;
            object["error"] = nullptr;
        } else {
            object["fom"] = nullptr;
            object["chi2_reduced"] = nullptr;
            object["aic"] = nullptr;
            object["bic"] = nullptr;
            object["converged"] = false;
            object["error"] = entry.error;
        }
        entries.push_back(std::move(object));
    }
    document["scan"] = std::move(entries);
    return document;
}

}  // namespace fitting
