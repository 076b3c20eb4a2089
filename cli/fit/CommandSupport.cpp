/*
 * Runs each fit command the same way. RunCommand sets up the process, the number format and a
 * buffered standard output, parses the command line with CLI11, then calls the command's body,
 * turning each kind of exception into a message on standard error and an exit status. The read
 * helpers turn option texts into numbers and counts, throwing EUsage for usage errors.
 * ReadCurveFile turns the options that AddCurveFileOptions registers into the reader's settings
 * before reading the file. WriteOut and the final flush make a failed write of standard output an
 * error.
 */
#include "CommandSupport.h"

#include <cstdio>
#include <exception>
#include <new>

#include "fileio/FileErrors.h"
#include "fileio/Process.h"
#include "model/Errors.h"
#include "model/FloatEnvironment.h"
#include "model/NumberText.h"

namespace fitcli {

namespace {

// Checks the stream's error flag as well as the flush, so a buffered write that failed earlier is
// still caught.
bool FlushOutput() { return std::fflush(stdout) == 0 && !std::ferror(stdout); }

int ReportError(const char* message)
{
    // What was written before the fault first, so that the streams read in
    // order.
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", message);
    return kExitError;
}

int ReportUsage(const CLI::App& app, const char* message)
{
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n%s", app.get_name().c_str(), message, app.help().c_str());
    return kExitUsage;
}

}  // namespace

TCommandApp::TCommandApp(const std::string& name, const std::string& description) : CLI::App(description, name)
{
    get_formatter()->label("Usage", "usage");
    get_formatter()->column_width(24);
    // With TakeLast, an option given twice keeps its last value.
    option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

int RunCommand(CLI::App& app, int argc, char** argv, const std::function<int()>& body)
{
    PrepareProcess();
    SetFloatEnvironment();
    SetDecimalSeparator('.');
    // Static so the buffer outlives this call. It is set before anything is written, as setvbuf
    // requires. With full buffering, output mostly reaches the stream at the flushes or when the
    // 64 KiB fill.
    static char buffer[1 << 16];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    int status = kExitDone;
    try {
        try {
            app.parse(argc, argv);
        } catch (const CLI::CallForHelp&) {
            // --help is not an error: the help text goes to standard output, and the status is 0
            // unless writing it fails.
            WriteOut(app.help());
            return FlushOutput() ? kExitDone : ReportError(EWriteError().what());
        } catch (const CLI::ParseError& error) {
            return ReportUsage(app, error.what());
        }
        status = body();
    } catch (const EUsage& error) {
        // EUsage has to be caught before std::exception, which it derives from through
        // runtime_error. Otherwise a usage error found after parsing would lose its usage text and
        // get status 1.
        return ReportUsage(app, error.what());
    } catch (const std::bad_alloc&) {
        return ReportError("メモリが不足しています");
    } catch (const std::exception& error) {
        return ReportError(error.what());
    }
    // Buffered output is written here at the latest, so a failed write of it turns the body's
    // status into an error.
    if (!FlushOutput())
        return ReportError(EWriteError().what());
    return status;
}

void WriteOut(std::string_view text)
{
    // A short count from fwrite signals the failure. Because stdout is fully buffered, many
    // failures show only at the flush in RunCommand.
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size())
        throw EWriteError();
}

double ReadNumber(const std::string& text) { return StoreDouble(TextToNumber(text)); }

std::vector<double> ReadNumberList(const std::string& text)
{
    std::vector<double> numbers;
    std::size_t start = 0;
    for (;;) {
        // A missing comma makes find return npos, which min turns into the text's end. "0.5,2"
        // gives {0.5, 2}. An empty item, as in "1,,2" or "1,", goes to ReadNumber as an empty
        // string.
        const std::size_t end = std::min(text.find(',', start), text.size());
        numbers.push_back(ReadNumber(text.substr(start, end - start)));
        if (end == text.size())
            return numbers;
        start = end + 1;
    }
}

unsigned long long ReadCount(const std::string& text, const std::string& option, unsigned long long lowest,
                             unsigned long long highest)
{
    const std::string range = std::to_string(lowest) + " to " + std::to_string(highest);
    // Only plain digits pass, so a sign, spaces or "1e3" are usage errors before stoull sees them.
    if (text.empty() || text.size() > 20 || text.find_first_not_of("0123456789") != std::string::npos)
        throw EUsage(option + " needs a whole number from " + range + ", not '" + text + "'");
    const unsigned long long value = std::stoull(text);
    if (value < lowest || value > highest)
        throw EUsage(option + " needs a whole number from " + range + ", not " + text);
    return value;
}

void AddCurveFileOptions(CLI::App& app, TCurveFileOptions& options)
{
    app.add_option("--beta", options.beta, "heating rate [K/min]: for nu (and Nt); else the time column's");
    app.add_option("--area", options.area, "electrode area S [m^2]: for Nt");
    app.add_option("--columns", options.columns,
                   "columns T,I[,t[,sigma]] from 1 (default 1,2); 0 for an optional one not there");
    app.add_flag("--celsius", options.celsius, "temperatures in the file are in degrees Celsius");
}

TCurveFile ReadCurveFile(const std::string& path, const TCurveFileOptions& options)
{
    TCurveReadOptions read;
    if (!options.columns.empty()) {
        std::vector<int> columns;
        std::size_t start = 0;
        for (;;) {
            const std::size_t end = std::min(options.columns.find(',', start), options.columns.size());
            const std::string field = options.columns.substr(start, end - start);
            // Each field is a count from 0 to 1000, and an empty field as in "1,,2" is a usage
            // error. "3,4" gives temperature column 3 and current column 4, with time and sigma
            // left at 0, meaning not there.
            columns.push_back(int(ReadCount(field, "--columns", 0, 1000)));
            if (end == options.columns.size())
                break;
            start = end + 1;
        }
        // A single number such as "3", or five numbers, is a usage error.
        if (columns.size() < 2 || columns.size() > 4)
            throw EUsage("--columns needs 2 to 4 column numbers T,I[,t[,sigma]], not '" + options.columns + "'");
        read.temperatureColumn = columns[0];
        read.currentColumn = columns[1];
        read.timeColumn = columns.size() > 2 ? columns[2] : 0;
        read.sigmaColumn = columns.size() > 3 ? columns[3] : 0;
    }
    if (options.celsius)
        read.temperatureUnit = TTemperatureUnit::Celsius;
    TCurveFile file;
    file.curve = ReadMeasuredCurve(path, read);
    if (!options.beta.empty()) {
        file.beta = ReadNumber(options.beta);
        // The negated test rejects zero, negatives and NaN alike.
        if (!(*file.beta > 0))
            throw ETscError("昇温速度 β は正の数にしてください");
    } else if (file.curve.heatingRate && file.curve.heatingRate->kelvinPerSecond > 0) {
        // Without --beta, a positive heating rate found by the reader is converted to K/min.
        // Otherwise beta stays empty.
        file.beta = file.curve.heatingRate->KelvinPerMinute();
    }
    if (!options.area.empty()) {
        file.area = ReadNumber(options.area);
        if (!(*file.area > 0))
            throw ETscError("電極面積 S は正の数にしてください");
    }
    return file;
}

void ReportWarnings(const std::string& program, const TMeasuredCurve& curve)
{
    for (const std::string& warning : curve.warnings)
        std::fprintf(stderr, "%s: %s\n", program.c_str(), warning.c_str());
}

}  // namespace fitcli
