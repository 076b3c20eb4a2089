// tscsim-analyze as scripts use it: curves written by tscsim-curve analysed
// back to the trap they came from, its JSON against the analysis library's
// own values, the heating-rate method over several files, the file options,
// and the exit statuses with their messages.
#include <cmath>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "analysis/Analysis.h"
#include "core/PhysicalConstants.h"
#include "fileio/MeasuredCurve.h"
#include "kinetics/Trap.h"
#include "support/Files.h"
#include "support/Locales.h"
#include "support/Programs.h"

namespace {

using nlohmann::json;

// Runs the analyze program once. As the tests below use it, `prefix` carries an environment
// setting such as LC_ALL=…, and `redirect` names where standard output goes, such as /dev/full.
TProgramRun Analyze(const std::string& args, const std::string& prefix = "", const std::string& redirect = "")
{
    return RunProgram(TSCSIM_ANALYZE_PROGRAM, args, prefix, redirect);
}

// The directory of public glow-curve files, fixed by the build through a macro.
const std::string kGlowCurves = TSCSIM_GLOW_CURVES_DIR;

// gtest builds a fresh fixture for each test, so each test writes its files into its own temporary
// directory and no file outlives the test.
class AnalyzeCommand : public ::testing::Test {
protected:
    // The exact curve of the window's trap (0.8 eV, 1e8 Hz, 1e13 /cm², 1e-6 m²)
    // at `beta` K/min from 200 to 500 K, as tscsim-curve writes it.
    std::string ExactCurve(const std::string& name, const std::string& beta, const std::string& more = "")
    {
        // The curve program writes to standard output, and the redirect puts that output into this
        // file. The path comes back even when the run failed; the EXPECT then records the failure
        // and the later read of the file fails as well.
        const std::string path = dir_.Path(name);
        const TProgramRun r = RunProgram(TSCSIM_CURVE_PROGRAM, "--method exact --tend 500 --beta " + beta + " " + more,
                                         "", ShellWord(path));
        EXPECT_EQ(r.status, 0) << r.err;
        return path;
    }

    // Writes `text` byte for byte and returns the path, so a call can sit inside an argument list.
    std::string Write(const std::string& name, const std::string& text)
    {
        WriteFileBytes(dir_.Path(name), text);
        return dir_.Path(name);
    }

    // Checks the status first and then parses. A failed run usually leaves standard output empty,
    // and nlohmann's parse throws on empty input, which ends the test with the parse error after
    // the status message.
    static json Json(const TProgramRun& r)
    {
        EXPECT_EQ(r.status, 0) << r.err;
        return json::parse(r.out);
    }

