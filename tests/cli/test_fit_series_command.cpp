// tscsim-fit on a series: the series file and its short form of several
// FILE@BETA, the JSON document's keys, the long components CSV, the exit
// statuses and messages of bad series, and no progress off a terminal.
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/Numbers.h"
#include "series/SeriesTestCurves.h"
#include "support/Files.h"
#include "support/Programs.h"

namespace {

using json = nlohmann::ordered_json;
using namespace seriestest;

// Runs with no prefix: these tests need neither a shell limit nor a locale.
TProgramRun Fit(const std::string& args)
{
    return RunProgram(TSCSIM_FIT_PROGRAM, args);
}

std::vector<std::string> Keys(const json& object)
{
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it)
        keys.push_back(it.key());
    return keys;
}

// Two first-order levels at three heating rates, as curve files and a
// series file in one folder.
class FitSeriesCommand : public ::testing::Test {
protected:
    // Writes one file per heating rate, named b<beta>.csv and listed in series.csv. shortForm
    // gathers the same files as FILE@BETA words.
    void SetUp() override
    {
        // The second level's values come back below as the expected E (1.1), nu (3.5e14) and Nt
        // (1e9) of component 2.
        const std::vector<TLevel> levels = {{0.9, 2.6e12, 1e9}, {1.1, 3.5e14, 1e9}};
        TNormal normal(21);
        std::string series = "file,beta\n";
        for (const double beta : {1.0, 4.0, 16.0}) {
            kinetics::TThermalHistory history;
            history.BetaKPerMin = beta;
            // Each curve spans from 40 K below the first level's Tm to 30 K above the last one's
            // at this rate, with 120 points.
            const double low = FirstOrderTm(levels.front(), beta), high = FirstOrderTm(levels.back(), beta);
            const series::TSeriesCurve curve = MakeCurve(levels, history, low - 40, high + 30, 120, 0.005, normal, "");
            // ShortestText(1.0) gives "1", as the expected name b1.csv shows.
            const std::string name = "b" + core::ShortestText(beta) + ".csv";
            std::string text = "T,I\n";
            for (std::size_t i = 0; i < curve.curve.T.size(); ++i)
                text += core::ShortestText(curve.curve.T[i]) + "," + core::ShortestText(curve.curve.I[i]) + "\n";
            WriteFileBytes(dir.Path(name), text);
            series += name + "," + core::ShortestText(beta) + "\n";
            // Each word ends in a space so options can be appended directly.
            shortForm += ShellWord(dir.Path(name) + "@" + core::ShortestText(beta)) + " ";
        }
        WriteFileBytes(dir.Path("series.csv"), series);
    }

    std::string SeriesPath(const std::string& name = "series.csv") const { return ShellWord(dir.Path(name)); }

    TTempDir dir;
    std::string shortForm;
};

TEST_F(FitSeriesCommand, JsonHasTheSeriesKeys)
{
    const TProgramRun r = Fit("--series " + SeriesPath() + " --peaks 2 --area 1e-4 --json");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");  // no progress: standard error is no terminal here
    const json d = json::parse(r.out);
    const std::vector<std::string> top = {
        "fom",   "chi2_reduced", "aic",    "bic",        "converged", "end",  "errors", "points", "free_parameters",
        "lag_s", "lag_s_err",    "curves", "components", "seconds",   "notes"};
    // Exact equality: no key may be added, dropped or moved.
    EXPECT_EQ(Keys(d), top);
    EXPECT_TRUE(d["converged"].get<bool>());
    // lag_s is null when --lag is not given.
    EXPECT_TRUE(d["lag_s"].is_null());
    ASSERT_EQ(d["curves"].size(), 3u);
    EXPECT_EQ(d["curves"][0]["file"], "b1.csv");
    EXPECT_EQ(d["curves"][2]["beta"], 16.0);
    ASSERT_EQ(d["components"].size(), 2u);
    const json& c = d["components"][1];
    EXPECT_EQ(c["model"], "first");
    EXPECT_EQ(c["population"], "per_curve");
    EXPECT_NEAR(c["E"].get<double>(), 1.1, 0.01);
    EXPECT_GT(c["E_err"].get<double>(), 0);
    EXPECT_NEAR(std::log10(c["nu"].get<double>()), std::log10(3.5e14), 0.15);
    EXPECT_TRUE(c["b"].is_null());
    ASSERT_EQ(c["per_curve"].size(), 3u);
    const std::vector<std::string> perCurve = {"file",   "Im", "Im_err", "Tm", "Tm_err", "Nt",
                                               "Nt_err", "E",  "E_err",  "nu", "nu_err", "fraction"};
    EXPECT_EQ(Keys(c["per_curve"][0]), perCurve);
    EXPECT_NEAR(c["per_curve"][1]["Nt"].get<double>(), 1e9, 0.03e9);
    // E is shared across curves, so the per-curve entry holds null for it, while Nt is fitted per
    // curve.
    EXPECT_TRUE(c["per_curve"][1]["E"].is_null());
}

