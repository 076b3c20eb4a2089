// What tscsim-fit needs that every command needs alike: the start-up, the
// command line with its usage text and exit statuses, numbers typed as the
// window reads them, and a measured-curve file with the options that go with
// it (--beta, --area, --columns, --celsius). Kept to one small interface, so
// that it can move into a library the commands share.
#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>

#include "fileio/MeasuredCurve.h"

namespace fitcli {

constexpr int kExitDone = 0;
// An input that is not valid, a file that cannot be read, a model that
// cannot be fitted, a failed write: the message is on standard error.
constexpr int kExitError = 1;
// The command line itself is wrong: the usage text follows the message.
constexpr int kExitUsage = 2;

// -h/--help, "usage:" in the usage text, --name value and --name=value, the
// last of an option given twice.
class TCommandApp : public CLI::App {
public:
    TCommandApp(const std::string& name, const std::string& description);
};

// The start-up every program makes (the file-size signal ignored, the
// floating-point environment, "." as the decimal separator whatever the
// locale), the command line (--help: the usage text, 0; a usage error: the
// message and the usage text on standard error, 2), then body, whose return
// value is the exit status. An error body throws ends the command with its
// message on standard error and status 1; EUsage is a usage error found
// after parsing. A failed write of standard output is status 1 with
// "ストリームへの書き込みエラー".
int RunCommand(CLI::App& app, int argc, char** argv, const std::function<int()>& body);

class EUsage : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Text on standard output; throws EWriteError when the write fails.
void WriteOut(std::string_view text);

// A number typed as the window reads it ("." as the decimal separator).
// Throws EConvertError (not a number) or EOverflow.
double ReadNumber(const std::string& text);
// A comma-separated list of such numbers.
std::vector<double> ReadNumberList(const std::string& text);
// A whole number from `lowest` to `highest`; throws EUsage naming `option`.
unsigned long long ReadCount(const std::string& text, const std::string& option, unsigned long long lowest,
                             unsigned long long highest);

// The options' texts as typed.
struct TCurveFileOptions {
    std::string beta;     // K/min
    std::string area;     // m²
    std::string columns;  // T,I[,t[,σ]] from 1; 0 for an optional one that is not there
    bool celsius = false;
};

void AddCurveFileOptions(CLI::App& app, TCurveFileOptions& options);

struct TCurveFile {
    TMeasuredCurve curve;        // in file order
    std::optional<double> beta;  // K/min: --beta, else the time column's
    std::optional<double> area;  // m²
};

// Throws ETscError (the reader's message, naming the file and line, or a
// value that is not valid) and EUsage for a --columns text that is not a
// list of 2 to 4 column numbers.
TCurveFile ReadCurveFile(const std::string& path, const TCurveFileOptions& options);

// The reader's warnings on standard error, one a line, after "<program>: ".
void ReportWarnings(const std::string& program, const TMeasuredCurve& curve);

}  // namespace fitcli
