// The tscsim module: measured curves, exact and legacy glow curves and fits
// for Python, from the libraries the commands are made of. A function takes
// the names and defaults of its command's options; what a command prints as
// JSON comes from the same function here. Errors are Python exceptions with
// the user's message: ValueError for input that is not valid, OSError for a
// file that cannot be read or written.
#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "Arrays.h"
#include "FitArguments.h"
#include "ModelDocument.h"
#include "Report.h"
#include "SimulationOutput.h"
#include "analysis/Analysis.h"
#include "analysis/HeatingRate.h"
#include "cli/common/Command.h"
#include "cli/common/CurveFile.h"
#include "cli/common/Json.h"
#include "core/Errors.h"
#include "core/NumberReading.h"
#include "core/Numbers.h"
#include "fileio/FileErrors.h"
#include "fitting/Fit.h"
#include "fitting/FitJson.h"
#include "fitting/StartValues.h"
#include "kinetics/TrapCurve.h"
#include "model/GlowCurve.h"
#include "model/Inputs.h"
#include "model/ResultLine.h"
#include "rates/Simulation.h"

namespace py = pybind11;
using namespace pybind11::literals;

namespace tscpy {
namespace {

// ---------------------------------------------------------------------------
// Options as Python gives them

// A number option: a Python number, or a text read as the commands read it.
double NumberOf(const py::handle& value, const std::string& name)
{
    // A text goes through cli::ReadNumber, so it is read, or refused, exactly as a command option
    // would be.
    if (py::isinstance<py::str>(value))
        return cli::ReadNumber(value.cast<std::string>());
    // bool is refused although Python counts it an int, so True never becomes 1.0; any other
    // object with __float__, such as a NumPy scalar, is accepted. The message names the refused
    // type, e.g. "list".
    if (py::isinstance<py::bool_>(value) ||
        !(py::isinstance<py::float_>(value) || py::isinstance<py::int_>(value) || py::hasattr(value, "__float__")))
        throw core::ETscError(name + " は数にしてください（" +
                              std::string(py::str(py::type::of(value).attr("__name__"))) + " は受け付けません）");
    // Reached only for a float, an int or an object with __float__.
    return value.cast<double>();
}

// None stands for an absent option; anything else must pass NumberOf.
std::optional<double> OptionalNumberOf(const py::handle& value, const std::string& name)
{
    if (value.is_none())
        return std::nullopt;
    return NumberOf(value, name);
}

// One of the legacy walk's input texts: a text as typed in the window, or a
// Python number as its shortest text (repr), which reads back to it.
std::string InputTextOf(const py::handle& value, const std::string& name)
{
    // A text is passed untouched, so the legacy reader sees exactly what was typed and gives its
    // own message for it.
    if (py::isinstance<py::str>(value))
        return value.cast<std::string>();
    // Called only for its check: bool and non-numbers are refused with NumberOf's message before
    // any text is made.
    NumberOf(value, name);
    // repr of a float is its shortest text that reads back to the same double, e.g. 2 becomes
    // "2.0" and 0.1 stays "0.1".
    return py::repr(py::float_(value.cast<double>())).cast<std::string>();
}

unsigned long long CountOf(const py::handle& value, const std::string& option, unsigned long long lowest,
                           unsigned long long highest)
{
    // A text gets the commands' own reading and range check.
    if (py::isinstance<py::str>(value))
        return cli::ReadCount(value.cast<std::string>(), option, lowest, highest);
    // bool and float are refused here even when whole, e.g. True or 3.0; the message gives the
    // allowed range and the value's repr.
    if (py::isinstance<py::bool_>(value) || !py::isinstance<py::int_>(value))
        throw cli::EUsage(option + " needs a whole number from " + std::to_string(lowest) + " to " +
                          std::to_string(highest) + ", not " + std::string(py::repr(value)));
    // An int is turned into its decimal text so that the range check and its message are those of
    // a typed option.
    return cli::ReadCount(std::string(py::str(value)), option, lowest, highest);
}

// A text, or a sequence of texts or numbers joined by commas (as the
// commands' comma lists).
std::string ListTextOf(const py::handle& value)
{
    // None gives the empty text.
    if (value.is_none())
        return "";
    if (py::isinstance<py::str>(value))
        return value.cast<std::string>();
    std::string text;
    // Any iterable is accepted; text items are taken as they are (repr would add quotes), others
    // by repr, so [1, 'T'] gives "1,T".
    for (const py::handle item : value) {
        if (!text.empty())
            text += ",";
        text += py::isinstance<py::str>(item) ? item.cast<std::string>() : py::repr(item).cast<std::string>();
    }
    return text;
}

// os.fspath accepts a text or a path-like object such as pathlib.Path and raises TypeError for
// anything else.
std::string PathOf(const py::handle& path)
{
    return py::module_::import("os").attr("fspath")(path).cast<std::string>();
}

// ---------------------------------------------------------------------------
// Curves

struct TCurve {
    // One entry per point in each array; sigma is empty when the curve has no uncertainties, and
    // MakeCurve checks the lengths for curves made from arrays.
    std::vector<double> T, y, sigma;
    // Heating rate in K/min, absent when neither the caller nor the file gives one; Fit and
    // Analyze let an explicit beta override it.
    std::optional<double> betaKPerMin;
    // Electrode area in m², absent unless given; an explicit area in Fit or Analyze overrides it.
    std::optional<double> area;
    // Messages from the file reader that did not stop it; none for a curve from arrays.
    std::vector<std::string> warnings;
    // The file read, empty for a curve built from arrays; Analyze uses it to name each curve in
    // its report.
    std::string path;
};

// Arrays are converted in the order T, y, sigma, so the array named in the error is the earliest
// bad one; empty arrays of equal length pass.
TCurve MakeCurve(const py::handle& T, const py::handle& y, const py::handle& sigma, const py::handle& beta,
                 const py::handle& area)
{
    TCurve c;
    c.T = ToVector(T, "T");
    c.y = ToVector(y, "y");
    // Without sigma the vector stays empty, which the length check below and the sigma property
    // read as no uncertainties.
    if (!sigma.is_none())
        c.sigma = ToVector(sigma, "sigma");
    // sigma is compared only when given: 5 temperatures with 4 currents are refused, and so is a
    // sigma of 4 entries.
    if (c.y.size() != c.T.size() || (!c.sigma.empty() && c.sigma.size() != c.T.size()))
        throw core::ETscError("T, y と sigma の点の数が違います");
    c.betaKPerMin = OptionalNumberOf(beta, "beta");
    c.area = OptionalNumberOf(area, "area");
    return c;
}

TCurve ReadCurve(const py::handle& path, const py::handle& beta, const py::handle& columns, bool celsius,
                 const py::handle& area)
{
    cli::TCurveFileOptions options;
    // A sequence of column numbers becomes the comma text the commands take, e.g. [1, 3] gives
    // "1,3".
    options.columns = ListTextOf(columns);
    options.celsius = celsius;
    const std::string argument = PathOf(path);
    // beta is checked before the file is opened, so a bad beta fails without reading anything.
    const std::optional<double> givenBeta = OptionalNumberOf(beta, "beta");
    cli::TCurveFile file;
    {
        // The file is read without the GIL so other Python threads run meanwhile; only C++ values
        // are used inside, and an exception reacquires the GIL as release is destroyed.
        py::gil_scoped_release release;
        file = cli::ReadCurveFile(argument, options);
    }
    // As --beta: a FILE@BETA argument's own rate comes first.
    if (givenBeta && file.betaSource != cli::TBetaSource::Argument)
        file.betaKPerMin = givenBeta;
    TCurve c;
    c.T = std::move(file.curve.T);
    c.y = std::move(file.curve.I);
    c.sigma = std::move(file.curve.sigma);
    c.betaKPerMin = file.betaKPerMin;
    c.area = OptionalNumberOf(area, "area");
    c.warnings = std::move(file.curve.warnings);
    c.path = file.curve.path;
    return c;
}

struct TKineticsName {
    const char* name;
    kinetics::TKinetics kinetics;
};
// The names accepted for kinetics, in the order the error message lists them; "second" and
// "general" share GeneralOrder, and ExactTrap tells them apart by the name, setting b = 2 for
// "second".
constexpr TKineticsName kKinetics[] = {
    {"first", kinetics::TKinetics::FirstOrder},
    {"second", kinetics::TKinetics::GeneralOrder},
    {"general", kinetics::TKinetics::GeneralOrder},
    {"gaussian", kinetics::TKinetics::Gaussian},
    {"otor", kinetics::TKinetics::Otor},
    {"mixed", kinetics::TKinetics::MixedOrder},
};

// Joins the names with ", ", giving "first, second, general, gaussian, otor, mixed".
std::string KineticsChoices()
{
    std::string text;
    for (const TKineticsName& k : kKinetics)
        text += (text.empty() ? "" : ", ") + std::string(k.name);
    return text;
}

kinetics::TTrap ExactTrap(double E, double nu, double Nt, const std::string& kinetics, const py::handle& b,
                          const py::handle& R, const py::handle& fill, const py::handle& alpha, const py::handle& sigma,
                          const py::handle& nuPower, const py::handle& vft)
{
    kinetics::TTrap trap;
    trap.E = E;
    trap.Nu = nu;
    trap.Nt = Nt;
    // The loop has no break; the names are distinct, so at most one entry matches.
    bool known = false;
    for (const TKineticsName& k : kKinetics)
        if (kinetics == k.name) {
            trap.Kinetics = k.kinetics;
            known = true;
        }
    // An unknown name is refused before any parameter is read.
    if (!known)
        throw cli::EUsage("kinetics takes " + KineticsChoices() + ", not '" + kinetics + "'");
    // For "second" b is fixed at 2 and may not be given; this runs before the table, so by then b
    // is None and the table never reports it.
    if (kinetics == "second") {
        if (!b.is_none())
            throw cli::EUsage("b does not apply to kinetics='second' (b = 2)");
        trap.b = 2;
    }
    // Each parameter belongs to one kinetics; given to another it would be
    // silently ignored.
    const struct {
        // Each row binds an optional argument to the one kinetics it belongs to and to the trap
        // field it sets; value refers to the function's own parameter.
        const char* name;
        const py::handle& value;
        const char* kinetics;
        double* target;
    } parameters[] = {
        {"b", b, "general", &trap.b},
        {"R", R, "otor", &trap.R},
        {"fill", fill, "otor", &trap.Fill},
        {"alpha", alpha, "mixed", &trap.Alpha},
        {"sigma", sigma, "gaussian", &trap.Sigma},
    };
    // Rows are checked in the order b, R, fill, alpha, sigma, so the first misplaced parameter is
    // the one reported; None rows are skipped and leave the trap's field as it was.
    for (const auto& p : parameters) {
        if (p.value.is_none())
            continue;
        if (kinetics != p.kinetics)
            throw cli::EUsage(std::string(p.name) + " needs kinetics='" + p.kinetics + "'");
        *p.target = NumberOf(p.value, p.name);
    }
    // Checked after the table, so a misplaced R with kinetics='general' is reported before a
    // missing b.
    if (kinetics == "general" && b.is_none())
        throw cli::EUsage("kinetics='general' needs b");
    // Either frequency law may go with any kinetics; both together are refused before either is
    // read.
    if (!nuPower.is_none() && !vft.is_none())
        throw cli::EUsage("nu_power and vft exclude each other (a trap has one frequency law)");
    if (!nuPower.is_none())
        trap.Law.A = NumberOf(nuPower, "nu_power");
    if (!vft.is_none())
        trap.Law.TInfK = NumberOf(vft, "vft");
    return trap;
}

py::array_t<double> ExactCurve(const py::handle& T, double E, double nu, double Nt, double beta, double area,
                               const py::handle& T0, const std::string& kinetics, const py::handle& b,
                               const py::handle& R, const py::handle& fill, const py::handle& alpha,
                               const py::handle& sigma, const py::handle& nuPower, const py::handle& vft)
{
    // T is converted first, so an unusable T array is reported before any trap parameter.
    const std::vector<double> temperatures = ToVector(T, "T");
    const kinetics::TTrap trap = ExactTrap(E, nu, Nt, kinetics, b, R, fill, alpha, sigma, nuPower, vft);
    kinetics::THeating heating;
    heating.BetaKPerMin = beta;
    heating.S = area;
    // T0 defaults to the lowest requested temperature, e.g. T = [350, 300, 400] gives 300; an
    // empty T gets 1 K so that only the trap's own checks can fail.
    if (!T0.is_none())
        heating.T0 = NumberOf(T0, "T0");
    else if (!temperatures.empty())
        heating.T0 = *std::min_element(temperatures.begin(), temperatures.end());
    else
        heating.T0 = 1;  // no point: only the trap's own checks speak
    // The result array is made while the GIL is held; inside the released block only its raw
    // buffer is written.
    py::array_t<double> I(static_cast<py::ssize_t>(temperatures.size()));
    double* out = I.mutable_data();
    {
        py::gil_scoped_release release;
        // The curve is built without the GIL, so the trap's checks throw here; the GIL returns as
        // release is destroyed, before pybind11 translates the error.
        const kinetics::TTrapCurve curve(trap, heating);
        // One current per requested temperature, in the order given, written straight into the
        // NumPy buffer.
        curve.Currents(temperatures.data(), temperatures.size(), out);
    }
    return I;
}

// The walk of the first window: its seven input texts, its steps and its
// peak, digit for digit those of tscsim-curve.
struct TLegacyCurve {
    // Parallel lists, one entry per 1 K step in increasing temperature.
    std::vector<double> T, I;
    // The peak as ComputeTscCurve returns it, not searched again in T and I.
    model::TTscPoint peak;
};

// All seven inputs become texts while the GIL is held, since InputTextOf touches Python objects;
// the read and the walk then run released.
TLegacyCurve LegacyCurve(const py::handle& et, const py::handle& nu, const py::handle& nt, const py::handle& t0,
                         const py::handle& tend, const py::handle& beta, const py::handle& area)
{
    model::TTscInputTexts texts;
    texts.Et = InputTextOf(et, "et");
    texts.Vt = InputTextOf(nu, "nu");
    texts.Nt = InputTextOf(nt, "nt");
    texts.T0 = InputTextOf(t0, "t0");
    texts.Tend = InputTextOf(tend, "tend");
    texts.BetaKPerMin = InputTextOf(beta, "beta");
    texts.S = InputTextOf(area, "area");
    TLegacyCurve c;
    // Released to the end of the function; nothing below uses Python.
    py::gil_scoped_release release;
    model::TTscParameters p;
    // The read stops at the first bad field with EConvertError or EOverflow, both core::ETscError
    // and so raised as ValueError with the window's message.
    model::ReadTscInputs(texts, p);
    // Each step is appended as it arrives; if the walk throws part way, the points gathered so far
    // are dropped with c.
    c.peak = model::ComputeTscCurve(p, [&](const model::TTscPoint& point) {
        c.T.push_back(point.T);
        c.I.push_back(point.I);
    });
    return c;
}

std::string LegacyText(const TLegacyCurve& c, bool peakOnly, bool crlf)
{
    const char* eol = crlf ? "\r\n" : "\n";
    // With peak only one line is made, from the returned peak.
    if (peakOnly)
        return model::FormatResultColumns({c.peak.T, c.peak.I}) + eol;
    std::string text;
    // Two values give the layout of FormatResultLine, "    T      I", one line per step with the
    // chosen line end.
    for (std::size_t i = 0; i < c.T.size(); ++i)
        text += model::FormatResultColumns({c.T[i], c.I[i]}) + eol;
    return text;
}

// ---------------------------------------------------------------------------
// Analysis

// tscsim-analyze's report of one or several curves: the same steps and the
// same document.
struct TAnalysis {
    // The report is kept only as JSON text; document() parses it again on each call.
    std::string json;
};

TAnalysis Analyze(const py::handle& curves, const py::handle& area, const py::handle& riseFraction,
                  const py::handle& beta)
{
    std::vector<const TCurve*> list;
    // A single Curve is taken as a list of one; anything else must be an iterable of Curve, and an
    // item of another type fails in the cast.
    if (py::isinstance<TCurve>(curves))
        list.push_back(&curves.cast<const TCurve&>());
    else
        for (const py::handle c : curves)
            list.push_back(&c.cast<const TCurve&>());
    // An empty list is refused before any option is read.
    if (list.empty())
        throw core::ETscError("解析する曲線がありません");
    analysis::TAnalysisSettings settings;
    // rise_fraction must be a number; beta and area stay absent when None.
    settings.riseFraction = NumberOf(riseFraction, "rise_fraction");
    const std::optional<double> givenBeta = OptionalNumberOf(beta, "beta");
    const std::optional<double> givenArea = OptionalNumberOf(area, "area");
    TAnalysis result;
    // Everything after this works on C++ values and runs without the GIL.
    py::gil_scoped_release release;
    cli::TAnalyzeReport report;
    std::vector<analysis::TPreparedCurve> prepared;
    // Each curve is copied into a measured curve and sorted by temperature, so the arrays may come
    // in any order; the Curve itself stays unsorted.
    for (const TCurve* c : list) {
        fileio::TMeasuredCurve measured;
        measured.path = c->path;
        measured.T = c->T;
        measured.I = c->y;
        measured.sigma = c->sigma;
        measured.warnings = c->warnings;
        const fileio::TMeasuredCurve sorted = fileio::SortedByTemperature(measured);
        // The prepared curves are kept for the heating-rate method below; back() is the one just
        // added.
        prepared.push_back(analysis::PrepareCurve(sorted.T, sorted.I));
        analysis::TAnalysisSettings own = settings;
        // An explicit beta or area applies to every curve and overrides each curve's own.
        own.betaKPerMin = givenBeta ? givenBeta : c->betaKPerMin;
        own.area = givenArea ? givenArea : c->area;
        cli::TFileAnalysis f;
        f.file = c->path;
        f.betaKPerMin = own.betaKPerMin;
        f.area = own.area;
        f.warnings = c->warnings;
        f.analysis = analysis::AnalyzeCurve(prepared.back(), own);
        report.files.push_back(std::move(f));
    }
    std::vector<double> betas;
    // The heating-rate method needs a rate for every curve: the first curve without one sets the
    // reason, naming its path (empty for a curve from arrays), and the method is skipped.
    for (const cli::TFileAnalysis& f : report.files) {
        if (!f.betaKPerMin) {
            report.heatingRate.reason =
                "ファイル " + f.file + " の昇温速度がありません（--beta、FILE@BETA または時間の列）";
            break;
        }
        betas.push_back(*f.betaKPerMin);
    }
    if (report.heatingRate.reason.empty())
        report.heatingRate = analysis::HeatingRateMethod(prepared, betas, settings.peaks);
    // The same document tscsim-analyze --json prints.
    result.json = cli::JsonText(cli::ReportJson(report));
    return result;
}

// ---------------------------------------------------------------------------
// Simulations

// tscsim-simulate on a model document: a dict, its JSON text, or its file.
struct TSimulated {
    // Both forms are made once, while the GIL is released; to_json and csv return them as stored.
    std::string json;
    std::string csv;
};

TSimulated Simulate(const py::handle& model, const py::handle& maxTime)
{
    // max_time must be positive and finite; a NaN fails the > 0 test and is refused with the same
    // message.
    const double maxSeconds = NumberOf(maxTime, "max_time");
    if (!(maxSeconds > 0) || !std::isfinite(maxSeconds))
        throw cli::EUsage("max_time needs a positive number of seconds, not " + std::string(py::repr(maxTime)));
    std::string text, path;
    // A dict is serialised by json.dumps and parsed like a document text; a text holding "{"
    // counts as JSON, any other text or path-like object as a file path.
    if (py::isinstance<py::dict>(model))
        text = py::module_::import("json").attr("dumps")(model).cast<std::string>();
    else if (py::isinstance<py::str>(model) && !model.cast<std::string>().empty() &&
             model.cast<std::string>().find('{') != std::string::npos)
        text = model.cast<std::string>();
    else
        path = PathOf(model);
    TSimulated result;
    py::gil_scoped_release release;
    // Parsing or reading the document and the simulation all run without the GIL.
    const rates::TModel parsed = path.empty() ? cli::ParseModelDocument(text, "model") : cli::ReadModelDocument(path);
    rates::TSimulationOptions options;
    options.maxSeconds = maxSeconds;
    const rates::TSimulation simulation = rates::Simulate(parsed, options);
    // A run stopped by max_time is raised as an error, not returned as a partial result; the
    // message gives max_time.
    if (simulation.End == rates::TSimulationEnd::TimeLimit)
        throw core::ETscError("シミュレーションが max_time の " + core::ShortestText(maxSeconds) +
                              " 秒で終わりませんでした");
    result.json = cli::JsonText(cli::SimulationJson(parsed, simulation));
    result.csv = cli::SimulationCsv(simulation);
    return result;
}

// ---------------------------------------------------------------------------
// Fits

using fitting::TComponentModel;
using fitting::TFitData;
using fitting::TStartPeak;

// The start peaks as tscsim-fit finds them from --peaks and --tm.
std::vector<TStartPeak> StartPeaks(const TFitData& data, std::optional<std::size_t> count,
                                   const std::vector<double>& tm, const std::vector<TComponentModel>& models,
                                   kinetics::TBackgroundKind background, const fitting::TFitOptions& options)
{
    // Explicit Tm values win; Fit refuses peaks and tm together before this is reached.
    if (!tm.empty())
        return fitting::StartPeaksAt(data, tm);
    // Without peaks, a model list of several components sets the count, e.g.
    // "first,first,gaussian" asks for 3.
    if (!count && models.size() > 1)
        count = models.size();
    std::vector<TStartPeak> peaks = fitting::FindStartPeaks(data, count);
    // When the search finds fewer peaks than asked for, CompleteStartPeaks adds the rest from the
    // models, the background and the options.
    if (count && peaks.size() < *count)
        peaks = fitting::CompleteStartPeaks(data, peaks, *count, models, background, options);
    return peaks;
}

std::vector<cli::TFixSetting> FixesOf(const py::handle& fix)
{
    // None fixes nothing; a text goes to the commands' parser, e.g. "E2=1.48,b1".
    if (fix.is_none())
        return {};
    if (py::isinstance<py::str>(fix))
        return cli::ParseFixes(fix.cast<std::string>());
    std::vector<cli::TFixSetting> fixes;
    if (py::isinstance<py::dict>(fix)) {
        // Each key is a parameter name; a None value fixes it at its start value, a number at that
        // number, e.g. {'E2': 1.48, 'b1': None}.
        for (const auto& [name, value] : fix.cast<py::dict>()) {
            cli::TFixSetting setting;
            setting.name = fitting::ParseParameterName(py::str(name).cast<std::string>());
            setting.value = OptionalNumberOf(value, "fix " + py::str(name).cast<std::string>());
            fixes.push_back(setting);
        }
        return fixes;
    }
    // A sequence of names: each fixed at its start value.
    for (const py::handle name : fix)
        fixes.push_back({fitting::ParseParameterName(py::str(name).cast<std::string>()), std::nullopt});
    return fixes;
}

std::vector<cli::TBoundSetting> BoundsOf(const py::handle& bounds)
{
    if (bounds.is_none())
        return {};
    if (py::isinstance<py::str>(bounds))
        return cli::ParseBounds(bounds.cast<std::string>());
    // Only a dict or a text is accepted; a list of names gives no range.
    if (!py::isinstance<py::dict>(bounds))
        throw cli::EUsage("bounds takes a dict {name: (lower, upper)} or the text NAME=LOWER:UPPER,...");
    std::vector<cli::TBoundSetting> settings;
    for (const auto& [name, range] : bounds.cast<py::dict>()) {
        const std::string text = py::str(name).cast<std::string>();
        // py::len is reached only when the range is a sequence and not a text, by the
        // short-circuit of the test below; a text is refused although it is a sequence.
        const py::sequence pair = py::reinterpret_borrow<py::sequence>(range);
        if (py::isinstance<py::str>(range) || !py::isinstance<py::sequence>(range) || py::len(pair) != 2)
            throw cli::EUsage("bounds: " + text + " takes (lower, upper), either None for its default");
        cli::TBoundSetting setting;
        setting.name = fitting::ParseParameterName(text);
        // None on either side leaves that side unset, e.g. (400, None) bounds only from below.
        setting.lower = OptionalNumberOf(pair[0], "bounds " + text);
        setting.upper = OptionalNumberOf(pair[1], "bounds " + text);
        settings.push_back(setting);
    }
    return settings;
}

struct TFit {
    // The full result behind the properties and its JSON document, both made once while the GIL is
    // released.
    fitting::TFitResult result;
    std::string json;
};

TFit Fit(const TCurve& curve, const py::handle& model, const py::handle& peaks, const py::handle& tm,
         const py::handle& fix, const py::handle& bounds, const std::string& background, const std::string& weights,
         const py::handle& starts, const py::handle& seed, const py::handle& threads, const py::handle& maxTime,
         const py::handle& beta, const py::handle& area, const py::handle& spread, bool allStarts)
{
    // The steps of tscsim-fit, in its order, so that its messages come first
    // for the same mistakes and its document for the same fit.
    const auto begin = std::chrono::steady_clock::now();
    // Options are parsed in tscsim-fit's order: models, background, weights, fix, bounds, then the
    // counts, spread and max_time; the first bad one raises.
    const std::vector<TComponentModel> models = cli::ParseModels(ListTextOf(model));
    const kinetics::TBackgroundKind backgroundKind = cli::ParseBackground(background);
    fitting::TFitOptions options;
    options.weighting = cli::ParseWeights(weights);
    const std::vector<cli::TFixSetting> fixes = FixesOf(fix);
    const std::vector<cli::TBoundSetting> boundSettings = BoundsOf(bounds);
    options.starts = std::size_t(CountOf(starts, "starts", 1, 100000));
    // seed takes the whole 64-bit unsigned range.
    options.seed = CountOf(seed, "seed", 0, ~0ull);
    options.threads = std::size_t(CountOf(threads, "threads", 0, 64));
    options.adaptive = !allStarts;  // as tscsim-fit's --all-starts
    options.spread = NumberOf(spread, "spread");
    // Written as a negated range test so that NaN is refused too.
    if (!(options.spread >= 0 && options.spread <= 10))
        throw cli::EUsage("spread needs a number from 0 to 10, not " + std::string(py::repr(spread)));
    const double maxSeconds = NumberOf(maxTime, "max_time");
    if (!(maxSeconds > 0) || !std::isfinite(maxSeconds))
        throw cli::EUsage("max_time needs a positive number of seconds, not " + std::string(py::repr(maxTime)));

    // An explicit beta or area replaces the curve's own; either may stay absent.
    const std::optional<double> betaKPerMin = beta.is_none() ? curve.betaKPerMin : NumberOf(beta, "beta");
    const std::optional<double> areaM2 = area.is_none() ? curve.area : NumberOf(area, "area");
    // Only a present value is checked; zero, negatives and NaN are refused.
    if (betaKPerMin && !(*betaKPerMin > 0))
        throw core::ETscError("昇温速度 β は正の数にしてください");
    if (areaM2 && !(*areaM2 > 0))
        throw core::ETscError("電極面積 S は正の数にしてください");
    options.betaKPerMin = betaKPerMin;
    options.area = areaM2;
    const TFitData data{curve.T, curve.y, curve.sigma};

    // Checked before either option is read.
    if (!peaks.is_none() && !tm.is_none())
        throw cli::EUsage("peaks and tm exclude each other");
    std::optional<std::size_t> count;
    // peaks counts from 1 to fitting::kMaxComponents.
    if (!peaks.is_none())
        count = std::size_t(CountOf(peaks, "peaks", 1, fitting::kMaxComponents));
    // tm may be a comma text, read as the commands read it, or any real array.
    const std::vector<double> tmValues = tm.is_none()
        ? std::vector<double>{}
        : (py::isinstance<py::str>(tm) ? cli::ReadNumberList(tm.cast<std::string>()) : ToVector(tm, "tm"));

    TFit fit;
    {
        // To the end of this block the fit runs without the GIL, so other Python threads go on.
        py::gil_scoped_release release;
        const std::vector<TStartPeak> startPeaks = StartPeaks(data, count, tmValues, models, backgroundKind, options);
        // The lowest data temperature, used when estimates are held inside their bounds.
        const double T0 = fitting::LowestTemperature(data);
        fitting::TFitModel fitModel = fitting::MakeFitModel(data, startPeaks, models, backgroundKind);
        // Fixes and bounds go onto the model before the estimates are moved inside the bounds.
        cli::ApplySettings(fitModel, fixes, boundSettings);
        fitting::HoldEstimatesInsideBounds(fitModel, startPeaks, data, T0);
        // max_time holds for the whole call, start values included.
        const double used = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        // The fit gets what remains of max_time, at least 1 ms: max_time 60 with 2.5 s already
        // used leaves 57.5 s; when the preparation used it all, 0.001 s.
        options.maxSeconds = std::max(1e-3, maxSeconds - used);
        fit.result = fitting::FitCurve(data, fitModel, options);
        fit.json = cli::JsonText(fitting::FitResultJson(fit.result));
    }
    return fit;
}

py::object EstimateValue(const std::optional<fitting::TEstimate>& e)
{
    // None when the quantity was not estimated.
    return e ? py::object(py::float_(e->value)) : py::object(py::none());
}

py::object EstimateError(const std::optional<fitting::TEstimate>& e)
{
    // None when there is no estimate or it has no standard error.
    return e && e->error ? py::object(py::float_(*e->error)) : py::object(py::none());
}

py::object OptionalFloat(const std::optional<double>& value)
{
    return value ? py::object(py::float_(*value)) : py::object(py::none());
}

// Each fitted quantity of a component as NAME and NAME_err.
template <typename Class>
void EstimateProperty(Class& c, const char* name, std::optional<fitting::TEstimate> fitting::TComponentResult::*member,
                      const char* doc)
{
    // member points to an optional estimate field and is captured by value, so each pair of
    // getters reads its own field; NAME gives the value or None.
    c.def_property_readonly(
        name, [member](const fitting::TComponentResult& r) { return EstimateValue(r.*member); }, doc);
    // NAME_err gives the standard error or None, with a doc text built from the name.
    c.def_property_readonly((std::string(name) + "_err").c_str(),
                            [member](const fitting::TComponentResult& r) { return EstimateError(r.*member); },
                            (std::string("standard error of ") + name + " (None where there is none)").c_str());
}

// Like EstimateProperty for a field that is always present: NAME is always a float, only NAME_err
// may be None.
template <typename Class>
void PlainEstimateProperty(Class& c, const char* name, fitting::TEstimate fitting::TComponentResult::*member,
                           const char* doc)
{
    c.def_property_readonly(
        name, [member](const fitting::TComponentResult& r) { return (r.*member).value; }, doc);
    c.def_property_readonly((std::string(name) + "_err").c_str(),
                            [member](const fitting::TComponentResult& r) { return OptionalFloat((r.*member).error); },
                            (std::string("standard error of ") + name + " (None where there is none)").c_str());
}

void TranslateErrors()
{
    // The catch clauses are tried in order, so the four file errors become OSError before the
    // general ETscError clause is reached.
    py::register_exception_translator([](std::exception_ptr error) {
        try {
            // A null pointer is ignored; any exception not caught below leaves the lambda and goes
            // on to pybind11's other translators.
            if (error)
                std::rethrow_exception(error);
        } catch (const fileio::EFOpenError& e) {
            PyErr_SetString(PyExc_OSError, e.what());
        } catch (const fileio::EFCreateError& e) {
            PyErr_SetString(PyExc_OSError, e.what());
        } catch (const fileio::EWriteError& e) {
            PyErr_SetString(PyExc_OSError, e.what());
        } catch (const fileio::EFReadFailed& e) {
            PyErr_SetString(PyExc_OSError, e.what());
        } catch (const core::ETscError& e) {
            // ETscError and usage errors both become ValueError with their message as it is.
            PyErr_SetString(PyExc_ValueError, e.what());
        } catch (const cli::EUsage& e) {
            PyErr_SetString(PyExc_ValueError, e.what());
        }
    });
}

}  // namespace
}  // namespace tscpy