TEST_F(FitSeriesCommand, ShortFormFitsTheSameCurves)
{
    const TProgramRun fromFile = Fit("--series " + SeriesPath() + " --peaks 2 --json");
    const TProgramRun fromArguments = Fit(shortForm + "--peaks 2 --json");
    ASSERT_EQ(fromFile.status, 0) << fromFile.err;
    ASSERT_EQ(fromArguments.status, 0) << fromArguments.err;
    const json a = json::parse(fromFile.out), b = json::parse(fromArguments.out);
    // Exact equality: both forms must give identical E and fom values.
    for (std::size_t j = 0; j < 2; ++j)
        EXPECT_EQ(a["components"][j]["E"], b["components"][j]["E"]);
    EXPECT_EQ(a["fom"], b["fom"]);
}

TEST_F(FitSeriesCommand, ComponentsCsvIsOneLongTableWithTheCurve)
{
    const std::string out = dir.Path("out.csv");
    const TProgramRun r = Fit("--series " + SeriesPath() + " --peaks 2 --components " + ShellWord(out));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Component 2"), std::string::npos);
    std::istringstream in(ReadFileBytes(out));
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "curve,T,measured,fitted,component_1,component_2,background,residual");
    std::size_t rows = 0, first = 0;
    while (std::getline(in, line)) {
        ++rows;
        // Rows of the first curve start with its file name, and 120 of them are expected.
        first += line.rfind("b1.csv,", 0) == 0 ? 1u : 0u;
        // measured − fitted = residual on every row.
        std::vector<double> v;
        // The curve name is dropped, so v holds T, measured, fitted, two components, background
        // and residual.
        std::istringstream fields(line.substr(line.find(',') + 1));
        for (std::string field; std::getline(fields, field, ',');)
            v.push_back(std::stod(field));
        ASSERT_EQ(v.size(), 7u);
        EXPECT_NEAR(v[1] - v[2], v[6], 1e-12 * std::fabs(v[1]) + 1e-30);
        EXPECT_NEAR(v[3] + v[4] + v[5], v[2], 1e-12 * std::fabs(v[2]) + 1e-30);
    }
    // Three curves of 120 points each, one row per point.
    EXPECT_EQ(rows, 3u * 120u);
    EXPECT_EQ(first, 120u);
}

TEST_F(FitSeriesCommand, BadSeriesGetClearMessages)
{
    WriteFileBytes(dir.Path("one.csv"), "file,beta\nb1.csv,1\n");
    WriteFileBytes(dir.Path("missing.csv"), "file,beta\nb1.csv,1\nnone.csv,4\n");
    WriteFileBytes(dir.Path("tstop.csv"), "file,beta,tstop\nb1.csv,1,100\nb4.csv,4,\n");
    struct TCase {
        std::string args;
        int status;
        std::string message;
    };
    const TCase cases[] = {
        {"--series " + SeriesPath("one.csv"), 1, "2 本以上"},
        {"--series " + SeriesPath("missing.csv"), 1, "3 行目: ファイル"},
        {"--series " + SeriesPath("tstop.csv"), 1, "2 行目: 部分加熱の終わりの温度 Tstop"},
        {"--series " + SeriesPath("absent.csv"), 1, "absent.csv"},
        {"--series " + SeriesPath() + " --scan", 2, "--scan is not available for a series"},
        {"--series " + SeriesPath() + " " + ShellWord(dir.Path("b1.csv")), 2, "exclude each other"},
        {"--series " + SeriesPath() + " --per-curve Tm", 1, "パラメータ名 'Tm'"},
        {"--series " + SeriesPath() + " --weights poisson", 1, "ポアソン"},
        {ShellWord(dir.Path("b1.csv")) + " --lag", 2, "--lag are for a series"},
        {ShellWord(dir.Path("b1.csv")) + " " + ShellWord(dir.Path("b4.csv")), 1, "昇温速度がありません"},
        {"", 2, "FILE is required (or --series SERIES.csv)"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.args);
        const TProgramRun r = Fit(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(FitSeriesCommand, TimeLimitEndsNotConverged)
{
    // A millisecond: the single-curve fits and the global one stop with
    // what they have, marked, exit 3.
    const TProgramRun r = Fit("--series " + SeriesPath() + " --peaks 2 --max-time 0.001 --json");
    ASSERT_EQ(r.status, 3) << r.err;
    const json d = json::parse(r.out);
    EXPECT_FALSE(d["converged"].get<bool>());
    EXPECT_EQ(d["end"], "time_limit");
    // Stopped by the limit, the run reports that error estimates were not computed.
    EXPECT_EQ(d["errors"], "not_computed");
}

}  // namespace
