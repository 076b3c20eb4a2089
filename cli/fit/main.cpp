// tscsim-fit: resolves a measured curve into its glow peaks (trap levels),
// with a standard error for every result.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "FitArguments.h"
#include "FitReport.h"
#include "SeriesReport.h"
#include "cli/common/Command.h"
#include "cli/common/CurveFile.h"
#include "cli/common/Json.h"
#include "core/Errors.h"
#include "core/Numbers.h"
#include "fileio/AtomicFile.h"
#include "fileio/NumberTable.h"
#include "fitting/Fit.h"
#include "fitting/FitCsv.h"
#include "fitting/FitErrors.h"
#include "fitting/FitJson.h"
#include "fitting/ModelScan.h"
#include "fitting/StartValues.h"
#include "series/GlobalFit.h"
#include "series/SeriesFile.h"

#include <unistd.h>

namespace cli {
namespace {

using namespace fitting;

// The exit status when the fit stopped early but its best result was still printed, as the help
// text states. kExitDone is the converged status.
constexpr int kExitNotConverged = 3;
// The heating of a time column counts as linear while no point strays from
// the straight line T = a + β·t by more than this fraction of the
// temperature span; beyond it β is only a mean, and ν and Nt with it.
constexpr double kMaxHeatingNonLinearity = 0.01;
// The name put in front of warnings on standard error.
const char kProgram[] = "tscsim-fit";

// The command line as typed. Most values stay as text and are parsed only once the mode (a single
// curve or a series) is known, because their ranges and defaults differ between the two. The
// defaults here are the texts of the library's own defaults.
struct TArguments {
    // Every FILE argument. One file means a single-curve fit; more than one means a heating-rate
    // series.
    std::vector<std::string> files;
    std::string file;
    std::string series;
    std::string share;
    std::string perCurve;
    bool lag = false;
    TCurveFileOptions curve;
    std::string peaks;
    std::string tm;
    std::string start;
    std::string model = ToText(TComponentModel::FirstOrder);
    std::string fix;
    std::string bounds;
    std::string background = ToText(kinetics::TBackgroundKind::None);
    std::string weights = ToText(TWeighting::None);
    std::string starts;
    std::string spread;
    std::string seed = "1";
    std::string maxTime = core::ShortestText(kDefaultMaxSeconds);
    std::string threads = "0";
    bool allStarts = false;
    std::string fill;
    std::string nuPower;
    std::string vft;
    bool scan = false;
    bool json = false;
    std::string components;
};

// Picks the start peaks from at most one of --peaks, --tm or --start. --tm places peaks at the
// listed temperatures, and --start reads rows from a file. Otherwise peaks are found on the curve,
// up to --peaks of them or one per model when a comma list of models is given. If fewer peaks are
// found than that count, they are completed up to it.
std::vector<TStartPeak> StartPeaks(const TArguments& a, const TFitData& data,
                                   const std::vector<TComponentModel>& models, kinetics::TBackgroundKind background,
                                   const TFitOptions& options)
{
    const int sources = int(!a.peaks.empty()) + int(!a.tm.empty()) + int(!a.start.empty());
    if (sources > 1)
        throw EUsage("--peaks, --tm and --start exclude each other");
    if (!a.tm.empty())
        return StartPeaksAt(data, ReadNumberList(a.tm));
    if (!a.start.empty()) {
        // Reads a table of 3 to 4 numbers per row (Im, E, Tm and an optional b, as the help text
        // says) and reports its warnings before the rows are used.
        const fileio::TNumberTable table = fileio::ReadNumberTable(a.start, 3, 4);
        ReportWarnings(kProgram, table.warnings);
        return StartPeaksFromRows(data, table.rows);
    }
    std::optional<std::size_t> count;
    if (!a.peaks.empty())
        count = std::size_t(ReadCount(a.peaks, "--peaks", 1, kMaxComponents));
    else if (models.size() > 1)
        count = models.size();
    std::vector<TStartPeak> peaks = FindStartPeaks(data, count);
    if (count && peaks.size() < *count)
        peaks = CompleteStartPeaks(data, peaks, *count, models, background, options);
    return peaks;
}

// Splits a comma list such as "Nt,E2" into parameter names. Empty text gives no names. Each piece,
// empty ones from a stray comma included, goes to ParseSeriesParamName, which decides whether it
// is valid.
std::vector<series::TSeriesParamName> ParamNames(const std::string& text)
{
    std::vector<series::TSeriesParamName> names;
    if (text.empty())
        return names;
    std::size_t begin = 0;
    for (;;) {
        const std::size_t end = text.find(',', begin);
        // When no comma is left, substr with npos takes the rest of the text.
        names.push_back(series::ParseSeriesParamName(text.substr(begin, end == std::string::npos ? end : end - begin)));
        if (end == std::string::npos)
            return names;
        begin = end + 1;
    }
}

// The curves of a series: the series file, or several FILE@BETA arguments.
series::TSeries ReadSeries(const TArguments& a)
{
    // A series file and FILE arguments cannot be mixed. The series file names its own curves and
    // heating rates; only its curves' warnings are reported here.
    if (!a.series.empty()) {
        if (!a.files.empty())
            throw EUsage("--series and FILE arguments exclude each other");
        const fileio::TCurveReadOptions read = CurveReadOptions(a.curve);
        series::TSeries s = series::ReadSeriesFile(a.series, read);
        for (const series::TSeriesCurve& curve : s.curves)
            ReportWarnings(kProgram, curve.curve);
        return s;
    }
    series::TSeries s;
    for (const std::string& argument : a.files) {
        const TCurveFile file = ReadCurveFile(argument, a.curve);
        ReportWarnings(kProgram, file.curve);
        // In a series each curve must carry a heating rate, from FILE@BETA or --beta, because the
        // curves are told apart by it.
        if (!file.betaKPerMin)
            throw core::ETscError("曲線 " + argument +
                                  " の昇温速度がありません（FILE@BETA か --beta で指定してください）");
        series::TSeriesCurve curve;
        curve.file = argument;
        curve.path = file.curve.path;
        curve.curve = file.curve;
        curve.history.BetaKPerMin = *file.betaKPerMin;
        s.curves.push_back(std::move(curve));
    }
    // Checked only for curves built from FILE arguments; the series file's reader returns its
    // series before this point.
    series::CheckSeries(s);
    return s;
}

// Progress on a terminal's standard error, overwritten in place.
void ShowProgress(std::size_t done, std::size_t total, double bestFom)
{
    // The leading carriage return moves back to the line's start, so each call overwrites the
    // previous line. The trailing spaces cover any longer text left behind.
    std::fprintf(stderr, "\r当てはめ中: 開始値 %zu/%zu 組, 最良の FOM %s %%   ", done, total,
                 std::isfinite(bestFom) ? core::SignificantText(bestFom, 4).c_str() : "-");
    // The line is ended only once every start has run, so later output does not land on the
    // progress line.
    if (done == total)
        std::fprintf(stderr, "\n");
    std::fflush(stderr);
}

// Fits one model to every curve of a series and prints the table or the JSON. Options a series
// cannot take are refused first. Any option left empty keeps TGlobalFitOptions's own default, so
// --starts and --spread default to the series values from the help text, not the single-curve
// ones.
int RunSeries(const TArguments& a, std::chrono::steady_clock::time_point begin)
{
    // --tm, --start, --fix, --bounds and --scan belong to a single curve; each is refused with its
    // name in the message.
    for (const auto& [given, option] :
         {std::pair{!a.tm.empty(), "--tm"}, std::pair{!a.start.empty(), "--start"}, std::pair{!a.fix.empty(), "--fix"},
          std::pair{!a.bounds.empty(), "--bounds"}, std::pair{a.scan, "--scan"}})
        if (given)
            throw EUsage(std::string(option) + " is not available for a series");
    series::TGlobalFitOptions options;
    options.models = ParseModels(a.model);
    options.background = ParseBackground(a.background);
    options.weighting = ParseWeights(a.weights);
    if (!a.peaks.empty())
        options.components = std::size_t(ReadCount(a.peaks, "--peaks", 1, kMaxComponents));
    options.share = ParamNames(a.share);
    options.perCurve = ParamNames(a.perCurve);
    options.fitLag = a.lag;
    if (!a.starts.empty())
        options.starts = std::size_t(ReadCount(a.starts, "--starts", 1, 10000));
    // Any 64-bit value is accepted as a seed, 0 included.
    options.seed = ReadCount(a.seed, "--seed", 0, ~0ull);
    options.threads = std::size_t(ReadCount(a.threads, "--threads", 0, 64));
    if (!a.spread.empty()) {
        options.spread = ReadNumber(a.spread);
        // The test is written as !(x >= 0 && x <= 1) so that a NaN spread is refused too. The
        // series range is 0 to 1, narrower than the single-curve range of 0 to 10.
        if (!(options.spread >= 0 && options.spread <= 1))
            throw EUsage("--spread needs a number from 0 to 1 for a series, not " + a.spread);
    }
    const double maxSeconds = ReadPositiveSeconds(a.maxTime, "--max-time");
    options.area = ReadOptionalNumber(a.curve.area);
    if (options.area && !(*options.area > 0))
        throw core::ETscError("電極面積 S は正の数にしてください");
    const series::TSeries s = ReadSeries(a);
    // Every file read, the series file included, is listed so --components cannot name one of
    // them. When the curves came from FILE arguments, a.series is empty text.
    std::vector<std::string> inputs{a.series};
    for (const series::TSeriesCurve& curve : s.curves)
        inputs.push_back(curve.path);
    RefuseOutputOverInput(a.components, inputs);
    // Progress is shown only when standard error is a terminal, so redirected logs stay free of
    // carriage-return lines.
    if (::isatty(STDERR_FILENO))
        options.progress = ShowProgress;
    const double used = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    // --max-time covers the whole command, so time already spent reading is subtracted, with at
    // least 1 ms left for the fit. For example, --max-time 60 with 2.5 s spent reading leaves 57.5
    // s.
    options.maxSeconds = std::max(1e-3, maxSeconds - used);
    const series::TGlobalFitResult result = series::FitSeries(s, options);
    // The CSV is written before standard output, and replaced atomically, so a failed write never
    // leaves half a file.
    if (!a.components.empty())
        fileio::WriteFileAtomically(a.components, SeriesComponentsCsv(result));
    WriteOut(a.json ? JsonText(SeriesJson(result)) : SeriesTable(result));
    return result.converged ? kExitDone : kExitNotConverged;
}

// The single-curve path. It parses and checks every option, reads the curve and checks its heating
// rate and area, finds start peaks, then either fits once or scans the component count, and
// prints. It returns the exit status, which depends on whether the reported fit converged.
int Run(TArguments a)
{
    const auto begin = std::chrono::steady_clock::now();
    // A series is chosen by --series or by more than one FILE; the series path does its own option
    // handling.
    if (!a.series.empty() || a.files.size() > 1)
        return RunSeries(a, begin);
    if (a.files.empty())
        throw EUsage("FILE is required (or --series SERIES.csv)");
    if (!a.share.empty() || !a.perCurve.empty() || a.lag)
        throw EUsage("--share, --per-curve and --lag are for a series (--series or several FILE@BETA)");
    a.file = a.files.front();
    // Empty --starts and --spread are filled with the single-curve defaults here, so they are
    // parsed and range-checked the same way as typed values.
    if (a.starts.empty())
        a.starts = std::to_string(kDefaultStarts);
    if (a.spread.empty())
        a.spread = core::ShortestText(kDefaultSpread);
    const std::vector<TComponentModel> models = ParseModels(a.model);
    const kinetics::TBackgroundKind background = ParseBackground(a.background);
    TFitOptions options;
    options.weighting = ParseWeights(a.weights);
    const std::vector<TFixSetting> fixes = ParseFixes(a.fix);
    const std::vector<TBoundSetting> bounds = ParseBounds(a.bounds);
    options.starts = std::size_t(ReadCount(a.starts, "--starts", 1, 100000));
    // Without --all-starts the starts may end early once the best fit has been found again.
    options.adaptive = !a.allStarts;
    options.seed = ReadCount(a.seed, "--seed", 0, ~0ull);
    options.threads = std::size_t(ReadCount(a.threads, "--threads", 0, 64));
    options.spread = ReadNumber(a.spread);
    if (!(options.spread >= 0 && options.spread <= 10))
        throw EUsage("--spread needs a number from 0 to 10, not " + a.spread);
    options.maxSeconds = ReadPositiveSeconds(a.maxTime, "--max-time");
    const double maxSeconds = options.maxSeconds;

    const TCurveFile file = ReadCurveFile(a.file, a.curve);
    // Before any work: a fit must never replace what it was read from.
    RefuseOutputOverInput(a.components, {file.curve.path, a.start});
    ReportWarnings(kProgram, file.curve);
    // Warns, but goes on, when a time column's heating strays from a straight line by more than 1%
    // of the temperature span. β is then only a mean.
    if (file.curve.heatingRate && file.curve.heatingRate->nonLinearity > kMaxHeatingNonLinearity) {
        const fileio::THeatingRateEstimate& rate = *file.curve.heatingRate;
        std::fprintf(
            stderr, "%s: %s\n", kProgram,
            ("時間の列の昇温が直線的ではありません: 温度は直線から最大 " + core::SignificantText(rate.maxDeviation, 3) +
             " K（温度範囲の " + core::SignificantText(100 * rate.nonLinearity, 3) + " %、" +
             core::SignificantText(100 * kMaxHeatingNonLinearity) + " % までを直線とみなします）ずれています。β = " +
             core::SignificantText(rate.BetaKPerMin(), 4) + " K/min はその平均で、ν と Nt も正確ではありません")
                .c_str());
    }
    // Said before any work, in the user's terms.
    if (file.betaKPerMin && !(*file.betaKPerMin > 0))
        throw core::ETscError("昇温速度 β は正の数にしてください");
    // Runs after the positivity check, so a zero or negative β gets the plain message first.
    if (file.betaKPerMin)
        CheckHeatingRate(*file.betaKPerMin);
    if (file.area && !(*file.area > 0))
        throw core::ETscError("電極面積 S は正の数にしてください");
    options.betaKPerMin = file.betaKPerMin;
    options.area = file.area;
    const TFitData data{file.curve.T, file.curve.I, file.curve.sigma};

    // May throw a usage error for conflicting peak sources before any fitting starts.
    const std::vector<TStartPeak> peaks = StartPeaks(a, data, models, background, options);
    // The curve's lowest temperature, given with the start peaks so estimates can be held inside
    // their bounds.
    const double T0 = LowestTemperature(data);
    // The experiment's fixed kinetics, for every component.
    kinetics::TFrequencyLaw law;
    if (!a.nuPower.empty())
        law.A = ReadNumber(a.nuPower);
    if (!a.vft.empty())
        law.TInfK = ReadNumber(a.vft);
    const std::optional<double> fill = a.fill.empty() ? std::nullopt : std::optional<double>(ReadNumber(a.fill));
    // --fill only has meaning for an otor component, so it is refused unless at least one listed
    // model is otor.
    if (fill &&
        std::none_of(models.begin(), models.end(), [](TComponentModel m) { return m == TComponentModel::Otor; }))
        throw EUsage("--fill needs an otor component (--model otor)");
    // Prepares a model built from start peaks, both for the single fit and for every count tried
    // by a scan. The law and fill go first, then --fix and --bounds, then estimates are pulled
    // inside the bounds. Holding them last lets the user's bounds and fixed values apply to them.
    auto configure = [&](TFitModel& model, const std::vector<TStartPeak>& made) {
        for (TComponentParameters& component : model.components) {
            component.law = law;
            if (fill)
                component.fill = *fill;
        }
        ApplySettings(model, fixes, bounds);
        HoldEstimatesInsideBounds(model, made, data, T0);
    };
    // --max-time holds for the whole command, start values included.
    const double used = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    // Start-value search and option parsing count against --max-time. The fit gets what remains,
    // but never less than 1 ms.
    options.maxSeconds = std::max(1e-3, maxSeconds - used);

    std::optional<TModelScan> scan;
    TFitResult result;
    if (a.scan) {
        // A scan fits the given component count, one fewer and one more. The result reported,
        // printed and written as CSV is the fit at the given count.
        scan = ScanComponentCount(data, peaks, models, background, options, configure);
        result = *scan->entries[scan->given].result;
    } else {
        TFitModel model = MakeFitModel(data, peaks, models, background);
        configure(model, peaks);
        result = FitCurve(data, model, options);
    }
    if (!a.components.empty())
        fileio::WriteFileAtomically(a.components, ComponentsCsv(result));
    if (a.json) {
        // With --scan the JSON document is the whole scan rather than the single fit.
        WriteOut(JsonText(scan ? ModelScanJson(*scan) : FitResultJson(result)));
    } else {
        TReportContext context;
        context.file = a.file;
        // Tells the table whether β and the area were supplied, since results that depend on them
        // are only meaningful when given.
        context.betaGiven = file.betaKPerMin.has_value();
        context.areaGiven = file.area.has_value();
        std::string text = FitTable(result, context);
        if (scan)
            text += ScanTable(*scan);
        WriteOut(text);
    }
    // The status follows the reported fit only; in a scan, the other counts' fits do not change
    // it.
    return result.converged ? kExitDone : kExitNotConverged;
}

}  // namespace
}  // namespace cli

