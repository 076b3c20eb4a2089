// tscsim-spectrum: the distribution of activation energies g(E) behind
// curves of a continuum of first-order traps, by a regularised
// non-negative inversion of one or more curves (several heating rates
// jointly), with its maxima, Nt, the resolution and a bootstrap band.
#include <cmath>
#include <string>
#include <vector>

#include "SpectrumOutput.h"
#include "cli/common/Command.h"
#include "cli/common/CurveFile.h"
#include "cli/common/Json.h"
#include "core/Errors.h"
#include "core/Numbers.h"
#include "fileio/AtomicFile.h"
#include "spectra/Spectrum.h"

namespace cli {
namespace {

// Exit status for a result cut short by --max-time; it is printed, unlike a failure, which exits
// 1.
constexpr int kExitTimeLimit = 3;
const char kProgram[] = "tscsim-spectrum";

const char kDescription[] =
    "Inverts one or more glow curves for the distribution of activation energies g(E) of first-order traps,\n"
    "I(T) = integral of g(E) k(T, E) dE with g >= 0, k the exact first-order curve of each level: a\n"
    "non-negative least-squares fit with a second-difference roughness penalty of weight lambda. Curves at\n"
    "several heating rates are inverted jointly. Prints the maxima of g (centroid, width, Nt), Nt in total,\n"
    "nu, lambda, the FOM and the resolution.";

const char kFooter[] =
    "A FILE holds two or more columns (spaces, tabs, commas or semicolons); FILE@BETA gives that file's\n"
    "heating rate [K/min], else --beta, else the heating rate of a time column. Every curve needs one.\n"
    "nu: --nu NU for every level (default 1e12), --nu-law A,B for ln nu = A + B*E, or --fit-nu for the\n"
    "one nu that fits curves of two or more heating rates best. lambda: --lambda L, or the corner of the\n"
    "L-curve (default) or generalised cross-validation (--lambda-rule gcv) among 49 values 1e-6 to 1e6.\n"
    "Units: E in eV, T in K, nu in 1/s; g in 1/(cm^2 eV) and Nt in 1/cm^2 with --area, else g in C/eV\n"
    "(the curve's unit times seconds per eV) and Nt the charge released.\n"
    "--csv writes E, g and the bootstrap band (5 % and 95 %) as CSV, replacing the file only once it is\n"
    "complete. With --json one JSON document.\n"
    "\n"
    "Numbers are read and written with '.' as the decimal point, whatever the locale.\n"
    "Exit status: 0 done, 3 stopped by --max-time (the best result so far printed, marked), 1 a file cannot\n"
    "be read or inverted, an option's value is not valid or writing the output failed (message on\n"
    "standard error), 2 wrong usage.";

// Options stay as text so that an empty string means "not given": ReadNu and ReadLambda use that
// to find conflicts and defaults, and errors can quote the text as typed.
struct TArguments {
    std::vector<std::string> files;
    TCurveFileOptions curve;
    std::string nu;
    std::string nuLaw;
    bool fitNu = false;
    std::string grid;
    std::string lambda;
    std::string lambdaRule;
    std::string background = "none";
    std::string bootstrap = "0";
    std::string seed = "1";
    // The default limit is written as text in the same shortest form used elsewhere, so it reads
    // back to the same value.
    std::string maxTime = core::ShortestText(spectra::kDefaultMaxSeconds);
    bool json = false;
    std::string csv;
};

// A whole number from `lowest` to `highest`, typed as any number.
std::size_t ReadWhole(const std::string& text, const std::string& option, double lowest, double highest)
{
    // Read as a double, so "1e2" gives 100. A fraction such as "2.5" fails the floor test, and NaN
    // fails every comparison and is refused.
    const double value = ReadNumber(text);
    if (!(value == std::floor(value) && value >= lowest && value <= highest))
        throw EUsage(option + " needs a whole number from " + core::ShortestText(lowest) + " to " +
                     core::ShortestText(highest) + ", not " + text);
    // Only reached with a whole value inside the range, so the conversion loses nothing.
    return std::size_t(value);
}

std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        // find returns npos when no separator is left, and min turns that into the end of the
        // text, which ends the loop after the last part.
        const std::size_t end = std::min(text.find(separator, start), text.size());
        // Empty parts are kept: "a::" gives "a", "" and "", so a missing field shows up as a parse
        // error, not as a shorter list.
        parts.push_back(text.substr(start, end - start));
        if (end == text.size())
            return parts;
        start = end + 1;
    }
}