    // Owned by the fixture; every path that ExactCurve and Write hand out lies inside it.
    TTempDir dir_;
};

// The library's analysis of a file, as the command must report it.
analysis::TCurveAnalysis LibraryAnalysis(const std::string& path, double beta, double area)
{
    // Follows the command's own path: read, sort by temperature, prepare, analyse. The sort
    // matters because the command analyses the sorted points, as
    // BackwardStepsAreAWarningNotAnError checks, so the values compared bit for bit come from the
    // same order.
    const fileio::TMeasuredCurve sorted = fileio::SortedByTemperature(fileio::ReadMeasuredCurve(path));
    analysis::TAnalysisSettings settings;
    settings.betaKPerMin = beta;
    settings.area = area;
    return analysis::AnalyzeCurve(analysis::PrepareCurve(sorted.T, sorted.I), settings);
}

// Returning NAN instead of calling get<double> on a null or string value keeps a wrong JSON type
// as one test failure. Any later comparison with NAN then fails too, and nothing throws.
double Number(const json& value)
{
    EXPECT_TRUE(value.is_number()) << value.dump();
    return value.is_number() ? value.get<double>() : NAN;
}

TEST_F(AnalyzeCommand, RecoversTheTrapOfACurveTheCurveCommandWrote)
{
    const std::string file = ExactCurve("exact.txt", "2");
    const json j = Json(Analyze("--json --beta 2 --area 1e-6 " + ShellWord(file)));
    // The trap the fixture's curve command writes by default, as its comment gives it.
    const double E = 0.8, nu = 1e8, Nt = 1e13, S = 1e-6;

    ASSERT_EQ(j["peaks"].size(), 1u) << j.dump(2);
    const json& peak = j["peaks"][0];
    // The exact peak of the same trap, heated from 200 K at 2 K/min with area S.
    const kinetics::TPeak truth = kinetics::PeakOf({kinetics::TKinetics::FirstOrder, E, nu, Nt}, {200, 2, S});
    EXPECT_NEAR(Number(peak["Tm"]), truth.Tm, 0.01);
    EXPECT_NEAR(Number(peak["Im"]) / truth.Im, 1.0, 1e-6);
    // Chen's first-order formulas at E/kTm = 25: within their known 2 %.
    for (const char* key : {"E_tau", "E_delta", "E_omega"})
        EXPECT_NEAR(Number(peak[key]) / E, 1.0, 0.02) << key;
    EXPECT_NEAR(Number(peak["order"]), 1.0, 0.03);
    // Chen's widths are tau = Tm − T1, delta = T2 − Tm and omega = T2 − T1, so tau + delta equals
    // omega up to rounding.
    EXPECT_NEAR(Number(peak["tau"]) + Number(peak["delta"]), Number(peak["omega"]), 1e-9);
    EXPECT_TRUE(peak["reason"].is_null());

    EXPECT_NEAR(Number(j["initial_rise"]["E"]) / E, 1.0, 0.01);
    EXPECT_NEAR(Number(j["bucci"]["E"]) / E, 1.0, 1e-3);
    EXPECT_NEAR(Number(j["bucci"]["nu"]) / nu, 1.0, 0.05);
    // Run to exhaustion, the curve releases all the trapped charge.
    EXPECT_NEAR(Number(j["charge"]["Q"]) / (core::kElementaryCharge * Nt * 1e4 * S), 1.0, 1e-9);
    EXPECT_NEAR(Number(j["charge"]["Nt"]) / Nt, 1.0, 1e-9);
    // One curve is no heating-rate line.
    EXPECT_TRUE(j["heating_rate"]["E"].is_null());
    // The method's reason is the command's fixed message for fewer than two curves at different
    // rates.
    EXPECT_EQ(j["heating_rate"]["reason"], "昇温速度の違う曲線が 2 つ以上必要です");
    EXPECT_EQ(j["warnings"], json::array());
}

// The document holds the library's numbers, each to the last bit.
TEST_F(AnalyzeCommand, JsonHoldsTheLibrarysValues)
{
    // --order 1.6 and --et 0.7 change the written trap, so this curve has a peak that the
    // first-order constants misjudge.
    const std::string file = ExactCurve("exact.txt", "2", "--order 1.6 --et 0.7");
    const json j = Json(Analyze("--json --beta 2 --area 1e-6 " + ShellWord(file)));
    const analysis::TCurveAnalysis a = LibraryAnalysis(file, 2, 1e-6);
    ASSERT_EQ(j["peaks"].size(), a.search.peaks.size());
    for (std::size_t i = 0; i < a.search.peaks.size(); ++i) {
        const analysis::TPeak& p = a.search.peaks[i];
        const json& q = j["peaks"][i];
        // EXPECT_EQ, not NEAR: the JSON must print each double with enough digits to read back the
        // identical value.
        EXPECT_EQ(Number(q["Tm"]), p.Tm);
        EXPECT_EQ(Number(q["Im"]), p.Im);
        EXPECT_EQ(Number(q["T1"]), *p.T1);
        EXPECT_EQ(Number(q["T2"]), *p.T2);
        EXPECT_EQ(Number(q["mu_g"]), *p.MuG());
        EXPECT_EQ(Number(q["E_tau"]), *a.shapes[i].generalOrder.tau);
        EXPECT_EQ(Number(q["E_delta"]), *a.shapes[i].generalOrder.delta);
        EXPECT_EQ(Number(q["E_omega"]), *a.shapes[i].generalOrder.omega);
        EXPECT_EQ(Number(q["order"]), *a.shapes[i].order);
    }
    EXPECT_NEAR(Number(j["peaks"][0]["order"]), 1.6, 0.05);
    // At b = 1.6 the general-order constants are the ones that find the trap,
    // within Chen's 5 %; the first-order ones miss it by far more.
    for (const char* key : {"E_tau", "E_delta", "E_omega"})
        EXPECT_NEAR(Number(j["peaks"][0][key]) / 0.7, 1.0, 0.05) << key;
    // The first-order constants applied to a b = 1.6 peak; delta misses by more than 20 % and tau
    // by more than 5 %.
    EXPECT_GT(std::fabs(*a.shapes[0].firstOrder.delta / 0.7 - 1), 0.2);
    EXPECT_GT(std::fabs(*a.shapes[0].firstOrder.tau / 0.7 - 1), 0.05);
    EXPECT_EQ(Number(j["initial_rise"]["E"]), a.initialRise.E);
    EXPECT_EQ(Number(j["initial_rise"]["E_err"]), a.initialRise.E_err);
    EXPECT_EQ(Number(j["initial_rise"]["T_from"]), a.initialRise.T_from);
    EXPECT_EQ(Number(j["initial_rise"]["T_to"]), a.initialRise.T_to);
    EXPECT_EQ(j["initial_rise"]["points"], a.initialRise.points);
    EXPECT_EQ(Number(j["bucci"]["E"]), a.bucci.E);
    EXPECT_EQ(Number(j["bucci"]["E_err"]), a.bucci.E_err);
    EXPECT_EQ(Number(j["bucci"]["nu"]), *a.bucci.nu);
    EXPECT_EQ(Number(j["charge"]["Q"]), *a.charge.Q);
    EXPECT_EQ(Number(j["charge"]["Nt"]), *a.charge.Nt);
    // The initial rise does not care for the order; the rise fraction counts.
    EXPECT_NEAR(Number(j["initial_rise"]["E"]) / 0.7, 1.0, 0.01);
    // A smaller rise fraction keeps only the lower part of the rise, so T_to drops and the
    // estimate comes closer to the trap's 0.7 eV. This run gives no --area, which the initial rise
    // does not use.
    const json low = Json(Analyze("--json --rise-fraction 0.02 --beta 2 " + ShellWord(file)));
    EXPECT_LT(std::fabs(Number(low["initial_rise"]["E"]) / 0.7 - 1), std::fabs(a.initialRise.E / 0.7 - 1));
    EXPECT_LT(Number(low["initial_rise"]["T_to"]), a.initialRise.T_to);
}

// Exactly the documented keys, and a reason beside every method's numbers.
TEST_F(AnalyzeCommand, JsonHasTheDocumentedKeys)
{
    // Collects an object's key names into a set, so the comparisons ignore key order and fail on
    // any extra or missing key.
    const auto keys = [](const json& object) {
        std::set<std::string> names;
        for (const auto& item : object.items())
            names.insert(item.key());
        return names;
    };
    const std::set<std::string> peak = {"Tm",   "Im",    "T1",      "T2",      "tau",   "delta", "omega",
                                        "mu_g", "E_tau", "E_delta", "E_omega", "order", "reason"};
    const std::set<std::string> rise = {"E", "E_err", "T_from", "T_to", "points", "reason"};
    const std::set<std::string> bucci = {"E", "E_err", "nu", "reason"};
    const std::set<std::string> rate = {"E", "E_err", "nu", "points", "reason"};
    const std::set<std::string> charge = {"Q", "Nt", "reason"};

    // Two curves of the same trap at 1 and 4 K/min, so the two-file run has two rates to fit a
    // line through.
    const std::string a = ExactCurve("a.txt", "1"), b = ExactCurve("b.txt", "4");
    const json one = Json(Analyze("--json " + ShellWord(a)));
    EXPECT_EQ(keys(one),
              (std::set<std::string>{"peaks", "initial_rise", "bucci", "heating_rate", "charge", "warnings"}));
    // With more than one file, the top level holds only the per-file array and the shared
    // heating-rate result, and each file gives its own rate through FILE@BETA.
    const json two = Json(Analyze("--json " + ShellWord(a + "@1") + " " + ShellWord(b + "@4")));
    EXPECT_EQ(keys(two), (std::set<std::string>{"files", "heating_rate"}));
    ASSERT_EQ(two["files"].size(), 2u);
    for (const json& file : two["files"]) {
        EXPECT_EQ(keys(file),
                  (std::set<std::string>{"file", "beta", "peaks", "initial_rise", "bucci", "charge", "warnings"}));
        EXPECT_EQ(keys(file["peaks"][0]), peak);
        EXPECT_EQ(keys(file["initial_rise"]), rise);
        EXPECT_EQ(keys(file["bucci"]), bucci);
        EXPECT_EQ(keys(file["charge"]), charge);
    }
    EXPECT_EQ(keys(one["peaks"][0]), peak);
    EXPECT_EQ(keys(one["heating_rate"]), rate);
    EXPECT_EQ(keys(two["heating_rate"]), rate);
    // Each point of the line carries only its rate and its peak temperature.
    for (const auto& p : two["heating_rate"]["points"])
        EXPECT_EQ(keys(p), (std::set<std::string>{"beta", "Tm"}));

    // Without β and S: ν, Q and Nt are null, and the reason says what is missing.
    EXPECT_FALSE(one["bucci"]["E"].is_null());
    EXPECT_TRUE(one["bucci"]["nu"].is_null());
    EXPECT_EQ(one["bucci"]["reason"], "頻度因子には昇温速度が必要です");
    EXPECT_TRUE(one["charge"]["Q"].is_null());
    EXPECT_TRUE(one["charge"]["Nt"].is_null());
    EXPECT_EQ(one["charge"]["reason"], "電荷には昇温速度が必要です");
    // A rate without an area is enough for Q but not for Nt, and the reason names the missing
    // area.
    const json noArea = Json(Analyze("--json --beta 1 " + ShellWord(a)));
    EXPECT_FALSE(noArea["charge"]["Q"].is_null());
    EXPECT_TRUE(noArea["charge"]["Nt"].is_null());
    EXPECT_EQ(noArea["charge"]["reason"], "トラップ密度には電極面積が必要です");
}

TEST_F(AnalyzeCommand, SeveralFilesGiveTheHeatingRateMethod)
{
    // --beta 2 applies to each file that has no @BETA of its own; every file here except the 2
    // K/min curve has one.
    std::string args = "--json --area 1e-6 --beta 2";
    const char* rates[] = {"0.5", "1", "2", "5", "10"};
    for (const char* beta : rates) {
        const std::string file = ExactCurve(std::string("curve-") + beta + ".txt", beta);
        // The file at 2 K/min takes --beta; the others their own @BETA.
        args += " " + ShellWord(std::string(beta) == "2" ? file : file + "@" + beta);
    }
    const json j = Json(Analyze(args));
    ASSERT_EQ(j["files"].size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        // Files are reported in the order given, with the paths exactly as passed.
        EXPECT_EQ(j["files"][i]["file"], dir_.Path(std::string("curve-") + rates[i] + ".txt"));
        EXPECT_EQ(Number(j["files"][i]["beta"]), std::stod(rates[i]));
        // Each curve's own charge: the same trap at every rate.
        EXPECT_NEAR(Number(j["files"][i]["charge"]["Nt"]) / 1e13, 1.0, 1e-9);
    }
    const json& h = j["heating_rate"];
    EXPECT_TRUE(h["reason"].is_null()) << h["reason"];
    // From a 1 K grid, to 1e-6.
    EXPECT_NEAR(Number(h["E"]) / 0.8, 1.0, 1e-6);
    EXPECT_NEAR(Number(h["nu"]) / 1e8, 1.0, 1e-4);
    EXPECT_LT(Number(h["E_err"]), 1e-6);
    ASSERT_EQ(h["points"].size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(Number(h["points"][i]["beta"]), std::stod(rates[i]));
        // The method's points take their Tm from each file's first peak, value for value.
        EXPECT_EQ(Number(h["points"][i]["Tm"]), Number(j["files"][i]["peaks"][0]["Tm"]));
    }

    // A file without its heating rate: no line, and the reason names it.
    const std::string a = dir_.Path("curve-1.txt"), b = dir_.Path("curve-5.txt");
    // This run has no --beta, so curve-5.txt has no rate at all; the method is refused, and the
    // reason names that file and the three ways to give a rate.
    const json missing = Json(Analyze("--json " + ShellWord(a + "@1") + " " + ShellWord(b)));
    EXPECT_TRUE(missing["heating_rate"]["E"].is_null());
    EXPECT_EQ(missing["heating_rate"]["reason"],
              "ファイル " + b + " の昇温速度がありません（--beta、FILE@BETA または時間の列）");
    EXPECT_TRUE(missing["files"][1]["beta"].is_null());

    // The table: one block a file, then the method.
    const TProgramRun table = Analyze(args.substr(std::string("--json ").size()));
    // The table run reuses `args` with its leading "--json " cut off; the substr works only
    // because `args` begins with exactly that text.
    EXPECT_EQ(table.status, 0) << table.err;
    // Each file's block header states where its rate came from: --beta or FILE@BETA.
    EXPECT_NE(table.out.find(dir_.Path("curve-2.txt") + ": beta 2 K/min (--beta), area 1e-06 m^2\n"), std::string::npos)
        << table.out;
    EXPECT_NE(table.out.find(dir_.Path("curve-5.txt") + ": beta 5 K/min (FILE@BETA)"), std::string::npos);
    EXPECT_NE(table.out.find("\nHeating rate   E = 0.8 ± "), std::string::npos) << table.out;
}

TEST_F(AnalyzeCommand, TheTableShowsEveryMethod)
{
    const std::string file = ExactCurve("exact.txt", "2");
    const TProgramRun r = Analyze("--beta 2 --area 1e-6 " + ShellWord(file));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const analysis::TCurveAnalysis a = LibraryAnalysis(file, 2, 1e-6);
    // The header lines and the first peak's Tm and Im, as the command prints them for this curve.
    const std::string expected_head = file +
        ": beta 2 K/min (--beta), area 1e-06 m^2\n"
        "Peaks (E from Chen's peak shape, general-order constants; order from mu_g)\n"
        "       Tm [K]      Im [A]  tau [K] delta [K] omega [K]   mu_g E_tau [eV] "
        "E_delta [eV] E_omega [eV] order\n"
        "  1  377.9267  1.3729e-11";
    // Compares only the first expected_head.size() characters, so the rest of the peak row and the
    // method lines are checked separately below.
    EXPECT_EQ(r.out.compare(0, expected_head.size(), expected_head), 0) << r.out;
    EXPECT_NE(r.out.find("\nInitial rise   E = 0.79954 ± "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nBucci          E = 0.8 ± "), std::string::npos);
    EXPECT_NE(r.out.find("\nCharge         Q = 1.602e-08 C, Nt = 1e+13 1/cm^2\n"), std::string::npos) << r.out;
    // A single file prints no heating-rate line at all.
    EXPECT_EQ(r.out.find("Heating rate"), std::string::npos);
    // A curve without a peak still gets its table, with the reasons.
    const std::string flat = Write("flat.txt", "300 0\n301 0\n302 0\n303 0\n304 0\n305 0\n");
    const TProgramRun none = Analyze(ShellWord(flat));
    EXPECT_EQ(none.status, 0);
    EXPECT_NE(none.out.find("Peaks: none (曲線に正のピークがありません)"), std::string::npos) << none.out;
}

TEST_F(AnalyzeCommand, FileOptions)
{
    // Columns t [s], I, T [°C] with a time column heated at 2 K/min: the
    // time column's heating rate, the temperatures from °C.
    const std::string kelvin = ExactCurve("exact.txt", "2");
    const fileio::TMeasuredCurve curve = fileio::ReadMeasuredCurve(kelvin);
    std::string text = "# t [s], I [A], T [°C]\n";
    char line[128];
    for (std::size_t i = 0; i < curve.T.size(); ++i) {
        // At 2 K/min one kelvin takes 30 s, so t = (T − 200)·30 from T0 = 200 K; for example T =
        // 300 K gives 3000 s. %.17g prints enough digits to read each double back unchanged.
        std::snprintf(line, sizeof line, "%.17g,%.17g,%.17g\n", (curve.T[i] - 200) * 30, curve.I[i],
                      curve.T[i] - 273.15);
        text += line;
    }
    const std::string celsius = Write("celsius.csv", text);
    const json k = Json(Analyze("--json --beta 2 " + ShellWord(kelvin)));
    const json c = Json(Analyze("--json --celsius --columns 3,2,1 " + ShellWord(celsius)));
    // A tolerance rather than equality, because converting through °C and back rounds.
    EXPECT_NEAR(Number(c["peaks"][0]["Tm"]), Number(k["peaks"][0]["Tm"]), 1e-9);
    // β from the time column gives the charge --beta 2 gives.
    EXPECT_NEAR(Number(c["charge"]["Q"]) / Number(k["charge"]["Q"]), 1.0, 1e-9);
    const TProgramRun table = Analyze("--celsius --columns 3,2,1 " + ShellWord(celsius));
    EXPECT_NE(table.out.find(": beta 2 K/min (time column), area not given\n"), std::string::npos) << table.out;
    // --beta wins over the time column, FILE@BETA over both.
    EXPECT_NE(Analyze("--beta 3 --celsius --columns 3,2,1 " + ShellWord(celsius)).out.find("beta 3 K/min (--beta)"),
              std::string::npos);
    EXPECT_NE(
        Analyze("--beta 3 --celsius --columns 3,2,1 " + ShellWord(celsius + "@4")).out.find("beta 4 K/min (FILE@BETA)"),
        std::string::npos);
    // A name with an "@" of its own is that file.
    const std::string odd = Write("odd@2.txt", SlurpFile(kelvin));
    const TProgramRun named = Analyze(ShellWord(odd));
    EXPECT_EQ(named.status, 0) << named.err;
    EXPECT_NE(named.out.find("odd@2.txt: beta not given"), std::string::npos) << named.out;
}

// Real files have backward steps: a warning on standard error and in the
// document, and the analysis of the points sorted.
TEST_F(AnalyzeCommand, BackwardStepsAreAWarningNotAnError)
{
    const std::string kelvin = ExactCurve("exact.txt", "2");
    std::vector<std::string> lines;
    {
        std::istringstream in(SlurpFile(kelvin));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
    }
    std::swap(lines[100], lines[101]);
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    const std::string shuffled = Write("shuffled.txt", text);
    const TProgramRun r = Analyze("--json --beta 2 " + ShellWord(shuffled));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string warning =
        "ファイル " + shuffled + " の 102 行目: 温度が前の点より上がっていません（301 の次に 300）";
    EXPECT_EQ(r.err, "tscsim-analyze: " + warning + "\n");
    const json j = json::parse(r.out);
    EXPECT_EQ(j["warnings"], json::array({warning}));
    const json sorted = Json(Analyze("--json --beta 2 " + ShellWord(kelvin)));
    // The analysis works on the points after sorting, so its results match those of the unshuffled
    // file exactly.
    EXPECT_EQ(j["peaks"], sorted["peaks"]);
    EXPECT_EQ(j["bucci"], sorted["bucci"]);
    EXPECT_EQ(j["charge"], sorted["charge"]);
}

TEST_F(AnalyzeCommand, PublicGlowCurve)
{
    // GLOCANIN x001: one first-order peak, E = 1.1822 eV at 490.47 K.
    const json j = Json(Analyze("--json --beta 60 " + ShellWord(kGlowCurves + "/glocanin-x001.csv")));
    ASSERT_EQ(j["peaks"].size(), 1u);
    EXPECT_NEAR(Number(j["peaks"][0]["Tm"]), 490.47, 0.05);
    EXPECT_NEAR(Number(j["peaks"][0]["E_omega"]) / 1.1822, 1.0, 0.02);
    EXPECT_NEAR(Number(j["initial_rise"]["E"]) / 1.1822, 1.0, 0.01);
    EXPECT_NEAR(Number(j["bucci"]["E"]) / 1.1822, 1.0, 0.01);
}

TEST_F(AnalyzeCommand, GoodAndBadInvocations)
{
    const std::string good = ExactCurve("good.txt", "2");
    const std::string nan = Write("nan.txt", "300 1\n301 nan\n302 1\n303 1\n304 1\n");
    const std::string oneColumn = Write("one.txt", "300\n301\n302\n303\n304\n");
    // Three points, below the five the command requires.
    const std::string few = Write("few.txt", "300 1\n301 2\n302 1\n");
    const std::string g = " " + ShellWord(good);
    struct Case {
        std::string args;
        int status;
        std::string err;  // the first line of standard error
    } cases[] = {
        {"", 2, "tscsim-analyze: FILE is required"},
        {"--json", 2, "tscsim-analyze: FILE is required"},
        {"--frobnicate" + g, 2, "tscsim-analyze: The following argument was not expected: --frobnicate"},
        {"--beta" + g, 2, "tscsim-analyze: FILE is required"},
        {ShellWord(dir_.Path("missing.txt")), 1, "ファイル " + dir_.Path("missing.txt") + " は開けません"},
        {ShellWord(good + "@abc"), 1, "ファイル " + good + "@abc は開けません"},
        {ShellWord(nan), 1, "ファイル " + nan + " の 2 行目: 'nan' は有限の数値ではありません"},
        {ShellWord(oneColumn), 1, "ファイル " + oneColumn + " の 1 行目: 1 列しかありません（2 列目まで必要です）"},
        {ShellWord(few), 1, "ファイル " + few + " の測定点は 3 点です（3 行目まで）: 5 点以上必要です"},
        {"--beta abc" + g, 1, "'abc' は数値ではありません"},
        {"--beta 0" + g, 1, "昇温速度は正の有限の値にしてください（0 K/min）"},
        {ShellWord(good + "@-2"), 1, "昇温速度は正の有限の値にしてください（-2 K/min）"},
        {"--area -1e-6" + g, 1, "電極面積は正の有限の値にしてください（-1e-06 m²）"},
        {"--rise-fraction 1.5" + g, 1, "初期上昇法の割合は 0 より大きく 1 より小さくしてください（1.5）"},
        {"--columns 1" + g, 1, "列の指定 '1' は T,I[,t[,σ]] の列番号（1 から、t と σ は 0 でなし）にしてください"},
        {"--columns 1,x" + g, 1, "'x' は数値ではありません"},
        {"--columns 1,3" + g, 1, "ファイル " + good + " の 1 行目: 2 列しかありません（3 列目まで必要です）"},
        {"--columns=1,2 --beta=2 --area=1e-6 --rise-fraction=0.05" + g, 0, ""},
        {"--json --json" + g, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const TProgramRun r = Analyze(c.args);
        EXPECT_EQ(r.status, c.status);
        // Only the first line of standard error is compared. If there is no newline, find returns
        // npos and substr keeps the whole text.
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.err);
        // A failing run prints nothing on standard output, not even part of a table or document.
        if (c.status != 0) {
            EXPECT_EQ(r.out, "");
        }
        // Status 2 marks errors in the command line; these, and only these, also print the usage
        // text.
        if (c.status == 2) {
            EXPECT_NE(r.err.find("\nusage: tscsim-analyze [OPTIONS] FILE..."), std::string::npos);
        }
    }
    const TProgramRun help = Analyze("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: tscsim-analyze"), std::string::npos);
    // Writing to /dev/full fails. The table, the JSON and even --help must notice the failed write
    // and exit 1 with the write-error message, not exit 0.
    for (const char* args : {"", "--json", "--help"}) {
        const TProgramRun full = Analyze(std::string(args) + g, "", "/dev/full");
        EXPECT_EQ(full.status, 1) << args;
        EXPECT_EQ(full.err, "ストリームへの書き込みエラー\n") << args;
    }
}

TEST_F(AnalyzeCommand, NumbersUseAPointWhateverTheLocale)
{
    // A locale whose decimal separator is a comma; the empty check asserts that it could be
    // installed.
    const std::string locale = InstallTestLocale("de_DE");
    ASSERT_FALSE(locale.empty());
    const std::string file = ShellWord(ExactCurve("exact.txt", "2"));
    for (const std::string& args : {"--json --beta 2.5 --area 1e-6 " + file, "--beta 2.5 " + file}) {
        SCOPED_TRACE(args);
        const TProgramRun c = Analyze(args);
        // Under that locale, the output must be identical, byte for byte, to the run without it,
        // in both the JSON and the table.
        const TProgramRun comma = Analyze(args, "LC_ALL=" + locale);
        EXPECT_EQ(comma.status, 0) << comma.err;
        EXPECT_EQ(comma.out, c.out);
    }
    // Input is read with a point too: "2,5" is refused under the comma locale instead of being
    // read as 2.5.
    EXPECT_EQ(Analyze("--beta 2,5 " + file, "LC_ALL=" + locale).status, 1);
}

}  // namespace
