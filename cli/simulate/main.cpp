// tscsim-simulate: a system of electron traps and recombination centres
// taken through its thermal history (irradiation, relaxation, heating,
// cooling) by its rate equations; prints the heating stages' curves.
#include <string>

#include "ModelDocument.h"
#include "SimulationOutput.h"
#include "cli/common/Command.h"
#include "cli/common/Json.h"
#include "core/Errors.h"
#include "fileio/AtomicFile.h"
#include "rates/Simulation.h"

namespace cli {
namespace {

const char kProgram[] = "tscsim-simulate";

struct TArguments {
    std::string model;
    std::string output;
    // Kept as text so the time-limit error can quote the value as it was typed.
    std::string maxTime = "60";
    bool json = false;
};

int Run(const TArguments& a)
{
    rates::TSimulationOptions options;
    // The time limit is read before the model, so a bad --max-time is reported without reading the
    // model file.
    options.maxSeconds = ReadPositiveSeconds(a.maxTime, "--max-time");
    const rates::TModel model = ReadModelDocument(a.model);
    const rates::TSimulation simulation = rates::Simulate(model, options);
    // Running out of time is an error here, not a partial result: nothing is printed and the
    // message goes to standard error.
    if (simulation.End == rates::TSimulationEnd::TimeLimit)
        throw core::ETscError("シミュレーションが --max-time の " + a.maxTime + " 秒で終わりませんでした");
    // The whole output is built in memory first, so a file given by --output is replaced only by
    // complete text.
    const std::string text = a.json ? JsonText(SimulationJson(model, simulation)) : SimulationCsv(simulation);
    // No --output means standard output.
    if (a.output.empty())
        WriteOut(text);
    else
        fileio::WriteFileAtomically(a.output, text);
    return kExitDone;
}

}  // namespace
}  // namespace cli

int main(int argc, char** argv)
{
    cli::TCommandApp app(
        cli::kProgram,
        "Integrates the rate equations of the trap/centre system in MODEL (a JSON document: sample, "
        "traps, centres, nc0, nv0, stages, step) through its stages and prints, on the heating stages' "
        "temperature step, t [s], T [K], nc [1/cm^3], TL [1/(cm^3 s)], I_released [A], I_conduction "
        "[A] and every trap's and centre's population [1/cm^3] as CSV. Exit status: 0 done, 1 the "
        "model is not valid or the integration failed (message on standard error), 2 wrong usage.");
    cli::TArguments a;
    app.add_option("MODEL", a.model, "the model document (JSON)")->required();
    app.add_flag("--json", a.json,
                 "print one JSON document instead of the CSV (with nv and each stage's start and end)");
    app.add_option("-o,--output", a.output, "write to FILE (replaced atomically) instead of standard output")
        ->type_name("FILE");
    app.add_option("--max-time", a.maxTime, "seconds the simulation may take (default 60)")->type_name("SECONDS");
    // RunCommand parses the arguments into `a` and then calls Run, so Run always sees the parsed
    // values.
    return cli::RunCommand(app, argc, argv, [&] { return cli::Run(a); });
}
