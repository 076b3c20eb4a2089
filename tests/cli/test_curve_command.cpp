// tscsim-curve as scripts use it: its output streams and exit statuses.
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "support/Locales.h"
#include "support/Programs.h"

namespace {

using Result = TProgramRun;

// Returns the whole file as text; the comparisons against the reference files are byte for byte,
// so their CRLF line ends must match too.
std::string Slurp(const std::string& path)
{
    return SlurpFile(path);
}

// Runs tscsim-curve with `args`; `prefix` is shell text before the program
// (environment settings, a ulimit), `redirect` replaces the output file.
Result RunCurve(const std::string& args, const std::string& prefix = "", const std::string& redirect = "")
{
    return RunProgram(TSCSIM_CURVE_PROGRAM, args, prefix, redirect);
}

// Counts '\n' characters, so a last line without a newline is not counted and "" gives 0.
size_t CountLines(const std::string& text)
{
    size_t n = 0;
    for (char c : text)
        n += c == '\n';
    return n;
}

// With --crlf the full default run, and the --peak line alone, match the reference files exactly,
// and nothing goes to standard error.
TEST(CurveCommand, CrlfOutputIsTheResultsFile)
{
    const Result r = RunCurve("--crlf");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, Slurp(TSCSIM_REFERENCE_DIR "/default-run.txt"));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(RunCurve("--peak --crlf").out, Slurp(TSCSIM_REFERENCE_DIR "/default-peak.txt"));
}

// One line per kelvin from 200 to 202, each ended by a bare '\n'.
TEST(CurveCommand, PlainOutputEndsLinesWithLf)
{
    const Result r = RunCurve("--t0 200 --tend 202");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "    200      1.12952379978759E-20\n"
              "    201      1.4228297395304E-20\n"
              "    202      1.78820717445654E-20\n");
}

TEST(CurveCommand, OptionsTakeEveryInputAndBothSpellings)
{
    // Same inputs as the defaults, spelled out in both forms.
    const Result r = RunCurve("--et=0.8 --nu 1e8 --nt=1e13 --t0 400 --tend=200 --beta 2 --area=1e-6 --crlf");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, Slurp(TSCSIM_REFERENCE_DIR "/default-run.txt"));
}

// linesOut is how many lines standard output must hold; errContains is looked for anywhere in
// standard error.
struct StatusCase {
    const char* args;
    int status;
    size_t linesOut;
    const char* errContains;
};

TEST(CurveCommand, ExitStatuses)
{
    // Status 1 is for values and arithmetic the program refuses, 2 for usage errors; "--nu -1e12"
    // still prints 145 lines before the overflow stops the run.
    const StatusCase cases[] = {
        {"--help", 0, 0, ""},
        {"--nu abc", 1, 0, "'abc' は浮動小数点数ではありません"},
        {"--beta 0", 1, 0, "0 による浮動小数点数除算"},
        {"--nu -1e12", 1, 145, "浮動小数点数のオーバーフロー"},
        {"--tend 2e6", 1, 0, "1000000 K"},
        {"--frobnicate", 2, 0, "usage:"},
        {"--et", 2, 0, "usage:"},
        {"extra", 2, 0, "usage:"},
    };
    for (const StatusCase& c : cases) {
        const Result r = RunCurve(c.args);
        EXPECT_EQ(r.status, c.status) << c.args;
        // The usage text goes to standard output, so its line count is not fixed here.
        if (std::string(c.args) != "--help") {
            EXPECT_EQ(CountLines(r.out), c.linesOut) << c.args;
        }
        // An empty errContains always matches, since find("") returns 0.
        EXPECT_NE(r.err.find(c.errContains), std::string::npos) << c.args << ": " << r.err;
    }
    const Result help = RunCurve("--help");
    EXPECT_NE(help.out.find("usage:"), std::string::npos);
}

// The whole of standard error expected when the output cannot be written.
const std::string kWriteError = "ストリームへの書き込みエラー\n";

TEST(CurveCommand, AFailedWriteIsReportedAndExitsOne)
{
    struct Case {
        const char* name;
        const char* args;
        std::string prefix;
        std::string redirect;
    };
    const Case cases[] = {
        {"a full disk", "", "", "/dev/full"},
        {"a full disk, only the peak", "--peak", "", "/dev/full"},
        {"a full disk, the usage text", "--help", "", "/dev/full"},
        // 8 blocks of 512 bytes. Without the start-up call the limit's
        // signal would kill the program (status 153).
        {"a file-size limit", "", "ulimit -f 8;", ""},
    };
    // The default run with no limit, whose first 4096 bytes (8 blocks of 512) are what the
    // file-size limit lets through.
    const std::string whole = RunCurve("").out;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = RunCurve(c.args, c.prefix, c.redirect);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, kWriteError);
        // What fitted under the limit is the run's beginning, byte for byte.
        EXPECT_EQ(r.out, c.redirect.empty() ? whole.substr(0, 4096) : "");
    }
}

TEST(CurveCommand, NumbersUseAPointWhateverTheLocale)
{
    // Returns the installed locale's name, empty when it could not be installed.
    const std::string locale = InstallTestLocale("de_DE");
    ASSERT_FALSE(locale.empty());
    const std::string comma = "LC_ALL=" + locale;
    // The locale is there and has its comma.
    std::string separator;
    // Asks `locale` under that setting for its decimal point; the expected output is ",\n".
    if (FILE* pipe = ::popen((comma + " locale decimal_point").c_str(), "r")) {
        for (int c = std::fgetc(pipe); c != EOF; c = std::fgetc(pipe))
            separator += char(c);
        ::pclose(pipe);
    }
    ASSERT_EQ(separator, ",\n");

    // Under the comma locale the default run still matches the reference file byte for byte.
    const Result defaults = RunCurve("--crlf", comma);
    EXPECT_EQ(defaults.status, 0) << defaults.err;
    EXPECT_EQ(defaults.out, Slurp(TSCSIM_REFERENCE_DIR "/default-run.txt"));
    const Result typed = RunCurve("--t0 200.5 --tend 201.5 --et 0.8", comma);
    EXPECT_EQ(typed.out, "    200.5      1.26808734816367E-20\n    201.5      1.59554310297243E-20\n");
    // A comma as the decimal separator is refused with status 1 and this exact message.
    const Result refused = RunCurve("--et 0,8", comma);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "'0,8' は浮動小数点数ではありません\n");
}

}  // namespace