// "EMIN:EMAX:N".
void ReadGrid(const std::string& text, spectra::TSpectrumOptions& options)
{
    // No --grid leaves the default grid in options untouched.
    if (text.empty())
        return;
    const std::vector<std::string> parts = Split(text, ':');
    // "0.1:2.5:241" splits into three parts: EMIN 0.1, EMAX 2.5 and 241 levels.
    if (parts.size() != 3)
        throw EUsage("--grid takes EMIN:EMAX:N (eV, eV, number of levels), not '" + text + "'");
    options.EMinEv = ReadNumber(parts[0]);
    options.EMaxEv = ReadNumber(parts[1]);
    options.levels = ReadWhole(parts[2], "--grid's N", double(spectra::kMinLevels), double(spectra::kMaxLevels));
}

void ReadNu(const TArguments& a, spectra::TSpectrumOptions& options)
{
    // Counts how many of the three ways to set nu were given; two or more is a usage error.
    if (int(!a.nu.empty()) + int(!a.nuLaw.empty()) + int(a.fitNu) > 1)
        throw EUsage("--nu, --nu-law and --fit-nu exclude each other");
    if (!a.nu.empty()) {
        options.nu.mode = spectra::TNuMode::Given;
        options.nu.nu = ReadNumber(a.nu);
    } else if (!a.nuLaw.empty()) {
        const std::vector<double> law = ReadNumberList(a.nuLaw);
        if (law.size() != 2)
            throw EUsage("--nu-law takes A,B (ln nu = A + B*E, nu in 1/s, E in eV), not '" + a.nuLaw + "'");
        options.nu.mode = spectra::TNuMode::CompensationLaw;
        options.nu.lawA = law[0];
        options.nu.lawB = law[1];
    } else if (a.fitNu) {
        // With none of the three given, options.nu keeps its default mode.
        options.nu.mode = spectra::TNuMode::Fitted;
    }
}

void ReadLambda(const TArguments& a, spectra::TSpectrumOptions& options)
{
    if (!a.lambda.empty() && !a.lambdaRule.empty())
        throw EUsage("--lambda and --lambda-rule exclude each other");
    if (!a.lambda.empty()) {
        options.rule = spectra::TLambdaRule::Given;
        options.lambda = ReadNumber(a.lambda);
    } else if (a.lambdaRule == "gcv") {
        options.rule = spectra::TLambdaRule::Gcv;
    } else if (a.lambdaRule.empty() || a.lambdaRule == "lcurve") {
        options.rule = spectra::TLambdaRule::LCurve;
    } else {
        throw EUsage("--lambda-rule takes lcurve or gcv, not '" + a.lambdaRule + "'");
    }
}

kinetics::TBackgroundKind ReadBackground(const std::string& text)
{
    if (text == "none")
        return kinetics::TBackgroundKind::None;
    if (text == "constant")
        return kinetics::TBackgroundKind::Constant;
    if (text == "linear")
        return kinetics::TBackgroundKind::Linear;
    // Any other word is refused, and the message names the accepted ones.
    throw EUsage("--background takes none, constant or linear, not '" + text + "'");
}

