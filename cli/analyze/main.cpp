// tscsim-analyze: the standard analysis methods on measured (or simulated)
// glow curves: the peaks with their shapes and Chen's energies, the initial
// rise, Bucci's method, the released charge, and for curves of one trap at
// several heating rates the heating-rate method.
#include <string>
#include <vector>

#include "Report.h"
#include "cli/common/Command.h"
#include "cli/common/CurveFile.h"
#include "cli/common/Json.h"

namespace cli {
namespace {

// Name used both as the usage text's program name and as the prefix of every warning written to
// standard error.
const char kProgram[] = "tscsim-analyze";

const char kDescription[] = "Analyses glow curves: for each FILE the peaks (Tm, Im, the half-intensity widths tau,\n"
                            "delta, omega, the symmetry factor mu_g, Chen's energies E_tau, E_delta, E_omega and the\n"
                            "order), the initial-rise energy, Bucci's E and nu, the released charge Q and the trap\n"
                            "density Nt; for several FILEs at different heating rates, E and nu of the heating-rate\n"
                            "method from each curve's most prominent maximum.";

const char kFooter[] = "A FILE holds two or more columns (spaces, tabs, commas or semicolons; '#' comments and\n"
                       "header lines are skipped); FILE@BETA gives that file's heating rate [K/min], else\n"
                       "--beta, else the heating rate of a time column. --columns T,I,t,sigma names the columns\n"
                       "of temperature, current, time [s] and the currents' deviation (the last two optional).\n"
                       "nu and Q need the heating rate, Nt also the area.\n"
                       "Units: T in K, I in A, E in eV, nu in 1/s, Q in C, Nt in 1/cm^2.\n"
                       "With --json one JSON document; a value that does not apply is null and the \"reason\"\n"
                       "beside it says why. The reader's warnings go to standard error.\n"
                       "\n"
                       "Numbers are read and written with '.' as the decimal point, whatever the locale.\n"
                       "Exit status: 0 done, 1 a file cannot be read or analysed, an option's value is not\n"
                       "valid or writing the output failed (message on standard error), 2 wrong usage.";

// Option values kept as typed and read only in Run, so a bad number fails there with exit status
// 1, not as a usage error. An empty riseFraction leaves the analysis settings' own default in
// place.
struct TOptions {
    std::vector<std::string> files;
    TCurveFileOptions curve;
    std::string riseFraction;
    bool json = false;
};

// Label shown in the table beside β; None, and any value outside the listed cases, gives an empty
// label.
const char* SourceName(TBetaSource source)
{
    switch (source) {
    case TBetaSource::Argument:
        return "FILE@BETA";
    case TBetaSource::Option:
        return "--beta";
    case TBetaSource::TimeColumn:
        return "time column";
    case TBetaSource::None:
        break;
    }
    return "";
}

// Reads one argument, reports the reader's warnings at once, and analyses the curve sorted by
// temperature with this file's own β and area on a copy of the shared settings, so one file's β
// never carries over to the next. The prepared curve is written into the caller's slot so the
// heating-rate method can reuse it without preparing it again.
TFileAnalysis AnalyzeFile(const std::string& argument, const TOptions& o, const analysis::TAnalysisSettings& base,
                          analysis::TPreparedCurve& prepared)
{
    const TCurveFile file = ReadCurveFile(argument, o.curve);
    ReportWarnings(kProgram, file.curve);
    // Only the analysis sees the sorted copy; the warnings and path still come from the curve in
    // file order.
    const fileio::TMeasuredCurve sorted = fileio::SortedByTemperature(file.curve);
    prepared = analysis::PrepareCurve(sorted.T, sorted.I);
    analysis::TAnalysisSettings settings = base;
    settings.betaKPerMin = file.betaKPerMin;
    settings.area = file.area;
    TFileAnalysis f;
    f.file = file.curve.path;
    f.betaKPerMin = file.betaKPerMin;
    f.betaSource = SourceName(file.betaSource);
    f.area = file.area;
    f.warnings = file.curve.warnings;
    f.analysis = analysis::AnalyzeCurve(prepared, settings);
    return f;
}

// From every curve's most prominent maximum; each needs its heating rate.
analysis::THeatingRate HeatingRate(const TAnalyzeReport& report, const std::vector<analysis::TPreparedCurve>& curves,
                                   const analysis::TAnalysisSettings& settings)
{
    // β of each file, collected in file order so the i-th β belongs to the i-th prepared curve.
    // The first file that has none makes the whole method not apply, with a reason naming that
    // file.
    std::vector<double> betas;
    for (const TFileAnalysis& f : report.files) {
        if (!f.betaKPerMin) {
            analysis::THeatingRate missing;
            missing.reason = "ファイル " + f.file + " の昇温速度がありません（--beta、FILE@BETA または時間の列）";
            return missing;
        }
        betas.push_back(*f.betaKPerMin);
    }
    return analysis::HeatingRateMethod(curves, betas, settings.peaks);
}

// Every file is read and analysed before anything is written to standard output, so an error in
// any file ends the command with status 1 and no partial report.
int Run(const TOptions& o)
{
    analysis::TAnalysisSettings settings;
    if (!o.riseFraction.empty())
        settings.riseFraction = ReadNumber(o.riseFraction);
    TAnalyzeReport report;
    // Sized up front so that AnalyzeFile fills curves[i] in place, keeping each curve at the index
    // of its entry in report.files.
    std::vector<analysis::TPreparedCurve> curves(o.files.size());
    for (std::size_t i = 0; i < o.files.size(); ++i)
        report.files.push_back(AnalyzeFile(o.files[i], o, settings, curves[i]));
    report.heatingRate = HeatingRate(report, curves, settings);
    // The whole report is written once: as one JSON document with --json, else as the table.
    WriteOut(o.json ? JsonText(ReportJson(report)) : ReportTable(report));
    return kExitDone;
}

}  // namespace
}  // namespace cli

int main(int argc, char** argv)
{
    cli::TCommandApp app(cli::kProgram, cli::kDescription);
    app.footer(cli::kFooter);
    cli::TOptions options;
    // required(): a command line with no FILE is a usage error, exit status 2.
    app.add_option("FILE", options.files, "curve files, each FILE or FILE@BETA")->required();
    cli::AddCurveFileOptions(app, options.curve);
    app.add_option("--rise-fraction", options.riseFraction,
                   "the initial rise uses the edge below this fraction of Im (default 0.1)")
        ->type_name("F");
    app.add_flag("--json", options.json, "print one JSON document");
    return cli::RunCommand(app, argc, argv, [&] { return cli::Run(options); });
}
