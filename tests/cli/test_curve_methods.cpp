// tscsim-curve's other methods: the exact curve of each kinetics on the
// walk's own steps, the two methods side by side, the trap at several
// heating rates, and the usage errors of options that belong to one method.
#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/WindowInputs.h"
#include "core/PhysicalConstants.h"
#include "kinetics/TrapCurve.h"
#include "model/FloatEnvironment.h"
#include "model/GlowCurve.h"
#include "model/Inputs.h"
#include "model/ResultLine.h"
#include "support/Locales.h"
#include "support/Programs.h"

namespace {

using kinetics::TKinetics;

// Runs tscsim-curve and returns its exit status and the text of its standard output and standard
// error.
TProgramRun RunCurve(const std::string& args, const std::string& prefix = "", const std::string& redirect = "")
{
    return RunProgram(TSCSIM_CURVE_PROGRAM, args, prefix, redirect);
}

// Splits on '\n' with getline: a final newline adds no empty line, and a '\r' from CRLF output
// stays at the end of each line.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The numbers of the lines that are not comments, one row a line.
std::vector<std::vector<double>> Rows(const std::string& text)
{
    // Each row holds the numbers of one line, so rows can differ in length.
    std::vector<std::vector<double>> rows;
    for (const std::string& line : Lines(text)) {
        // Skips empty lines and lines that begin with '#', such as the sweep's notes on rates
        // without a peak.
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream in(line);
        std::vector<double> row;
        // Splits on whitespace and reads each word with strtod; a word that is no number gives 0
        // and no error.
        for (std::string word; in >> word;)
            row.push_back(std::strtod(word.c_str(), nullptr));
        rows.push_back(row);
    }
    return rows;
}

// What the exact method must print: the kinetics library's current at each
// of the walk's steps, in the result line's layout.
std::string ExpectedExact(const model::TTscInputTexts& texts,
                          kinetics::TKinetics kinetics = kinetics::TKinetics::FirstOrder, double b = 1,
                          double sigma = 0)
{
    // Sets the float environment before the inputs are read, the same call the other tests make
    // before computing numbers.
    model::SetFloatEnvironment();
    model::TTscParameters p;
    // The walk's steps come from the same texts the program gets, so an empty texts gives the
    // default run.
    model::ReadTscInputs(texts, p);
    // Reads the trap and the heating from the same texts, then sets the kinetics, b and σ as
    // --order and --sigma should.
    analysis::TWindowTrap w = analysis::ReadWindowTrap(texts);
    w.Trap.Kinetics = kinetics;
    w.Trap.b = b;
    w.Trap.Sigma = sigma;
    const kinetics::TTrapCurve curve(w.Trap, w.Heating);
    std::string text;
    // WalkTscSteps calls the lambda once for each temperature of the walk, so the expected text
    // has one LF-ended line per step.
    model::WalkTscSteps(p, [&](double T) { text += model::FormatResultLine(T, curve.Current(T)) + "\n"; });
    return text;
}

TEST(CurveMethods, ExactCurveOfEachKineticsOnTheWalksSteps)
{
    // T0 above Tend: the walk exchanges them, so it runs from 150 K up toward 250.5 K.
    model::TTscInputTexts shallow;
    shallow.Et = "0.5";
    shallow.T0 = "250.5";  // exchanged, as the walk does
    shallow.Tend = "150";
    struct Case {
        const char* name;
        std::string args;
        model::TTscInputTexts texts;
        kinetics::TKinetics kinetics;
        double b, sigma;
    } cases[] = {
        {"defaults", "--method exact", {}, kinetics::TKinetics::FirstOrder, 1, 0},
        {"spelled with =", "--method=exact --et=0.5 --t0 250.5 --tend=150", shallow, kinetics::TKinetics::FirstOrder, 1,
         0},
        {"second order", "--method exact --order 2", {}, kinetics::TKinetics::GeneralOrder, 2, 0},
        {"order 1.5", "--method exact --order=1.5 --et 0.5 --t0 250.5 --tend 150", shallow,
         kinetics::TKinetics::GeneralOrder, 1.5, 0},
        {"Gaussian", "--method exact --sigma 0.05", {}, kinetics::TKinetics::Gaussian, 1, 0.05},
    };
    // Each invocation must print exactly what the library gives for the matching trap, with
    // nothing on standard error.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TProgramRun r = RunCurve(c.args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, ExpectedExact(c.texts, c.kinetics, c.b, c.sigma));
    }
    // The temperatures are the legacy walk's, line for line.
    const std::vector<std::vector<double>> legacy = Rows(RunCurve("--et 0.5 --t0 250.5 --tend 150").out);
    // The same shallow trap without --method, so only the current column should differ from this
    // run.
    const std::vector<std::vector<double>> exact = Rows(RunCurve("--method exact --et 0.5 --t0 250.5 --tend 150").out);
    ASSERT_EQ(legacy.size(), exact.size());
    // 101 rows: 150 K to 250 K in 1 K steps, since 251 lies beyond 250.5.
    ASSERT_EQ(legacy.size(), 101u);
    // Only the temperature column is compared, and exactly.
    for (std::size_t i = 0; i < legacy.size(); ++i)
        EXPECT_EQ(legacy[i][0], exact[i][0]);
    // The method named or not, the legacy walk is the default, byte for byte.
    EXPECT_EQ(RunCurve("--method legacy --crlf").out, SlurpFile(TSCSIM_REFERENCE_DIR "/default-run.txt"));
}