// Declares every option with its help text, binds each to a field of the arguments, and hands
// parsing, errors and the exit status to RunCommand.
int main(int argc, char** argv)
{
    // The help text states the exit statuses 0, 1, 2 and 3 and the series file's columns, as a
    // user reads them.
    cli::TCommandApp app(
        cli::kProgram,
        "Resolves the measured glow curve FILE into its peaks: Im, Tm, E (and b, sigma, nu, Nt) of each "
        "component with standard errors, the figure of merit FOM = 100*sum|y - fit|/sum(fit) %, SSR, "
        "reduced chi2, R2. Start values come from the curve's peaks and shoulders unless given. Exit "
        "status: 0 converged, 3 stopped without converging (the best result printed, marked), 1 file or "
        "model error, 2 wrong usage. With --series SERIES.csv (rows file,beta[,tstop,dwell_T,dwell_t,dose,Tp,tp,"
        "Ep,Td]) or several FILE@BETA, one model is fitted to every curve at once: E, nu, b, sigma shared, "
        "the populations by the doses, shared for a Tstop series, else per curve.");
    cli::TArguments a;
    app.add_option("FILE", a.files,
                   "the measured curve (columns T, I as --columns says; FILE@BETA gives its heating rate); "
                   "several for a heating-rate series");
    app.add_option("--series", a.series, "fit one model to the curves of this series file at once")
        ->type_name("SERIES.csv");
    app.add_option("--share", a.share, "series: parameters shared by every curve, e.g. Nt,E2")->type_name("LIST");
    app.add_option("--per-curve", a.perCurve, "series: parameters fitted per curve, e.g. E3")->type_name("LIST");
    app.add_flag("--lag", a.lag, "series: fit one thermal lag tau (the sample at T - tau*beta)");
    cli::AddCurveFileOptions(app, a.curve);
    app.add_option("--peaks", a.peaks, "keep the N most prominent peaks of the curve as start values")->type_name("N");
    app.add_option("--tm", a.tm, "start at these peak temperatures T1,T2,... [K]")->type_name("LIST");
    app.add_option("--start", a.start, "start values from a file: one row Im, E, Tm[, b] per component")
        ->type_name("FILE");
    app.add_option("--model", a.model,
                   fitting::TextChoices<fitting::TComponentModel>("|") +
                       ", or a comma list, one per component (default " + a.model + ")")
        ->type_name("LIST");
    app.add_option("--fill", a.fill, "the traps filled n0/N of every otor component (default 1)")->type_name("F");
    app.add_option("--nu-power", a.nuPower, "every component's frequency factor nu*(T/300 K)^A (not gaussian)")
        ->type_name("A");
    app.add_option("--vft", a.vft, "every component's Vogel temperature TINF [K] (not gaussian)")->type_name("TINF");
    app.add_option("--fix", a.fix, "fixed parameters, e.g. E2=1.48,b1=2 (a name alone keeps its start value)")
        ->type_name("LIST");
    app.add_option("--bounds", a.bounds, "bounds, e.g. E=0.5:3,Tm2=400: (a side left empty keeps its default)")
        ->type_name("LIST");
    app.add_option("--background", a.background,
                   fitting::TextChoices<kinetics::TBackgroundKind>("|") + " (default " + a.background + ")")
        ->type_name("KIND");
    app.add_option("--weights", a.weights,
                   fitting::TextChoices<fitting::TWeighting>("|") + " (the sigma column of --columns) (default " +
                       a.weights + ")")
        ->type_name("KIND");
    app.add_option("--starts", a.starts,
                   "the most starts (default 60; 8 for a series); they end early once the best fit has been found "
                   "again")
        ->type_name("N");
    app.add_flag("--all-starts", a.allStarts, "run every one of the --starts, without ending early");
    app.add_option("--spread", a.spread, "spread of the starts about the start values (default 0.2; 0.05 for a series)")
        ->type_name("F");
    app.add_option("--seed", a.seed, "seed of the starts' perturbations (default 1)")->type_name("S");
    app.add_option("--max-time", a.maxTime, "seconds the whole fit may take (default 60)")->type_name("SECONDS");
    app.add_option("--threads", a.threads, "worker threads (default 0: one per core)")->type_name("N");
    app.add_flag("--scan", a.scan, "also fit one component fewer and one more; compare reduced chi2, AIC, BIC");
    app.add_flag("--json", a.json, "print one JSON document instead of the table");
    app.add_option("--components", a.components,
                   "write T, measured, fitted, each component, background and residual as CSV")
        ->type_name("OUT.csv");
    return cli::RunCommand(app, argc, argv, [&] { return cli::Run(a); });
}
