// What every command of this system shares: the start-up, the options with
// their usage text, numbers typed as the window reads them, the exit
// statuses, and output that reports a failed write.
//
//   int main(int argc, char** argv)
//   {
//       TCommandApp app("tscsim-x", "What it does.");
//       std::string text;
//       app.add_option("--value", text, "...");
//       return RunCommand(app, argc, argv, [&] { WriteOut(...); return kExitDone; });
//   }
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>

namespace cli {

// Exit statuses.
constexpr int kExitDone = 0;
// An input that is not valid (a value that is not a number or out of its
// range), a file that cannot be read, an analysis or arithmetic error, or a
// failed write: the message is on standard error.
constexpr int kExitError = 1;
// The command line itself is wrong (an unknown option, a missing value, a
// missing or extra argument, options that exclude each other): the usage text
// follows the message on standard error.
constexpr int kExitUsage = 2;

// Options as every command has them: -h/--help, "usage:" in the usage text,
// --name value and --name=value, and an option given twice takes its last
// value.
class TCommandApp : public CLI::App {
public:
    TCommandApp(const std::string& name, const std::string& description);
};

// The whole life of a command: the start-up every program makes (the
// file-size signal ignored, the floating-point environment, "." as the
// decimal separator whatever the locale), then the command line:
//   --help        the usage text on standard output, exit 0;
//   a usage error "<name>: <what>" and the usage text on standard error, 2;
// then body, whose return value is the exit status. An error thrown by body
// (core::ETscError, or any other std::exception) ends the command with its message
// on standard error and status 1, after what was written before it. When
// standard output cannot be written (a full disk, a file-size limit), the
// message is "ストリームへの書き込みエラー" and the status 1.
// Standard output is buffered in large blocks until body returns.
int RunCommand(CLI::App& app, int argc, char** argv, const std::function<int()>& body);

// A usage error found after parsing (options that exclude each other): body
// throws it and RunCommand reports it as one, status 2.
class EUsage : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Text on standard output; throws EWriteError when the write fails.
void WriteOut(std::string_view text);

// A number option's text, read as the files' numbers are (core/NumberReading.h:
// "." as the point, correctly rounded, a value below the double range its
// nearest double); blanks around it are ignored, as around a field of a file.
// Throws core::ENumberText for a text that is not a finite number or one
// beyond the double range.
double ReadNumber(const std::string& text);
std::optional<double> ReadOptionalNumber(const std::string& text);  // "" is none
// A comma-separated list of such numbers ("1,2,5", "1, 2, 5").
std::vector<double> ReadNumberList(const std::string& text);
// The value of a time-limit option such as --max-time: a number of seconds
// above 0, else EUsage "<option> needs a positive number of seconds, not
// <text>".
double ReadPositiveSeconds(const std::string& text, const std::string& option);

// Refuses to write `output` where it is one of `inputs` (the same file by
// device and inode, so another name, a hard link or a symbolic link to it
// counts too): throws core::ETscError naming both. An output that does not
// exist yet, or an input that cannot be found, is no conflict.
void RefuseOutputOverInput(const std::string& output, const std::vector<std::string>& inputs);

}  // namespace cli