int Run(const TArguments& a)
{
    spectra::TSpectrumOptions options;
    // Every option is checked before any curve file is read, so usage errors come out before file
    // errors.
    ReadNu(a, options);
    ReadLambda(a, options);
    ReadGrid(a.grid, options);
    options.background = ReadBackground(a.background);
    options.bootstrap = ReadWhole(a.bootstrap, "--bootstrap", 0, double(spectra::kMaxBootstrap));
    // The bound is 2^53, the largest range in which every whole number is exact in a double, so
    // the seed survives ReadNumber unchanged.
    options.seed = ReadWhole(a.seed, "--seed", 0, 0x1.0p53);
    options.maxSeconds = ReadPositiveSeconds(a.maxTime, "--max-time");

    std::vector<spectra::TSpectrumCurve> curves;
    std::vector<std::string> names;
    for (const std::string& argument : a.files) {
        const TCurveFile file = ReadCurveFile(argument, a.curve);
        // Warnings from reading a file are reported before that file's own checks can stop the
        // run.
        ReportWarnings(kProgram, file.curve);
        // Each curve needs its own heating rate, from FILE@BETA, --beta or a time column; the
        // inversion cannot run without it.
        if (!file.betaKPerMin)
            throw core::ETscError("ファイル " + file.curve.path +
                                  " の昇温速度がありません（--beta、FILE@BETA または時間の列）");
        if (file.area && !(*file.area > 0))
            throw core::ETscError("電極面積 S は正の数にしてください");
        // Overwritten on each pass, so the options passed on hold the area read with the last
        // file.
        options.area = file.area;
        curves.push_back(spectra::TSpectrumCurve{file.curve.T, file.curve.I, *file.betaKPerMin});
        names.push_back(file.curve.path);
    }

    const spectra::TSpectrumResult result = spectra::InvertSpectrum(curves, options);
    // The CSV file is written before anything is printed to standard output.
    if (!a.csv.empty())
        fileio::WriteFileAtomically(a.csv, SpectrumCsv(result));
    WriteOut(a.json ? JsonText(SpectrumJson(result)) : SpectrumTable(result, names));
    // A result stopped by the time limit has already been printed and marked, and it only changes
    // the exit status.
    return result.timeLimit ? kExitTimeLimit : kExitDone;
}

}  // namespace
}  // namespace cli

int main(int argc, char** argv)
{
    cli::TCommandApp app(cli::kProgram, cli::kDescription);
    // The footer carries the input format, the nu and lambda choices, the units and the exit
    // statuses, which are too long for the option help.
    app.footer(cli::kFooter);
    cli::TArguments a;
    // Every positional argument is one curve; at least one is required.
    app.add_option("FILE", a.files, "curve files, each FILE or FILE@BETA")->required();
    cli::AddCurveFileOptions(app, a.curve);
    app.add_option("--nu", a.nu, "frequency factor of every level [1/s] (default 1e12)")->type_name("NU");
    app.add_option("--nu-law", a.nuLaw, "compensation law ln nu = A + B*E (nu in 1/s, E in eV)")->type_name("A,B");
    app.add_flag("--fit-nu", a.fitNu, "fit one nu for every level (needs two or more heating rates)");
    app.add_option("--grid", a.grid, "energy grid (default 0.1:2.5:241)")->type_name("EMIN:EMAX:N");
    app.add_option("--lambda", a.lambda, "regularisation weight (no unit)")->type_name("L");
    app.add_option("--lambda-rule", a.lambdaRule, "lcurve|gcv: how lambda is chosen (default lcurve)")
        ->type_name("RULE");
    app.add_option("--background", a.background, "none|constant|linear, one for each curve (default none)")
        ->type_name("KIND");
    app.add_option("--bootstrap", a.bootstrap, "residual bootstrap replicates for the band (default 0)")
        ->type_name("N");
    app.add_option("--seed", a.seed, "seed of the bootstrap (default 1)")->type_name("S");
    app.add_option("--max-time", a.maxTime, "seconds the whole inversion may take (default 60)")->type_name("SECONDS");
    app.add_flag("--json", a.json, "print one JSON document instead of the table");
    app.add_option("--csv", a.csv, "write E, g, g_low, g_high as CSV")->type_name("OUT.csv");
    // RunCommand parses the arguments into `a` and runs Run.
    return cli::RunCommand(app, argc, argv, [&] { return cli::Run(a); });
}
