/*
 * Holds the start-up, error handling and number reading shared by every command. RunCommand
 * prepares the process, fixes "." as the decimal separator, gives standard output a large buffer,
 * parses the command line and runs the body. It then turns each exception into a message on
 * standard error and an exit status, flushing standard output first so the two streams read in
 * order. The number readers trim blanks and pass the text to core::ParseNumber; the list reader
 * splits on commas. RefuseOutputOverInput compares files by device and inode.
 */
#include "cli/common/Command.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <sys/stat.h>

#include "core/Errors.h"
#include "core/NumberReading.h"
#include "fileio/FileErrors.h"
#include "fileio/Process.h"
#include "model/FloatEnvironment.h"
#include "model/NumberText.h"

namespace cli {

namespace {

// Everything still buffered, written; false when it or any write before
// failed.
bool FlushOutput()
{
    // ferror also catches a write that failed earlier even when this flush succeeds, so a single
    // check covers the whole run.
    return std::fflush(stdout) == 0 && !std::ferror(stdout);
}

int ReportError(const char* message)
{
    // What was written before the fault comes first, so the two streams read
    // in order.
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", message);
    return kExitError;
}

// Writes "<name>: <message>" followed by the full usage text, all on standard error.
int ReportUsage(const CLI::App& app, const char* message)
{
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n%s", app.get_name().c_str(), message, app.help().c_str());
    return kExitUsage;
}

}  // namespace

// CLI::App takes the description first and the name second. TakeLast applies to every option added
// after construction, so "--beta 1 --beta 2" keeps 2.
TCommandApp::TCommandApp(const std::string& name, const std::string& description)
    : CLI::App(description, name)
{
    get_formatter()->label("Usage", "usage");
    get_formatter()->column_width(22);
    option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

int RunCommand(CLI::App& app, int argc, char** argv, const std::function<int()>& body)
{
    fileio::PrepareProcess();
    model::SetFloatEnvironment();
    // For scripts: the same texts in every locale, unlike the window, which
    // follows the user's.
    model::SetDecimalSeparator('.');
    // Large output is written in big blocks.
    static char buffer[1 << 16];
    // setvbuf must come before any output on stdout, so it runs ahead of parsing and help. The
    // buffer is static because it must outlive every write.
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    int status = kExitDone;
    try {
        // Parse errors are caught in the inner block, so help goes to standard output with status
        // 0 and other parse errors give status 2, before the body can run.
        try {
            app.parse(argc, argv);
        } catch (const CLI::CallForHelp&) {
            WriteOut(app.help());
            return FlushOutput() ? kExitDone : ReportError(fileio::EWriteError().what());
        } catch (const CLI::CallForAllHelp&) {
            WriteOut(app.help("", CLI::AppFormatMode::All));
            return FlushOutput() ? kExitDone : ReportError(fileio::EWriteError().what());
        } catch (const CLI::ParseError& error) {
            return ReportUsage(app, error.what());
        }
        status = body();
    } catch (const EUsage& error) {
        return ReportUsage(app, error.what());
    } catch (const std::bad_alloc&) {
        return ReportError("メモリが不足しています");
    } catch (const std::exception& error) {
        return ReportError(error.what());
    }
    // A write failure at the final flush overrides the body's status with 1.
    if (!FlushOutput())
        return ReportError(fileio::EWriteError().what());
    return status;
}

void WriteOut(std::string_view text)
{
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size())
        throw fileio::EWriteError();
}

double ReadNumber(const std::string& text)
{
    std::string_view number = text;
    while (!number.empty() && (number.front() == ' ' || number.front() == '\t'))
        number.remove_prefix(1);
    while (!number.empty() && (number.back() == ' ' || number.back() == '\t'))
        number.remove_suffix(1);
    double value = 0;
    const core::TNumberProblem problem = core::ParseNumber(number, value);
    // The message quotes the text as typed.
    if (problem != core::TNumberProblem::None)
        throw core::ENumberText(text, problem);
    return value;
}

std::optional<double> ReadOptionalNumber(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    return ReadNumber(text);
}

// Each piece between commas goes to ReadNumber, blank or not, so an empty piece is not skipped.
// For example, "1,2,5" reads "1" (comma at 1, start 2), then "2", then "5" up to the end of the
// text.
std::vector<double> ReadNumberList(const std::string& text)
{
    std::vector<double> numbers;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = std::min(text.find(',', start), text.size());
        numbers.push_back(ReadNumber(text.substr(start, end - start)));
        if (end == text.size())
            return numbers;
        start = end + 1;
    }
}

double ReadPositiveSeconds(const std::string& text, const std::string& option)
{
    const double seconds = ReadNumber(text);
    // Rejects zero and negatives; ReadNumber has already refused anything that is not finite.
    if (!(seconds > 0))
        throw EUsage(option + " needs a positive number of seconds, not " + text);
    return seconds;
}

// Both sides are compared with stat, so a file that cannot be stat'ed never conflicts.
void RefuseOutputOverInput(const std::string& output, const std::vector<std::string>& inputs)
{
    struct stat written;
    if (output.empty() || ::stat(output.c_str(), &written) != 0)
        return;
    for (const std::string& input : inputs) {
        struct stat read;
        if (input.empty() || ::stat(input.c_str(), &read) != 0)
            continue;
        if (read.st_dev == written.st_dev && read.st_ino == written.st_ino)
            throw core::ETscError("出力ファイル " + output + " は入力ファイル " + input +
                                  " と同じファイルです: 入力を上書きしないよう、別の名前にしてください");
    }
}

}  // namespace cli
