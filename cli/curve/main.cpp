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

const char kDescription[] = "Prints the thermally stimulated current of one trap level, one line per 1 K step:\n"
                            "four spaces, the temperature [K], six spaces, the current [A].";

const char kFooter[] = "Methods: 'legacy' is the window's walk (a trapezoid rule over 0.1 K panels), digit for\n"
                       "digit; 'exact' evaluates the same formula in closed form, on the same steps.\n"
                       "--compare prints T, the legacy current, the exact current and legacy/exact - 1;\n"
                       "with --peak instead the largest relative difference where the exact current exceeds\n"
                       "--above times its peak, the difference at the peak and the shift of the peak.\n"
                       "--sweep prints one line per heating rate (beta [K/min], Tm [K], Im [A], Tm and Im\n"
                       "interpolated from the exact curve on the steps To..Tend) and E and nu from the line\n"
                       "ln(Tm^2/beta) against 1/kTm; the rates replace --beta. --order and --sigma need\n"
                       "--method exact or --sweep.\n"
                       "\n"
                       "Numbers are read and written with '.' as the decimal point, whatever the locale.\n"
                       "Exit status: 0 done, 1 the inputs, the arithmetic or writing the output failed\n"
                       "(message on standard error), 2 wrong usage.";

struct TOptions {
    model::TTscInputTexts texts;
    std::string method = "legacy";
    std::string order;
    std::string sigma;
    std::string sweep;
    std::string above;
    bool compare = false;
    bool peakOnly = false;
    bool crlf = false;
};

struct TOptionHandles {
    CLI::Option* method = nullptr;
    CLI::Option* order = nullptr;
    CLI::Option* sigma = nullptr;
    CLI::Option* sweep = nullptr;
    CLI::Option* compare = nullptr;
    CLI::Option* above = nullptr;
    CLI::Option* beta = nullptr;
};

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
    h.compare = app.add_flag("--compare", o.compare, "the legacy and the exact curve side by side");
    h.above = app.add_option("--above", o.above, "with --compare --peak: see below (default 0.001)")->type_name("F");
    h.sweep = app.add_option("--sweep", o.sweep, "heating rates [K/min], e.g. 0.5,1,2,5: see below")->type_name("LIST");
    app.add_flag("--peak", o.peakOnly, "print only the peak line");
    app.add_flag("--crlf", o.crlf, "end lines with CR LF, as the results file does");
    h.beta = beta;
    return h;
}

// What CLI11 cannot say by itself: options that belong to one method.
void CheckCombinations(const TOptions& o, const TOptionHandles& h)
{
    const bool sweep = h.sweep->count() > 0;
    if (h.order->count() && h.sigma->count())
        throw EUsage("--order and --sigma exclude each other (the distribution is of first-order levels)");
    if (o.compare && (h.method->count() || h.order->count() || h.sigma->count() || sweep))
        throw EUsage("--compare compares the legacy walk with the exact first-order curve: "
                     "--method, --order, --sigma and --sweep do not apply");
    if (sweep && h.beta->count())
        throw EUsage("--sweep gives the heating rates: --beta does not apply");
    if (sweep && o.method == "legacy" && h.method->count() > 0)
        throw EUsage("--sweep simulates with the exact curve: --method legacy does not apply");
    if (!sweep && o.method != "exact" && (h.order->count() || h.sigma->count()))
        throw EUsage("--order and --sigma need --method exact");
    if (sweep && o.peakOnly)
        throw EUsage("--sweep prints one line per heating rate: --peak does not apply");
    if (h.above->count() && !(o.compare && o.peakOnly))
        throw EUsage("--above needs --compare --peak");
}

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
    }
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
    out.Columns({m.E, m.E_err.value_or(NAN), m.nu, m.nu_err.value_or(NAN)});
    return kExitDone;
}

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
    const cli::TOptionHandles handles = cli::AddOptions(app, options);
    return cli::RunCommand(app, argc, argv, [&] { return cli::Run(options, handles); });
}
