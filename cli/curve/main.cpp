// tscsim-curve: the glow curve for scripts and batch runs. Prints one result
// line per step (or only the peak line) for the inputs given as options.
#include <string>

#include "cli/common/Command.h"
#include "fileio/ResultLine.h"
#include "model/GlowCurve.h"
#include "model/Inputs.h"

namespace {

const char kDescription[] =
    "Prints the thermally stimulated current of one trap level, one line per 1 K step:\n"
    "four spaces, the temperature [K], six spaces, the current [A].";

const char kFooter[] =
    "Numbers are read and written with '.' as the decimal point, whatever the locale.\n"
    "Exit status: 0 done, 1 the inputs, the arithmetic or writing the output failed\n"
    "(message on standard error), 2 wrong usage.";

struct TOptions {
    TTscInputTexts texts;
    bool peakOnly = false;
    bool crlf = false;
};

void AddOptions(CLI::App& app, TOptions& o)
{
    // The seven inputs are texts as typed in the window, read by its reader.
    app.add_option("--et", o.texts.Et, "activation energy Et [eV] (default 0.8)");
    app.add_option("--nu", o.texts.Vt, "escape frequency vt [Hz] (default 1e8)");
    app.add_option("--nt", o.texts.Nt, "areal trap density Nt [1/cm^2] (default 1e13)");
    app.add_option("--t0", o.texts.T0, "start temperature To [K] (default 200)");
    app.add_option("--tend", o.texts.Tend, "end temperature Tend [K] (default 400)");
    app.add_option("--beta", o.texts.Beta, "heating rate [K/min] (default 2)");
    app.add_option("--area", o.texts.S, "electrode area S [m^2] (default 1e-6)");
    app.add_flag("--peak", o.peakOnly, "print only the peak line");
    app.add_flag("--crlf", o.crlf, "end lines with CR LF, as the results file does");
}

void WriteLine(double T, double I, const char* eol)
{
    WriteOut(FormatResultLine(T, I));
    WriteOut(eol);
}

int PrintLegacyCurve(const TOptions& o)
{
    const char* const eol = o.crlf ? "\r\n" : "\n";
    TTscParameters p;
    ReadTscInputs(o.texts, p);
    const TTscPoint peak = ComputeTscCurve(p, [&](const TTscPoint& point) {
        if (!o.peakOnly)
            WriteLine(point.T, point.I, eol);
    });
    if (o.peakOnly)
        WriteLine(peak.T, peak.I, eol);
    return kExitDone;
}

}  // namespace

int main(int argc, char** argv)
{
    TCommandApp app("tscsim-curve", kDescription);
    app.footer(kFooter);
    TOptions options;
    AddOptions(app, options);
    return RunCommand(app, argc, argv, [&] { return PrintLegacyCurve(options); });
}