// The module's types and functions; the error translator is registered before any of them.
PYBIND11_MODULE(tscsim, m)
{
    using namespace tscpy;
    m.doc() = "Thermally stimulated current: measured curves, exact and legacy glow curves, fits of trap levels.\n"
              "Units: T in K, E in eV, nu in 1/s, Nt in 1/cm^2, beta in K/min, area in m^2, currents in A.";
    TranslateErrors();

    // A Curve is made only by MakeCurve or returned by read_curve; its fields are read-only from
    // Python, and T and y are read-only views kept alive by the object.
    py::class_<TCurve>(m, "Curve", "A glow curve: temperatures T (K), currents y, optional sigma of each current.")
        .def(py::init(&MakeCurve), "T"_a, "y"_a, "sigma"_a = py::none(), "beta"_a = py::none(), "area"_a = py::none(),
             "A curve from arrays (any real dtype and memory order; converted to float64).\n"
             "beta: heating rate [K/min], area: electrode area [m^2] (both needed for nu and Nt of a fit).")
        .def_property_readonly(
            "T", [](py::object self) { return ViewOf(self.cast<const TCurve&>().T, self); }, "temperatures [K]")
        .def_property_readonly(
            "y", [](py::object self) { return ViewOf(self.cast<const TCurve&>().y, self); }, "currents")
        .def_property_readonly(
            "sigma",
            [](py::object self) -> py::object {
                // sigma is a view like T and y, or None when the curve has none.
                const TCurve& c = self.cast<const TCurve&>();
                return c.sigma.empty() ? py::object(py::none()) : py::object(ViewOf(c.sigma, self));
            },
            "standard deviation of each current (None without)")
        .def_property_readonly(
            "beta", [](const TCurve& c) { return OptionalFloat(c.betaKPerMin); }, "heating rate [K/min] or None")
        .def_property_readonly(
            "area", [](const TCurve& c) { return OptionalFloat(c.area); }, "electrode area [m^2] or None")
        .def_readonly("warnings", &TCurve::warnings, "what the reader found that did not stop it")
        .def_readonly("path", &TCurve::path, "the file read ('' for a curve from arrays)")
        .def("__len__", [](const TCurve& c) { return c.T.size(); })
        .def("__repr__", [](const TCurve& c) {
            // E.g. "<tscsim.Curve 201 points data.txt>", the path left out for a curve from
            // arrays.
            return "<tscsim.Curve " + std::to_string(c.T.size()) + " points" + (c.path.empty() ? "" : " " + c.path) +
                ">";
        });

    // The GIL is released only while the file is read.
    m.def("read_curve", &ReadCurve, "path"_a, "beta"_a = py::none(), "columns"_a = py::none(), "celsius"_a = false,
          "area"_a = py::none(),
          "Reads a measured curve file as tscsim-fit and tscsim-analyze read it.\n"
          "path: the file ('file@BETA' gives its heating rate); beta: heating rate [K/min] when the path gives\n"
          "none (else a time column's); columns: 'T,I[,t[,sigma]]' or a sequence of column numbers from 1\n"
          "(0 for none); celsius: temperatures in degrees Celsius. Raises OSError for a file that cannot be\n"
          "read, ValueError for one that holds no curve.");

    // area defaults to 1 m² and T0 to the lowest of T.
    m.def("exact_curve", &ExactCurve, "T"_a, "E"_a, "nu"_a, "Nt"_a, "beta"_a, "area"_a = 1.0, "T0"_a = py::none(),
          "kinetics"_a = "first", "b"_a = py::none(), "R"_a = py::none(), "fill"_a = py::none(), "alpha"_a = py::none(),
          "sigma"_a = py::none(), "nu_power"_a = py::none(), "vft"_a = py::none(),
          "The exact glow curve of one trap at temperatures T [K]: the current [A] at each.\n"
          "E [eV], nu [1/s] (at 300 K under nu_power), Nt [1/cm^2], beta [K/min], area [m^2], T0 [K] where\n"
          "heating starts (default the lowest T). kinetics: first, second, general (b), gaussian (sigma [eV]),\n"
          "otor (R, fill), mixed (alpha). nu_power=A: nu*(T/300 K)^A; vft=TINF: nu*exp(-E/k(T-TINF)).\n"
          "Raises ValueError for parameters that are not valid.");

    py::class_<TLegacyCurve>(m, "LegacyCurve", "The first window's walk: one point per 1 K step and its peak.")
        .def_property_readonly(
            "T", [](py::object self) { return ViewOf(self.cast<const TLegacyCurve&>().T, self); }, "steps [K]")
        .def_property_readonly(
            "I", [](py::object self) { return ViewOf(self.cast<const TLegacyCurve&>().I, self); }, "currents [A]")
        .def_property_readonly(
            "peak", [](const TLegacyCurve& c) { return py::make_tuple(c.peak.T, c.peak.I); }, "(Tm [K], Im [A])")
        .def("text", &LegacyText, "peak"_a = false, "crlf"_a = false,
             "The lines tscsim-curve prints for these inputs (with --peak, --crlf).");

    // The defaults are the window's own texts, those of TTscInputTexts.
    m.def("legacy_curve", &LegacyCurve, "et"_a = "0.8", "nu"_a = "1e8", "nt"_a = "1e13", "t0"_a = "200",
          "tend"_a = "400", "beta"_a = "2", "area"_a = "1e-6",
          "The legacy walk of the first window for its seven inputs (as tscsim-curve's options --et, --nu,\n"
          "--nt, --t0, --tend, --beta, --area): texts as typed there, or numbers. Raises ValueError with the\n"
          "window's message for an input that is not a number or a walk it refuses.");

    // document() parses the stored JSON anew on each call, so each call returns new Python
    // objects.
    py::class_<TAnalysis>(m, "Analysis", "The result of analyze().")
        .def(
            "to_json", [](const TAnalysis& a) { return a.json; },
            "The document tscsim-analyze --json prints for these curves.")
        .def(
            "document", [](const TAnalysis& a) { return py::module_::import("json").attr("loads")(a.json); },
            "The document as Python objects: peaks, initial_rise, bucci, heating_rate, charge, warnings\n"
            "(one curve), or files and heating_rate (several).");

    // rise_fraction defaults to 0.1 and is shared by every curve.
    m.def("analyze", &Analyze, "curves"_a, "area"_a = py::none(), "rise_fraction"_a = 0.1, "beta"_a = py::none(),
          "The analysis methods of tscsim-analyze on one curve or a list of curves: the peaks with their\n"
          "shapes and Chen's energies, the initial rise (on the lowest rise_fraction of the first maximum),\n"
          "Bucci's method, the released charge and Nt; for several curves at different heating rates the\n"
          "heating-rate method. beta [K/min] and area [m^2] replace the curves' own.");

    py::class_<TSimulated>(m, "Simulation", "The result of simulate().")
        .def(
            "to_json", [](const TSimulated& s) { return s.json; }, "The document tscsim-simulate --json prints.")
        .def(
            "csv", [](const TSimulated& s) { return s.csv; }, "The CSV tscsim-simulate prints.")
        .def(
            "rows",
            [](const TSimulated& s) {
                // The rows come from the stored JSON, parsed on each call.
                const py::dict document = py::module_::import("json").attr("loads")(s.json);
                py::dict rows;
                const py::module_ numpy = py::module_::import("numpy");
                // Each column becomes a NumPy array: "stage" as int64, every other column as
                // float64.
                for (const auto& [key, values] : document["rows"].cast<py::dict>())
                    rows[key] = numpy.attr("asarray")(
                        values, "dtype"_a = key.cast<std::string>() == "stage" ? "int64" : "float64");
                return rows;
            },
            "Each column of the recorded rows (t, T, nc, nv, TL, I_released, I_conduction, n1.., m1..)\n"
            "as a numpy array.");

    // max_time defaults to 60 s.
    m.def("simulate", &Simulate, "model"_a, "max_time"_a = 60,
          "Takes the trap/centre system of a model document (a dict, its JSON text, or the path of its\n"
          "file, as tscsim-simulate reads it) through its stages by the rate equations. Raises ValueError\n"
          "with the reader's message for a document that is not valid, or when max_time runs out.");

    // Components come only from FitResult.components; the class is kept in a variable so the
    // estimate helpers below can add properties to it.
    py::class_<fitting::TComponentResult> component(m, "Component", "One fitted glow peak.");
    component
        .def_property_readonly(
            "model", [](const fitting::TComponentResult& r) { return std::string(fitting::ToText(r.model)); },
            "its kinetics")
        .def_property_readonly(
            "curve", [](const fitting::TComponentResult& r) { return ArrayOf(r.curve); },
            "its current at the data's temperatures")
        .def_readonly("at_bound", &fitting::TComponentResult::atBound, "names of its parameters on a bound");
    // Im, Tm and E always have a value; b, sigma, nu and Nt may be None, each with its _err.
    PlainEstimateProperty(component, "Im", &fitting::TComponentResult::Im, "peak current (the curve's unit)");
    PlainEstimateProperty(component, "Tm", &fitting::TComponentResult::Tm, "peak temperature [K]");
    PlainEstimateProperty(component, "E", &fitting::TComponentResult::E, "activation energy [eV]");
    EstimateProperty(component, "b", &fitting::TComponentResult::b, "kinetic order (general order; second: 2)");
    EstimateProperty(component, "sigma", &fitting::TComponentResult::sigma, "Gaussian width [eV]");
    EstimateProperty(component, "nu", &fitting::TComponentResult::nu, "frequency factor [1/s] (needs beta)");
    EstimateProperty(component, "Nt", &fitting::TComponentResult::Nt, "trap density [1/cm^2] (needs beta, area)");

    // Only fit() makes a FitResult; its arrays are read-only views kept alive by the object.
    py::class_<TFit>(m, "FitResult", "The result of fit(): the best of its starts.")
        .def_property_readonly(
            "fom", [](const TFit& f) { return f.result.fom; }, "figure of merit FOM [%]")
        .def_property_readonly(
            "chi2_reduced", [](const TFit& f) { return OptionalFloat(f.result.chi2Reduced); }, "chi2/(n - p)")
        .def_property_readonly(
            "r2", [](const TFit& f) { return f.result.r2; }, "coefficient of determination")
        .def_property_readonly(
            "converged", [](const TFit& f) { return f.result.converged; }, "whether the refinement converged")
        .def_property_readonly(
            "termination", [](const TFit& f) { return std::string(fitting::ToText(f.result.end)); },
            "converged, not_converged, time_limit, cancelled or not_fitted")
        .def_property_readonly(
            "components", [](const TFit& f) { return f.result.components; }, "the peaks, in the model's order")
        .def_property_readonly(
            "T", [](py::object self) { return ViewOf(self.cast<const TFit&>().result.T, self); }, "the data's T")
        .def_property_readonly(
            "y", [](py::object self) { return ViewOf(self.cast<const TFit&>().result.y, self); }, "the data's y")
        .def_property_readonly(
            "fitted", [](py::object self) { return ViewOf(self.cast<const TFit&>().result.fitted, self); },
            "the fitted curve at T")
        .def_property_readonly(
            "residuals", [](py::object self) { return ViewOf(self.cast<const TFit&>().result.residuals, self); },
            "y - fitted")
        .def_property_readonly(
            "notes", [](const TFit& f) { return f.result.notes; }, "what the user should know about the result")
        .def_property_readonly(
            "seconds", [](const TFit& f) { return f.result.seconds; }, "wall time of the fit")
        .def(
            "to_json", [](const TFit& f) { return f.json; }, "The document tscsim-fit --json prints for this fit.");

    // The defaults for starts, max_time and spread come from fitting's constants.
    m.def("fit", &Fit, "curve"_a, "model"_a = "first", "peaks"_a = py::none(), "tm"_a = py::none(),
          "fix"_a = py::none(), "bounds"_a = py::none(), "background"_a = "none", "weights"_a = "none",
          "starts"_a = fitting::kDefaultStarts, "seed"_a = 1, "threads"_a = 0,
          "max_time"_a = fitting::kDefaultMaxSeconds, "beta"_a = py::none(), "area"_a = py::none(),
          "spread"_a = fitting::kDefaultSpread, "all_starts"_a = false,
          "Resolves a curve into glow peaks, as tscsim-fit does with the same options.\n"
          "model: first|second|general|gaussian or one per component (list or comma text); peaks: keep the N\n"
          "most prominent; tm: start at these Tm [K]; fix: {'E2': 1.48, 'b1': None} or 'E2=1.48,b1';\n"
          "bounds: {'E': (0.5, 3), 'Tm2': (400, None)} or 'E=0.5:3,Tm2=400:'; background: none|constant|\n"
          "linear|exponential; weights: none|poisson|column; beta [K/min] and area [m^2] replace the curve's.\n"
          "The interpreter is free while it runs (other threads go on). A fit stopped by max_time returns\n"
          "its best result with converged False and termination 'time_limit'.");
}
