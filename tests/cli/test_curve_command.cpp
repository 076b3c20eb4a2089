// tscsim-curve as scripts use it: its output streams and exit statuses.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

Result RunCurve(const std::string& args)
{
    // CTest runs the cases of this file in parallel processes: each call gets
    // files of its own.
    static int calls = 0;
    const std::string stem = ::testing::TempDir() + "curve-" + std::to_string(getpid()) + "-" + std::to_string(++calls);
    const std::string out = stem + ".out";
    const std::string err = stem + ".err";
    const std::string command = std::string("'") + TSCSIM_CURVE_PROGRAM + "' " + args + " >'" + out + "' 2>'" + err + "'";
    const int raw = std::system(command.c_str());
    Result r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = Slurp(out);
    r.err = Slurp(err);
    std::remove(out.c_str());
    std::remove(err.c_str());
    return r;
}

size_t CountLines(const std::string& text)
{
    size_t n = 0;
    for (char c : text)
        n += c == '\n';
    return n;
}

TEST(CurveCommand, CrlfOutputIsTheResultsFile)
{
    const Result r = RunCurve("--crlf");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, Slurp(TSCSIM_REFERENCE_DIR "/default-run.txt"));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(RunCurve("--peak --crlf").out, Slurp(TSCSIM_REFERENCE_DIR "/default-peak.txt"));
}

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

struct StatusCase {
    const char* args;
    int status;
    size_t linesOut;
    const char* errContains;
};

TEST(CurveCommand, ExitStatuses)
{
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
        if (std::string(c.args) != "--help") {
            EXPECT_EQ(CountLines(r.out), c.linesOut) << c.args;
        }
        EXPECT_NE(r.err.find(c.errContains), std::string::npos) << c.args << ": " << r.err;
    }
    const Result help = RunCurve("--help");
    EXPECT_NE(help.out.find("usage:"), std::string::npos);
}

}  // namespace
