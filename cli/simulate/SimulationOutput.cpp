/*
 * Turns a finished simulation into text in two shapes: a CSV of the recorded rows, or a JSON
 * document with the rows, each stage's start and end states, the neutrality error and the step
 * count. The CSV path writes numbers through AppendNumber straight into one string, while the JSON
 * path builds arrays with Numbers and StateJson. Trap and centre columns are named through
 * Numbered, so both outputs count levels from 1.
 */
#include "SimulationOutput.h"

#include <charconv>
#include <cmath>

namespace cli {

namespace {

void AppendNumber(std::string& out, double value)
{
    // Non-finite values are spelled out as nan, inf or -inf, so the CSV never holds text that is
    // not a number.
    if (!std::isfinite(value)) {
        out += std::isnan(value) ? "nan" : value > 0 ? "inf" : "-inf";
        return;
    }
    // std::to_chars without a format gives the shortest text that reads back to the same double,
    // always with '.' whatever the locale, and 32 chars hold any such double.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

std::string Numbered(const char* stem, std::size_t index)
{
    // Zero-based index to one-based name: stem "n" with index 0 gives "n1".
    return stem + std::to_string(index + 1);
}

TJson Numbers(const std::vector<double>& values)
{
    TJson array = TJson::array();
    for (double value : values)
        array.push_back(JsonNumber(value));
    return array;
}

// One state as a JSON object; the n and m arrays keep the trap and centre order of the model.
TJson StateJson(const rates::TState& state)
{
    TJson json = TJson::object();
    json["t"] = JsonNumber(state.TimeS);
    json["T"] = JsonNumber(state.TemperatureK);
    json["nc"] = JsonNumber(state.nc);
    json["nv"] = JsonNumber(state.nv);
    json["n"] = Numbers(state.n);
    json["m"] = Numbers(state.m);
    return json;
}

}  // namespace

std::string SimulationCsv(const rates::TSimulation& simulation)
{
    const rates::TOutputs& rows = simulation.Rows;
    // Header and row cells must keep the same order: the six fixed columns, then every trap's n,
    // then every centre's m.
    std::string out = "t,T,nc,TL,I_released,I_conduction";
    for (std::size_t i = 0; i < rows.n.size(); ++i)
        out += "," + Numbered("n", i);
    for (std::size_t j = 0; j < rows.m.size(); ++j)
        out += "," + Numbered("m", j);
    out += '\n';
    for (std::size_t r = 0; r < rows.Size(); ++r) {
        for (const std::vector<double>* column :
             {&rows.TimeS, &rows.TemperatureK, &rows.nc, &rows.TL, &rows.IReleasedA, &rows.IConductionA}) {
            // A comma goes before every cell but the first, so each line has exactly as many
            // fields as the header.
            if (column != &rows.TimeS)
                out += ',';
            AppendNumber(out, (*column)[r]);
        }
        for (const std::vector<std::vector<double>>* levels : {&rows.n, &rows.m})
            for (const std::vector<double>& level : *levels) {
                out += ',';
                AppendNumber(out, level[r]);
            }
        out += '\n';
    }
    return out;
}

TJson SimulationJson(const rates::TModel& model, const rates::TSimulation& simulation)
{
    const rates::TOutputs& rows = simulation.Rows;
    TJson table = TJson::object();
    TJson stage = TJson::array();
    // Stage indices are stored from 0 and written from 1 to match the stage numbering of the
    // output.
    for (std::size_t index : rows.Stage)
        stage.push_back(index + 1);
    table["stage"] = std::move(stage);
    table["t"] = Numbers(rows.TimeS);
    table["T"] = Numbers(rows.TemperatureK);
    table["nc"] = Numbers(rows.nc);
    table["nv"] = Numbers(rows.nv);
    table["TL"] = Numbers(rows.TL);
    table["I_released"] = Numbers(rows.IReleasedA);
    table["I_conduction"] = Numbers(rows.IConductionA);
    for (std::size_t i = 0; i < rows.n.size(); ++i)
        table[Numbered("n", i)] = Numbers(rows.n[i]);
    for (std::size_t j = 0; j < rows.m.size(); ++j)
        table[Numbered("m", j)] = Numbers(rows.m[j]);

    TJson stages = TJson::array();
    for (std::size_t s = 0; s < simulation.Stages.size(); ++s) {
        TJson entry = TJson::object();
        // Assumes simulation.Stages runs parallel to model.Stages: entry s takes its name from
        // model stage s.
        entry["stage"] = rates::StageName(model.Stages[s]);
        entry["start"] = StateJson(simulation.Stages[s].Start);
        entry["end"] = StateJson(simulation.Stages[s].End);
        entry["steps"] = simulation.Stages[s].Steps;
        stages.push_back(std::move(entry));
    }

    TJson document = TJson::object();
    document["rows"] = std::move(table);
    document["stages"] = std::move(stages);
    document["neutrality"] = JsonNumber(simulation.NeutralityError);
    document["steps"] = simulation.Steps;
    return document;
}

}  // namespace cli
