// tscsim-curve: the glow curve for scripts and batch runs. Prints one result
// line per step (or only the peak line) for the inputs given as options: the
// legacy walk by default, the exact curve of any kinetics, the two side by
// side, or the trap simulated at several heating rates.
#include <cmath>
#include <string>
#include <vector>

#include "analysis/LegacyWalkError.h"
#include "analysis/SimulatedHeatingRate.h"
#include "analysis/WindowInputs.h"
#include "cli/common/Command.h"
#include "kinetics/TrapCurve.h"
#include "model/GlowCurve.h"
#include "model/Inputs.h"
#include "model/NumberText.h"
#include "model/ResultLine.h"

namespace cli {
namespace {

// Usage description; the footer below covers the methods, kinetics and exit statuses.
const char kDescription[] = "Prints the thermally stimulated current of one trap level, one line per 1 K step:\n"
                            "four spaces, the temperature [K], six spaces, the current [A].";

const char kFooter[] = "Methods: 'legacy' is the window's walk (a trapezoid rule over 0.1 K panels), digit for\n"
                       "digit; 'exact' evaluates the same formula in closed form, on the same steps.\n"
                       "--compare prints T, the legacy current, the exact current and legacy/exact - 1;\n"
                       "with --peak instead the largest relative difference where the exact current exceeds\n"
                       "--above times its peak, the difference at the peak and the shift of the peak.\n"
                       "--sweep prints one line per heating rate (beta [K/min], Tm [K], Im [A], Tm and Im\n"
                       "interpolated from the exact curve on the steps To..Tend) and E and nu from the line\n"
                       "ln(Tm^2/beta) against 1/kTm; the rates replace --beta.\n"
                       "\n"
                       "Kinetics (one of them; first order without): --order B general order, --sigma EV a\n"
                       "Gaussian distribution of first-order levels, --otor R one trap and one recombination\n"
                       "centre (R the retrapping over the recombination coefficient; --fill F the traps\n"
                       "filled, n0/N, default 1), --mixed ALPHA mixed order (0 first, towards 1 second).\n"
                       "Frequency laws (one of them, not with --sigma): --nu-power A makes the escape rate\n"
                       "nu*(T/300 K)^A*exp(-Et/kT), --nu then being its value at 300 K; --vft TINF makes it\n"
                       "nu*exp(-Et/k(T-TINF)), TINF [K] below To. All of these need --method exact or --sweep.\n"
                       "\n"
                       "Numbers are read and written with '.' as the decimal point, whatever the locale.\n"
                       "Exit status: 0 done, 1 the inputs, the arithmetic or writing the output failed\n"
                       "(message on standard error), 2 wrong usage.";

// Every option value is kept as typed; an empty text means the option was not given, and each is
// read with ReadNumber only by the method that uses it.
struct TOptions {
    model::TTscInputTexts texts;
    std::string method = "legacy";
    std::string order;
    std::string sigma;
    std::string otor;
    std::string fill;
    std::string mixed;
    std::string nuPower;
    std::string vft;
    std::string sweep;
    std::string above;
    bool compare = false;
    bool peakOnly = false;
    bool crlf = false;
};

// Kept so that count() can tell an option given explicitly from its default: "--method legacy"
// typed by the user is refused with --compare and --sweep, while the default is not.
struct TOptionHandles {
    CLI::Option* method = nullptr;
    CLI::Option* order = nullptr;
    CLI::Option* sigma = nullptr;
    CLI::Option* otor = nullptr;
    CLI::Option* fill = nullptr;
    CLI::Option* mixed = nullptr;
    CLI::Option* nuPower = nullptr;
    CLI::Option* vft = nullptr;
    CLI::Option* sweep = nullptr;
    CLI::Option* compare = nullptr;
    CLI::Option* above = nullptr;
    CLI::Option* beta = nullptr;
};

// The seven input texts are not read here: model::ReadTscInputs reads them in each method.
// --method accepts only "legacy" and "exact", anything else being a usage error with status 2.
TOptionHandles AddOptions(CLI::App& app, TOptions& o)
{
    // The seven inputs are texts as typed in the window, read by its reader.
    app.add_option("--et", o.texts.Et, "activation energy Et [eV] (default 0.8)");
    app.add_option("--nu", o.texts.Vt, "escape frequency vt [Hz] (default 1e8)");
    app.add_option("--nt", o.texts.Nt, "areal trap density Nt [1/cm^2] (default 1e13)");
    app.add_option("--t0", o.texts.T0, "start temperature To [K] (default 200)");
    app.add_option("--tend", o.texts.Tend, "end temperature Tend [K] (default 400)");
    CLI::Option* beta = app.add_option("--beta", o.texts.BetaKPerMin, "heating rate [K/min] (default 2)");
    app.add_option("--area", o.texts.S, "electrode area S [m^2] (default 1e-6)");
    TOptionHandles h;
    h.method = app.add_option("--method", o.method, "legacy (default) or exact")
                   ->check(CLI::IsMember({"legacy", "exact"}).description(""))
                   ->type_name("METHOD");
    h.order = app.add_option("--order", o.order, "general order b (exact; 2 second order)")->type_name("B");
    h.sigma = app.add_option("--sigma", o.sigma, "Gaussian width of Et [eV] (exact)")->type_name("EV");
    h.otor = app.add_option("--otor", o.otor, "OTOR retrapping ratio R (exact)")->type_name("R");
    h.fill = app.add_option("--fill", o.fill, "with --otor: traps filled n0/N (default 1)")->type_name("F");
    h.mixed = app.add_option("--mixed", o.mixed, "mixed order alpha in [0, 1) (exact)")->type_name("ALPHA");
    h.nuPower = app.add_option("--nu-power", o.nuPower, "frequency factor nu*(T/300 K)^A (exact)")->type_name("A");
    h.vft = app.add_option("--vft", o.vft, "Vogel temperature TINF [K] of a VFT law (exact)")->type_name("TINF");
    h.compare = app.add_flag("--compare", o.compare, "the legacy and the exact curve side by side");
    h.above = app.add_option("--above", o.above, "with --compare --peak: see below (default 0.001)")->type_name("F");
    h.sweep = app.add_option("--sweep", o.sweep, "heating rates [K/min], e.g. 0.5,1,2,5: see below")->type_name("LIST");
    app.add_flag("--peak", o.peakOnly, "print only the peak line");
    app.add_flag("--crlf", o.crlf, "end lines with CR LF, as the results file does");
    h.beta = beta;
    return h;
}

// The options given among those named.
std::vector<std::string> Given(std::initializer_list<const CLI::Option*> options)
{
    std::vector<std::string> names;
    for (const CLI::Option* option : options)
        if (option->count() > 0)
            names.push_back(option->get_name());
    return names;
}

// What CLI11 cannot say by itself: options that belong to one method, and
// the kinetics and laws of which a trap has one.
void CheckCombinations(const TOptions& o, const TOptionHandles& h)
{
    const bool sweep = h.sweep->count() > 0;
    const std::vector<std::string> kinds = Given({h.order, h.sigma, h.otor, h.mixed});
    const std::vector<std::string> laws = Given({h.nuPower, h.vft});
    if (h.order->count() && h.sigma->count() && kinds.size() == 2)
        throw EUsage("--order and --sigma exclude each other (the distribution is of first-order levels)");
    if (kinds.size() > 1)
        throw EUsage(kinds[0] + " and " + kinds[1] + " exclude each other (a trap has one kinetics)");
    if (laws.size() > 1)
        throw EUsage("--nu-power and --vft exclude each other (a trap has one frequency law)");
    if (!laws.empty() && h.sigma->count())
        throw EUsage(laws[0] + " and --sigma exclude each other (the distribution's levels have a constant nu)");
    if (h.fill->count() && !h.otor->count())
        throw EUsage("--fill needs --otor");
    const std::vector<std::string> exactOnly = Given({h.order, h.sigma, h.otor, h.fill, h.mixed, h.nuPower, h.vft});
    // Even an explicit "--method legacy" is refused here, since --compare always pairs legacy with
    // exact.
    if (o.compare && (h.method->count() || !exactOnly.empty() || sweep))
        throw EUsage("--compare compares the legacy walk with the exact first-order curve: "
                     "--method, the kinetics, the laws and --sweep do not apply");
    if (sweep && h.beta->count())
        throw EUsage("--sweep gives the heating rates: --beta does not apply");
    // An explicit "--method exact" stays allowed with --sweep.
    if (sweep && o.method == "legacy" && h.method->count() > 0)
        throw EUsage("--sweep simulates with the exact curve: --method legacy does not apply");
    // exactOnly.size() == kinds.size() means that of the exact-only options just one kinetics
    // option, --order or --sigma, was given; any other case is named by the next check.
    if (!sweep && o.method != "exact" && (h.order->count() || h.sigma->count()) && exactOnly.size() == kinds.size())
        throw EUsage("--order and --sigma need --method exact");
    if (!sweep && o.method != "exact" && !exactOnly.empty())
        throw EUsage(exactOnly[0] + " needs --method exact or --sweep");
    if (sweep && o.peakOnly)
        throw EUsage("--sweep prints one line per heating rate: --peak does not apply");
    if (h.above->count() && !(o.compare && o.peakOnly))
        throw EUsage("--above needs --compare --peak");
}

// Writes numbered columns and "#" comment lines, each ended with "\r\n" under --crlf or "\n"
// otherwise; every part goes through WriteOut, so a failed write throws.
class TPrinter {
public:
    explicit TPrinter(bool crlf)
        : eol_(crlf ? "\r\n" : "\n")
    {
    }

