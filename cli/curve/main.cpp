// tscsim-curve: the glow curve for scripts and batch runs. Prints one result
// line per step (or only the peak line) for the inputs given as options.
#include <cstdio>
#include <cstring>
#include <string>

#include "fileio/FileErrors.h"
#include "fileio/Process.h"
#include "fileio/ResultLine.h"
#include "model/Errors.h"
#include "model/FloatEnvironment.h"
#include "model/GlowCurve.h"
#include "model/Inputs.h"
#include "model/NumberText.h"

namespace {

const char kUsage[] =
    "usage: tscsim-curve [options]\n"
    "Prints the thermally stimulated current of one trap level, one line per 1 K step:\n"
    "four spaces, the temperature [K], six spaces, the current [A].\n"
    "\n"
    "  --et TEXT     activation energy Et [eV]          (default 0.8)\n"
    "  --nu TEXT     escape frequency vt [Hz]           (default 1e8)\n"
    "  --nt TEXT     areal trap density Nt [1/cm^2]     (default 1e13)\n"
    "  --t0 TEXT     start temperature To [K]           (default 200)\n"
    "  --tend TEXT   end temperature Tend [K]           (default 400)\n"
    "  --beta TEXT   heating rate [K/min]               (default 2)\n"
    "  --area TEXT   electrode area S [m^2]             (default 1e-6)\n"
    "  --peak        print only the peak line\n"
    "  --crlf        end lines with CR LF, as the results file does\n"
    "  --help        print this text\n"
    "\n"
    "Numbers are read and written with '.' as the decimal point, whatever the locale.\n"
    "Exit status: 0 done, 1 the inputs, the arithmetic or writing the output failed\n"
    "(message on standard error), 2 wrong usage.\n";

struct Options {
    TTscInputTexts texts;
    bool peakOnly = false;
    bool crlf = false;
};

// Returns 0 when the options are complete, 2 for a usage error, -1 for --help.
int ParseOptions(int argc, char** argv, Options& options)
{
    struct TextOption {
        const char* name;
        std::string* target;
    };
    const TextOption textOptions[] = {
        {"--et", &options.texts.Et},   {"--nu", &options.texts.Vt},     {"--nt", &options.texts.Nt},
        {"--t0", &options.texts.T0},   {"--tend", &options.texts.Tend}, {"--beta", &options.texts.Beta},
        {"--area", &options.texts.S},
    };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h")
            return -1;
        if (arg == "--peak") {
            options.peakOnly = true;
            continue;
        }
        if (arg == "--crlf") {
            options.crlf = true;
            continue;
        }
        bool matched = false;
        for (const TextOption& option : textOptions) {
            const std::string name = option.name;
            if (arg == name) {
                if (i + 1 >= argc) {
                    std::fprintf(stderr, "tscsim-curve: %s needs a value\n", option.name);
                    return 2;
                }
                *option.target = argv[++i];
                matched = true;
            } else if (arg.compare(0, name.size() + 1, name + "=") == 0) {
                *option.target = arg.substr(name.size() + 1);
                matched = true;
            }
            if (matched)
                break;
        }
        if (!matched) {
            std::fprintf(stderr, "tscsim-curve: unknown option '%s'\n", argv[i]);
            return 2;
        }
    }
    return 0;
}

// One result line on standard output. A failed write (a full disk, a
// file-size limit) ends the run: the rest would be lost as well.
void WriteLine(double T, double I, const char* eol)
{
    const std::string line = FormatResultLine(T, I);
    if (std::fwrite(line.data(), 1, line.size(), stdout) != line.size() || std::fputs(eol, stdout) == EOF)
        throw EWriteError();
}

// Everything still buffered, written; false when it or any write before
// failed.
bool FlushOutput() { return std::fflush(stdout) == 0 && !std::ferror(stdout); }

int ReportWriteError()
{
    std::fprintf(stderr, "%s\n", EWriteError().what());
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    PrepareProcess();
    SetFloatEnvironment();
    // For scripts: the same texts in every locale, unlike the window, which
    // follows the user's.
    SetDecimalSeparator('.');
    Options options;
    const int parsed = ParseOptions(argc, argv, options);
    if (parsed == -1) {
        if (std::fputs(kUsage, stdout) == EOF || !FlushOutput())
            return ReportWriteError();
        return 0;
    }
    if (parsed != 0) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const char* const eol = options.crlf ? "\r\n" : "\n";
    // Large output is written in big blocks; what was written before a fault
    // is flushed before the message so the two streams read in order.
    static char buffer[1 << 16];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    try {
        TTscParameters p;
        ReadTscInputs(options.texts, p);
        const TTscPoint peak = ComputeTscCurve(p, [&](const TTscPoint& point) {
            if (!options.peakOnly)
                WriteLine(point.T, point.I, eol);
        });
        if (options.peakOnly)
            WriteLine(peak.T, peak.I, eol);
    } catch (const ETscError& error) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    if (!FlushOutput())
        return ReportWriteError();
    return 0;
}