// The kinetics beyond general order and the frequency laws: the options set
// exactly the trap the library is given.
TEST(CurveMethods, ExactCurveOfOtorMixedOrderAndTheLaws)
{
    // set writes onto the default trap the fields the case's options should change; every other
    // field keeps its default.
    struct Case {
        const char* name;
        std::string args;
        std::function<void(kinetics::TTrap&)> set;
    };
    const Case cases[] = {
        {"OTOR", "--otor 0.3",
         [](kinetics::TTrap& t) {
             t.Kinetics = TKinetics::Otor;
             t.R = 0.3;
         }},
        {"OTOR half filled", "--otor=4 --fill 0.5",
         [](kinetics::TTrap& t) {
             t.Kinetics = TKinetics::Otor;
             t.R = 4;
             t.Fill = 0.5;
         }},
        {"mixed order", "--mixed 0.7",
         [](kinetics::TTrap& t) {
             t.Kinetics = TKinetics::MixedOrder;
             t.Alpha = 0.7;
         }},
        {"power law", "--nu-power 2", [](kinetics::TTrap& t) { t.Law.A = 2; }},
        {"power law, second order", "--nu-power -1.5 --order 2",
         [](kinetics::TTrap& t) {
             t.Kinetics = TKinetics::GeneralOrder;
             t.b = 2;
             t.Law.A = -1.5;
         }},
        {"VFT with OTOR", "--vft 80 --otor 1.5 --nu 1e10",
         [](kinetics::TTrap& t) {
             t.Kinetics = TKinetics::Otor;
             t.R = 1.5;
             t.Nu = 1e10;
             t.Law.TInfK = 80;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case runs with the exact method, since these options need it or --sweep.
        const TProgramRun r = RunCurve("--method exact " + c.args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        // The expected curve is built from the default inputs ({}), then changed by the case's set
        // function.
        model::SetFloatEnvironment();
        model::TTscParameters p;
        model::ReadTscInputs({}, p);
        analysis::TWindowTrap w = analysis::ReadWindowTrap({});
        c.set(w.Trap);
        const kinetics::TTrapCurve curve(w.Trap, w.Heating);
        std::string want;
        model::WalkTscSteps(p, [&](double T) { want += model::FormatResultLine(T, curve.Current(T)) + "\n"; });
        EXPECT_EQ(r.out, want);
        // Each changes the curve (the option is not dropped on the way).
        EXPECT_NE(r.out, RunCurve("--method exact").out);
    }
    // The sweep takes them too: a power law's peaks do not lie on the
    // constant nu's line: its E comes out higher by about a·kTm.
    const std::vector<std::vector<double>> swept = Rows(RunCurve("--sweep 1,2,4 --nu-power 2 --tend 450").out);
    // Four rows: one for each of the three rates, then the fitted line.
    ASSERT_EQ(swept.size(), 4u);
    // The fitted E is compared with 0.8 eV plus 2·k·370 K, within 0.01 eV.
    EXPECT_NEAR(swept.back()[0], 0.8 + 2 * core::kBoltzmannEv * 370, 0.01);
}

TEST(CurveMethods, ExactPeakIsTheStepWithTheLargestCurrent)
{
    // The exact default run, one row per step: temperature and current.
    const std::vector<std::vector<double>> rows = Rows(RunCurve("--method exact").out);
    // The strict > keeps the first step of equal largest currents.
    std::size_t top = 0;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i][1] > rows[top][1])
            top = i;
    const TProgramRun peak = RunCurve("--method exact --peak --crlf");
    EXPECT_EQ(peak.status, 0);
    // --peak prints just that step's line, formatted the same way and ended with CRLF here.
    EXPECT_EQ(peak.out, model::FormatResultLine(rows[top][0], rows[top][1]) + "\r\n");
    // For the default trap the exact curve peaks at 378 K.
    EXPECT_EQ(rows[top][0], 378);
    // No current above 0 (the area 0 is refused by the exact curve): the
    // walk's rule, the first step, for a trap that has not begun to empty.
    const TProgramRun cold = RunCurve("--method exact --peak --et 50 --tend 210");
    // With --tend 210 the walk runs from 200 K, so the first step printed is 200 with a current of
    // 0.
    EXPECT_EQ(cold.out, "    200      0\n");
}

TEST(CurveMethods, CompareShowsBothCurvesAndTheirRelativeDifference)
{
    // The leading space lets the same inputs follow any option text.
    const std::string inputs = " --et 0.5 --t0 150 --tend 350";
    const TProgramRun r = RunCurve("--compare" + inputs);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> legacy = Lines(RunCurve(inputs).out);
    const std::vector<std::string> exact = Lines(RunCurve("--method exact" + inputs).out);
    const std::vector<std::string> both = Lines(r.out);
    // --compare prints one line for each step the two methods print.
    ASSERT_EQ(both.size(), legacy.size());
    ASSERT_EQ(both.size(), exact.size());
    for (std::size_t i = 0; i < both.size(); ++i) {
        // "    T      legacy      exact      relative": the first three as the
        // two methods print them, digit for digit.
        const std::string exactI = exact[i].substr(exact[i].rfind(' ') + 1);
        // The compare line must begin with the legacy line, six spaces and the exact current, as
        // the two methods print them.
        ASSERT_EQ(both[i].compare(0, legacy[i].size() + 6 + exactI.size(), legacy[i] + "      " + exactI), 0)
            << both[i];
        // Each compare line gives four numbers: temperature, legacy current, exact current and
        // their relative difference.
        const std::vector<double> row = Rows(both[i]).at(0);
        ASSERT_EQ(row.size(), 4u);
        // Only where the exact current is positive, so the ratio is defined; the tolerance is
        // 1e-13 absolute plus 1e-12 relative.
        if (row[2] > 0) {
            EXPECT_NEAR(row[3], row[1] / row[2] - 1, 1e-13 + 1e-12 * std::fabs(row[3])) << both[i];
        }
    }

    // The summary: the figures a 40-digit evaluation gives for 0.5 eV.
    const TProgramRun summary = RunCurve("--compare --peak --et 0.5");
    ASSERT_EQ(summary.status, 0) << summary.err;
    // Three summary rows, read as numbers.
    const std::vector<std::vector<double>> rows = Rows(summary.out);
    ASSERT_EQ(rows.size(), 3u) << summary.out;
    // The first row's first value is about 0.083 and the second row's about -0.0096.
    EXPECT_NEAR(100 * rows[0][0], 8.3, 0.05);
    EXPECT_NEAR(-100 * rows[1][0], 0.96, 0.005);
    // The third row holds six numbers, and its fifth is negative.
    ASSERT_EQ(rows[2].size(), 6u);
    EXPECT_LT(rows[2][4], 0);  // the walk peaks early
    // A higher threshold leaves the tails out.
    const std::vector<std::vector<double>> above = Rows(RunCurve("--compare --peak --et 0.5 --above 0.5").out);
    // With --above 0.5 the first row's first value is smaller than without it, yet still no
    // smaller than the size of the second row's.
    EXPECT_LT(above.at(0).at(0), rows[0][0]);
    EXPECT_GE(above[0][0], std::fabs(rows[1][0]));
}

TEST(CurveMethods, SweepRecoversTheTrapFromItsPeaks)
{
    // Five rates and a Tend of 450 K, so every curve's peak lies in the range.
    const TProgramRun r = RunCurve("--sweep 0.5,1,2,5,10 --tend 450");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::vector<double>> rows = Rows(r.out);
    // One row per rate, then one row for the fitted trap.
    ASSERT_EQ(rows.size(), 6u) << r.out;
    const double betas[] = {0.5, 1, 2, 5, 10};
    for (std::size_t i = 0; i < 5; ++i) {
        ASSERT_EQ(rows[i].size(), 3u);
        // Each row begins with its rate as given, followed by that curve's peak temperature.
        EXPECT_EQ(rows[i][0], betas[i]);
        // The peak condition, with the window's constants.
        const double Tm = rows[i][1], E = 0.8, k = core::kBoltzmannEv;
        // The first-order peak condition β·E/(k·Tm²) = ν·exp(−E/(k·Tm)), with β turned from K/min
        // to K/s by /60 and ν = 1e8, must hold within 2e-4.
        EXPECT_NEAR(betas[i] / 60 * E / (k * Tm * Tm) / (1e8 * std::exp(-E / (k * Tm))), 1.0, 2e-4);
    }
    // The fitted row has four numbers: E within 1e-6 of 0.8 eV, a positive second value, and ν
    // within 1e-4 of 1e8.
    ASSERT_EQ(rows[5].size(), 4u);
    EXPECT_NEAR(rows[5][0] / 0.8, 1.0, 1e-6);
    EXPECT_NEAR(rows[5][2] / 1e8, 1.0, 1e-4);
    EXPECT_GT(rows[5][1], 0);

    // A peak above Tend: that rate says so, and so does the method.
    const TProgramRun cut = RunCurve("--sweep 1,2,10");
    // A rate without a peak does not fail the run.
    EXPECT_EQ(cut.status, 0);
    // The note for 10 K/min is a '#' line, which Rows skips, so only two rows of numbers remain.
    EXPECT_EQ(Rows(cut.out).size(), 2u);
    EXPECT_NE(cut.out.find("# 10: 昇温速度 10 K/min の曲線には温度範囲内にピークがありません"), std::string::npos)
        << cut.out;
    // Other kinetics: general order's peak condition is not the method's
    // line, so E comes out close, not exact.
    const std::vector<std::vector<double>> second = Rows(RunCurve("--sweep 1,2,4 --order 2 --tend 450").out);
    // Second order: the fitted E only has to come within 1% of 0.8 eV.
    EXPECT_NEAR(second.back()[0] / 0.8, 1.0, 0.01);
}

struct TInvocation {
    const char* args;
    int status;
    const char* err;  // what standard error starts with (usage errors: the whole first line)
};

TEST(CurveMethods, GoodAndBadInvocations)
{
    // Text from the usage, which every usage error must also print.
    const std::string usage = "\nPrints the thermally";
    // Status 2 marks a usage error, status 1 a value the program refuses, and status 0 a run that
    // must succeed.
    const TInvocation cases[] = {
        {"--order 2", 2, "tscsim-curve: --order and --sigma need --method exact\n"},
        {"--method legacy --sigma 0.1", 2, "tscsim-curve: --order and --sigma need --method exact\n"},
        {"--method exact --order 2 --sigma 0.1", 2,
         "tscsim-curve: --order and --sigma exclude each other (the distribution is of first-order levels)\n"},
        {"--compare --method exact", 2,
         "tscsim-curve: --compare compares the legacy walk with the exact first-order "
         "curve: --method, the kinetics, the laws and --sweep do not apply\n"},
        {"--compare --otor 1", 2, "tscsim-curve: --compare compares"},
        {"--otor 0.5", 2, "tscsim-curve: --otor needs --method exact or --sweep\n"},
        {"--nu-power 2", 2, "tscsim-curve: --nu-power needs --method exact or --sweep\n"},
        {"--method legacy --vft 50", 2, "tscsim-curve: --vft needs --method exact or --sweep\n"},
        {"--method exact --otor 1 --mixed 0.5", 2,
         "tscsim-curve: --otor and --mixed exclude each other (a trap has one kinetics)\n"},
        {"--method exact --order 2 --otor 1", 2,
         "tscsim-curve: --order and --otor exclude each other (a trap has one kinetics)\n"},
        {"--method exact --nu-power 1 --vft 50", 2,
         "tscsim-curve: --nu-power and --vft exclude each other (a trap has one frequency law)\n"},
        {"--method exact --vft 50 --sigma 0.1", 2,
         "tscsim-curve: --vft and --sigma exclude each other (the distribution's levels have a constant nu)\n"},
        {"--method exact --fill 0.5", 2, "tscsim-curve: --fill needs --otor\n"},
        {"--method exact --otor 0", 1, "再捕獲比 R は 0 より大きくしてください (指定値 0)\n"},
        {"--method exact --otor 1 --fill 1.5", 1, "充填率 n0/N は 0 より大きく 1 以下にしてください (指定値 1.5)\n"},
        {"--method exact --mixed 1", 1, "混合次数の α は 0 以上 1 未満にしてください"},
        {"--method exact --nu-power 12", 1, "頻度因子の冪指数 a は -10 以上 10 以下にしてください (指定値 12)\n"},
        {"--method exact --vft 250", 1, "昇温開始温度 T0 は VFT の温度 T∞ より高くしてください (T0 200 K, T∞ 250 K)\n"},
        {"--method exact --vft x", 1, "'x' は数値ではありません\n"},
        {"--sweep 1,2,4 --mixed 0.4 --tend 450", 0, ""},
        {"--compare --sweep 1,2", 2, "tscsim-curve: --compare compares"},
        {"--sweep 1,2 --beta 3", 2, "tscsim-curve: --sweep gives the heating rates: --beta does not apply\n"},
        {"--sweep 1,2 --peak", 2, "tscsim-curve: --sweep prints one line per heating rate: --peak does not apply\n"},
        {"--method legacy --sweep 1,2", 2,
         "tscsim-curve: --sweep simulates with the exact curve: --method legacy does not apply\n"},
        {"--above 0.1", 2, "tscsim-curve: --above needs --compare --peak\n"},
        {"--compare --above 0.1", 2, "tscsim-curve: --above needs --compare --peak\n"},
        {"--method fast", 2, "tscsim-curve: --method: fast not in {legacy,exact}\n"},
        {"--sweep", 2, "tscsim-curve: --sweep: 1 required LIST missing\n"},
        {"--method exact --order 0", 1, "次数 b は 0 より大きくしてください\n"},
        {"--method exact --order x", 1, "'x' は数値ではありません\n"},
        {"--method exact --sigma -0.1", 1, "エネルギー分布の幅 σ は 0 以上にしてください\n"},
        {"--method exact --beta 0", 1, "昇温速度 β は 0 より大きくしてください\n"},
        {"--method exact --t0 -5 --tend 5", 1, "昇温開始温度 T0 は 0 より大きくしてください\n"},
        {"--method exact --nu abc", 1, "'abc' は浮動小数点数ではありません\n"},
        {"--method exact --tend 2e6", 1, "測定開始温度から測定終了温度までの幅は 1000000 K までです\n"},
        {"--sweep 1,,2", 1, "'' は数値ではありません\n"},
        {"--sweep 1,0", 1, "昇温速度は正の有限の値にしてください（0 K/min）\n"},
        {"--sweep 1,2 --tend 202", 1, "点が 3 点しかありません"},  // too few steps for the analysis
        {"--compare --peak --above 2", 1,
         "比較する電流の Im に対する割合は 0 より大きく 1 より小さくしてください（2）\n"},
        {"--compare --nu -1e12", 1, "頻度因子 ν は 0 より大きくしてください\n"},
        {"--method exact --tend 210", 0, ""},
        {"--sweep 2,1 --tend 450 --order 1.5", 0, ""},
        {"--compare --peak --above 0.01 --crlf", 0, ""},
    };
    for (const TInvocation& c : cases) {
        SCOPED_TRACE(c.args);
        const TProgramRun r = RunCurve(c.args);
        EXPECT_EQ(r.status, c.status);
        // Standard error must begin with the case's text, so a short text checks only the start.
        EXPECT_EQ(r.err.compare(0, std::string(c.err).size(), c.err), 0) << r.err;
        // Usage errors print the usage after the message.
        if (c.status == 2) {
            EXPECT_NE(r.err.find(usage), std::string::npos);
            EXPECT_NE(r.err.find("usage: tscsim-curve"), std::string::npos);
        }
        // A failing run prints nothing on standard output, and a successful one nothing on
        // standard error.
        if (c.status != 0) {
            EXPECT_EQ(r.out, "");
        } else {
            EXPECT_EQ(r.err, "");
        }
        if (c.status == 1) {
            EXPECT_NE(r.err, "");
        }
    }
}

TEST(CurveMethods, EveryOutputReportsAFailedWrite)
{
    // Each output mode, sent to /dev/full, must exit with status 1 and the write error on standard
    // error.
    for (const char* args : {"--method exact", "--compare", "--compare --peak", "--sweep 1,2 --tend 450"}) {
        SCOPED_TRACE(args);
        const TProgramRun r = RunCurve(args, "", "/dev/full");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "ストリームへの書き込みエラー\n");
    }
}

TEST(CurveMethods, NumbersUseAPointWhateverTheLocale)
{
    const std::string locale = InstallTestLocale("de_DE");
    ASSERT_FALSE(locale.empty());
    // Each mode must print the same text under the comma locale as it does without it.
    for (const std::string a : {"--method exact --sigma 0.05", "--compare --et 0.6", "--sweep 1,2,4 --tend 450"}) {
        SCOPED_TRACE(a);
        const TProgramRun c = RunCurve(a);
        const TProgramRun comma = RunCurve(a, "LC_ALL=" + locale);
        EXPECT_EQ(comma.status, 0) << comma.err;
        EXPECT_EQ(comma.out, c.out);
    }
    // --order refuses "1,5" under the comma locale, as the other options refuse a comma.
    const TProgramRun refused = RunCurve("--method exact --order 1,5", "LC_ALL=" + locale);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "'1,5' は数値ではありません\n");
}

}  // namespace