    void Columns(std::initializer_list<double> values) const
    {
        WriteOut(model::FormatResultColumns(values));
        WriteOut(eol_);
    }

    void Comment(const std::string& text) const
    {
        WriteOut("# " + text);
        WriteOut(eol_);
    }

private:
    const char* eol_;
};

// ComputeTscCurve calls back once per step and returns the peak; with --peak the steps are not
// printed and only the peak line is.
int PrintLegacyCurve(const TOptions& o, const TPrinter& out)
{
    model::TTscParameters p;
    model::ReadTscInputs(o.texts, p);
    const model::TTscPoint peak = model::ComputeTscCurve(p, [&](const model::TTscPoint& point) {
        if (!o.peakOnly)
            out.Columns({point.T, point.I});
    });
    if (o.peakOnly)
        out.Columns({peak.T, peak.I});
    return kExitDone;
}

// The inputs' trap with the kinetics the options select.
analysis::TWindowTrap ExactTrap(const TOptions& o)
{
    analysis::TWindowTrap w = analysis::ReadWindowTrap(o.texts);
    if (!o.order.empty()) {
        w.Trap.Kinetics = kinetics::TKinetics::GeneralOrder;
        w.Trap.b = ReadNumber(o.order);
    } else if (!o.sigma.empty()) {
        w.Trap.Kinetics = kinetics::TKinetics::Gaussian;
        w.Trap.Sigma = ReadNumber(o.sigma);
    } else if (!o.otor.empty()) {
        w.Trap.Kinetics = kinetics::TKinetics::Otor;
        w.Trap.R = ReadNumber(o.otor);
        if (!o.fill.empty())
            w.Trap.Fill = ReadNumber(o.fill);
    } else if (!o.mixed.empty()) {
        w.Trap.Kinetics = kinetics::TKinetics::MixedOrder;
        w.Trap.Alpha = ReadNumber(o.mixed);
    }
    if (!o.nuPower.empty())
        w.Trap.Law.A = ReadNumber(o.nuPower);
    if (!o.vft.empty())
        w.Trap.Law.TInfK = ReadNumber(o.vft);
    return w;
}

int PrintExactCurve(const TOptions& o, const TPrinter& out)
{
    // The walk's reader first, so every input error is the one the legacy
    // method gives.
    model::TTscParameters p;
    model::ReadTscInputs(o.texts, p);
    const analysis::TWindowTrap w = ExactTrap(o);
    const kinetics::TTrapCurve curve(w.Trap, w.Heating);
    // As the walk: the first step with the largest current, the first step
    // when none is above 0.
    model::TTscPoint peak{p.T0 < p.Tend ? p.T0 : p.Tend, 0};
    // The exact current is evaluated on the walk's own steps, so the two methods print the same
    // temperatures. Only a strictly larger current replaces the peak, which keeps the first of
    // equal maxima.
    model::WalkTscSteps(p, [&](double T) {
        const double I = curve.Current(T);
        if (!o.peakOnly)
            out.Columns({T, I});
        if (I > peak.I)
            peak = {T, I};
    });
    if (o.peakOnly)
        out.Columns({peak.T, peak.I});
    return kExitDone;
}

// The fraction defaults to kDefaultLegacyErrorFraction. Without --peak the steps are printed and
// nothing more; with --peak, three "#" labelled blocks follow, the last one the interpolated peaks
// or, when they are missing, the reason.
int PrintComparison(const TOptions& o, const TPrinter& out)
{
    const double fraction = o.above.empty() ? analysis::kDefaultLegacyErrorFraction : ReadNumber(o.above);
    const analysis::TLegacyWalkError e =
        analysis::CompareLegacyWalk(o.texts, fraction, [&](const analysis::TLegacyStep& step) {
            if (!o.peakOnly)
                out.Columns({step.T, step.legacy, step.exact, step.relative});
        });
    if (!o.peakOnly)
        return kExitDone;
    out.Comment("largest legacy/exact - 1 where the exact current exceeds " + model::NumberToText(e.fraction) +
                " of its peak, and its step [K]");
    out.Columns({e.maxRelative, e.maxRelativeT});
    out.Comment("legacy/exact - 1 at the exact curve's peak step");
    out.Columns({e.peakRelative});
    if (e.TmShift) {
        out.Comment("the peaks interpolated between the steps: legacy Tm [K], Im [A], exact Tm [K], Im [A], "
                    "Tm shift [K], Im legacy/exact - 1");
        out.Columns({*e.legacyTm, *e.legacyIm, *e.exactTm, *e.exactIm, *e.TmShift, *e.ImRelative});
    } else {
        out.Comment("the peaks: " + e.reason);
    }
    return kExitDone;
}

// The step temperatures are collected from the same walk the other methods use, so every heating
// rate is simulated on the To..Tend grid, and the rates of --sweep take the place of --beta.
int PrintSweep(const TOptions& o, const TPrinter& out)
{
    model::TTscParameters p;
    model::ReadTscInputs(o.texts, p);
    const analysis::TWindowTrap w = ExactTrap(o);
    const std::vector<double> betas = ReadNumberList(o.sweep);
    std::vector<double> steps;
    model::WalkTscSteps(p, [&](double T) { steps.push_back(T); });
    const analysis::TSimulatedHeatingRate s = analysis::SimulateHeatingRates(w.Trap, w.Heating, betas, steps);
    out.Comment("beta [K/min], Tm [K], Im [A]");
    for (const analysis::TSimulatedRun& run : s.runs) {
        // A rate without a peak becomes a comment with its reason, so the remaining rates still
        // print.
        if (run.Tm)
            out.Columns({run.betaKPerMin, *run.Tm, *run.Im});
        else
            out.Comment(model::NumberToText(run.betaKPerMin) + ": " + run.reason);
    }
    const analysis::THeatingRate& m = s.method;
    if (!m.Applied()) {
        out.Comment("E [eV], nu [1/s]: " + m.reason);
        return kExitDone;
    }
    out.Comment("heating-rate method: E [eV], its standard error, nu [1/s], its standard error");
    // A missing standard error is passed as NaN, keeping four columns.
    out.Columns({m.E, m.E_err.value_or(NAN), m.nu, m.nu_err.value_or(NAN)});
    return kExitDone;
}

// Combinations are checked before any output. The method is then chosen in the order --compare,
// --sweep, --method exact, and the legacy walk otherwise.
int Run(const TOptions& o, const TOptionHandles& h)
{
    CheckCombinations(o, h);
    const TPrinter out(o.crlf);
    if (o.compare)
        return PrintComparison(o, out);
    if (!o.sweep.empty())
        return PrintSweep(o, out);
    if (o.method == "exact")
        return PrintExactCurve(o, out);
    return PrintLegacyCurve(o, out);
}

}  // namespace
}  // namespace cli

int main(int argc, char** argv)
{
    cli::TCommandApp app("tscsim-curve", cli::kDescription);
    app.footer(cli::kFooter);
    cli::TOptions options;
    // The handles must outlive parsing, since Run reads their counts inside RunCommand.
    const cli::TOptionHandles handles = cli::AddOptions(app, options);
    return cli::RunCommand(app, argc, argv, [&] { return cli::Run(options, handles); });
}
