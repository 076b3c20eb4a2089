// tscsim-fit as scripts use it: the JSON document with the keys the users
// were promised and null for what does not apply, the components CSV and
// its atomic write, the table, the exit statuses 0/3/1/2 with their
// messages, the time limit across starts, the scan, and numbers with "."
// under a decimal-comma locale.
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/Files.h"
#include "support/Locales.h"
#include "support/Programs.h"

namespace {

// Keys in the order the document has them.
using json = nlohmann::ordered_json;

// TSCSIM_GLOW_CURVES_DIR is set by the build, and the reference curves are read from that folder.
// Each path goes through ShellWord because Fit passes one command-line string, so a folder name
// with spaces still stays a single argument.
const std::string kGlowCurves = TSCSIM_GLOW_CURVES_DIR;
const std::string kX001 = ShellWord(kGlowCurves + "/glocanin-x001.csv");
const std::string kX002 = ShellWord(kGlowCurves + "/glocanin-x002.csv");
const std::string kX009 = ShellWord(kGlowCurves + "/glocanin-x009.csv");

// prefix is text placed ahead of the command. The tests use it for a shell limit ("ulimit -f 4;")
// or an environment setting ("LC_ALL=..."). The result carries the exit status, standard output
// and standard error.
TProgramRun Fit(const std::string& args, const std::string& prefix = "")
{
    return RunProgram(TSCSIM_FIT_PROGRAM, args, prefix);
}

// A JSON run must leave standard error empty. EXPECT_EQ only records a failure, so parse still
// runs; it throws if standard output is not one JSON document, and that also fails the test.
json Json(const TProgramRun& r)
{
    EXPECT_EQ(r.err, "");
    return json::parse(r.out);
}

// Because json is ordered_json, iteration yields keys in the order the program wrote them.
// Comparing this vector therefore checks order as well as presence.
std::vector<std::string> Keys(const json& object)
{
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it)
        keys.push_back(it.key());
    return keys;
}

// The document without what differs from run to run.
json Repeatable(json document)
{
    // Elapsed time is the only key removed. Two runs of the same fit must match in every other
    // value, down to the exact double of each number.
    document.erase("seconds");
    return document;
}

// Splits on '\n' only, and a final newline adds no empty last element. A CSV with a header and 256
// rows therefore gives 257 lines.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Every component object must have exactly these keys in this order. Values that do not apply to a
// model stay present as null rather than being left out.
const std::vector<std::string> kComponentKeys = {
    "model",     "Im", "Im_err", "Tm",    "Tm_err",    "E",  "E_err",  "b",  "b_err",  "sigma",
    "sigma_err", "R",  "R_err",  "alpha", "alpha_err", "nu", "nu_err", "Nt", "Nt_err", "at_bound"};

TEST(FitCommand, JsonHasThePromisedKeysAndNullForWhatDoesNotApply)
{
    // b, sigma, nu and Nt say which optional parameters the case must report as numbers; false
    // means the key must hold null.
    struct TCase {
        std::string args;
        bool b, sigma, nu, Nt;
    };
    // Per the flags, --beta alone brings nu, and --beta with --area brings Nt too. --model general
    // adds b, second order shows b without an error, and gaussian adds sigma.
    const TCase cases[] = {
        {"--tm 417,457,484,512 " + kX002, false, false, false, false},
        {"--tm 417,457,484,512 --beta 2 " + kX002, false, false, true, false},
        {"--beta 2 --area 1e-4 " + kX001, false, false, true, true},
        {"--model general --beta 2 --area 1e-4 " + kX001, true, false, true, true},
        {"--model second " + kX001, true, false, false, false},
        {"--model gaussian --starts 2 " + kX001, false, true, false, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.args);
        const TProgramRun r = Fit("--json " + c.args);
        ASSERT_EQ(r.status, 0) << r.err;
        const json d = Json(r);
        // The keys the issue lists, in its order (more may come between).
        std::size_t at = 0;
        const std::vector<std::string> keys = Keys(d);
        for (const char* key :
             {"fom", "ssr", "chi2_reduced", "r2", "converged", "iterations", "starts", "components", "background"}) {
            const auto found = std::find(keys.begin() + std::ptrdiff_t(at), keys.end(), key);
            ASSERT_NE(found, keys.end()) << key;
            at = std::size_t(found - keys.begin());
        }
        EXPECT_TRUE(d["fom"].is_number());
        // A first-order curve: the other kinetics fit it less well (second
        // order far less), but they fit.
        EXPECT_LE(d["fom"].get<double>(), c.args.find("--model") == std::string::npos ? 0.0105 : 25);
        EXPECT_TRUE(d["converged"].get<bool>());
        EXPECT_TRUE(d["iterations"].is_number_integer());
        EXPECT_TRUE(d["background"].is_object());
        ASSERT_TRUE(d["components"].is_array());
        for (const json& component : d["components"]) {
            EXPECT_EQ(Keys(component), kComponentKeys);
            for (const char* key : {"Im", "Im_err", "Tm", "Tm_err", "E", "E_err"})
                EXPECT_TRUE(component[key].is_number()) << key;
            EXPECT_EQ(component["b"].is_number(), c.b);
            EXPECT_EQ(component["sigma"].is_number(), c.sigma);
            EXPECT_EQ(component["sigma_err"].is_number(), c.sigma);
            EXPECT_EQ(component["nu"].is_number(), c.nu);
            EXPECT_EQ(component["nu_err"].is_number(), c.nu);
            EXPECT_EQ(component["Nt"].is_number(), c.Nt);
            EXPECT_EQ(component["Nt_err"].is_number(), c.Nt);
            // Second order's b is fixed: a value, no error.
            EXPECT_EQ(component["b_err"].is_number(), c.b && c.args.find("second") == std::string::npos);
            // at_bound must be an array for every component and case, whether or not anything is
            // listed in it.
            EXPECT_TRUE(component["at_bound"].is_array());
        }
    }
}

TEST(FitCommand, ReportsTheSameFitAsTheTableAndTheJson)
{
    // The same arguments run once as a table and once as JSON. The JSON values are the reference
    // for the numbers printed in the table.
    const TProgramRun table = Fit("--tm 417,457,484,512 " + kX002);
    const TProgramRun js = Fit("--json --tm 417,457,484,512 " + kX002);
    ASSERT_EQ(table.status, 0) << table.err;
    const json d = Json(js);
    const std::vector<std::string> lines = Lines(table.out);
    EXPECT_NE(table.out.find("Fit:    converged;"), std::string::npos);
    // A header line and one line per component, E shown to the digits its
    // error leaves.
    const auto header =
        std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("#", 0) == 0; });
    // rfind at position 0 is only a starts-with test, so the header is the first line beginning
    // with '#'. The four component rows are taken to follow it directly.
    ASSERT_NE(header, lines.end()) << table.out;
    EXPECT_NE(header->find("E [eV]"), std::string::npos);
    for (std::size_t c = 0; c < 4; ++c) {
        const std::string& line = *(header + std::ptrdiff_t(c + 1));
        // Each row starts with its 1-based component number and three spaces before the model
        // name, e.g. "1   first".
        EXPECT_EQ(line.rfind(std::to_string(c + 1) + "   first", 0), 0u) << line;
        // "1.48319 ± 0.00014": the value to the digits its error leaves.
        const std::string cell = Split(line.substr(line.rfind("   ") + 3), ' ')[0];
        const std::string error = line.substr(line.rfind(' ') + 1);
        const json& component = d["components"][c];
        // The printed E may differ from the JSON value by at most a tenth of the JSON error.
        EXPECT_NEAR(std::strtod(cell.c_str(), nullptr), component["E"].get<double>(),
                    component["E_err"].get<double>() / 10)
            << line;
        // The printed error is checked as a ratio: it must lie within 5 % of the JSON error.
        EXPECT_NEAR(std::strtod(error.c_str(), nullptr) / component["E_err"].get<double>(), 1, 0.05) << line;
        // Every "value ± error" in fixed notation ends both at one place.
        std::size_t from = 0;
        // pm walks each " ± " in the row, and restarting the search at pm + 1 moves past the one
        // just handled.
        for (std::size_t pm; (pm = line.find(" ± ", from)) != std::string::npos; from = pm + 1) {
            // The number before " ± " runs from just after the previous space up to pm, e.g.
            // 1.48319.
            const std::string before = line.substr(line.rfind(' ', pm - 1) + 1, pm - line.rfind(' ', pm - 1) - 1);
            // pm + 4 skips the separator: a space, the two UTF-8 bytes of ±, and another space.
            const std::string after = Split(line.substr(pm + 4), ' ')[0];
            // Pairs with an 'e' on either side are in exponent notation and are left out of the
            // decimal-count comparison.
            if (before.find('e') != std::string::npos || after.find('e') != std::string::npos)
                continue;
            auto decimals = [](const std::string& t) {
                // Counts the digits after the point, or gives zero when there is no point: 1.48319
                // and 0.00014 both give 5.
                return t.find('.') == std::string::npos ? 0 : t.size() - t.find('.') - 1;
            };
            EXPECT_EQ(decimals(before), decimals(after)) << before << " ± " << after;
        }
    }
    // The table must show the figure of merit as FOM 0.0100.
    EXPECT_NE(table.out.find("FOM 0.0100"), std::string::npos);
}

// The table's closing note names what ν and Nt still need: ν the heating
// rate, Nt the heating rate and the electrode area.
TEST(FitCommand, TheTableSaysWhatNuAndNtNeed)
{
    const std::string needBoth =
        "nu needs the heating rate (--beta or a time column); Nt also the electrode area (--area)";
    const std::string needArea = "Nt needs the electrode area (--area)";
    // both and area say which of the two notes must appear. Without --beta the combined note shows
    // whether or not --area is given. With --beta only the area note can remain, and with both
    // options neither shows.
    struct TCase {
        std::string args;
        bool both, area;
    } cases[] = {
        {"", true, false},
        {"--area 1e-4 ", true, false},
        {"--beta 2 ", false, true},
        {"--beta 2 --area 1e-4 ", false, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.args);
        // A non-empty args ends with a space, so kX001 stays a separate word; the empty case
        // passes the file alone.
        const TProgramRun r = Fit(c.args + kX001);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out.find(needBoth) != std::string::npos, c.both) << r.out;
        EXPECT_EQ(r.out.find(needArea) != std::string::npos, c.area) << r.out;
    }
}

TEST(FitCommand, ComponentsCsvHoldsTheCurvesAndIsWrittenAtomically)
{
    // The folder holds the outputs, and its Entries listing later checks that nothing else was
    // left in it.
    TTempDir dir;
    const std::string out = dir.Path("curves.csv");
    // A constant background makes the background column one of the terms summed into fitted below.
    const TProgramRun r =
        Fit("--background constant --tm 417,457,484,512 --components " + ShellWord(out) + " " + kX002);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> lines = Lines(ReadFileBytes(out));
    // 257 lines: the header and one row per point of the curve file.
    ASSERT_EQ(lines.size(), 257u);
    EXPECT_EQ(lines[0], "T,measured,fitted,component_1,component_2,component_3,component_4,background,residual");
    // Line i of the input and line i of the output describe the same point, since both have a
    // single header line.
    const std::vector<std::string> file = Lines(ReadFileBytes(kGlowCurves + "/glocanin-x002.csv"));
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> cells = Split(lines[i], ',');
        ASSERT_EQ(cells.size(), 9u) << lines[i];
        std::vector<double> v;
        for (const std::string& cell : cells) {
            // strtod, not stod: a component's far tail may be subnormal.
            char* end = nullptr;
            v.push_back(std::strtod(cell.c_str(), &end));
            // end must reach the terminator, so a cell with trailing text fails.
            EXPECT_EQ(*end, '\0') << cell;
        }
        // T and the measured value as the file has them, the fit the sum of
        // its parts, the residual what is left.
        const std::vector<std::string> point = Split(file[i], ',');
        // T and measured must parse to exactly the input's doubles, so the CSV reproduces them
        // without rounding.
        EXPECT_EQ(v[0], std::strtod(point[0].c_str(), nullptr));
        EXPECT_EQ(v[1], std::strtod(point[1].c_str(), nullptr));
        // fitted is the sum of the four components and the background. The tolerance is a relative
        // 1e-9 plus an absolute 1e-12 for points where the fit is near zero.
        EXPECT_NEAR(v[2], v[3] + v[4] + v[5] + v[6] + v[7], 1e-9 * std::fabs(v[2]) + 1e-12);
        // residual is measured minus fitted, within a relative 1e-12 plus an absolute 1e-12.
        EXPECT_NEAR(v[8], v[1] - v[2], 1e-12 * std::fabs(v[1]) + 1e-12);
    }

    // A write that fails (a file-size limit) leaves the old file whole, and
    // no temporary file beside it.
    WriteFileBytes(out, "old\n");
    // The prefix runs in the same shell before the program, so the file-size limit applies to it
    // and the CSV write fails partway.
    const TProgramRun limited =
        Fit("--tm 417,457,484,512 --components " + ShellWord(out) + " " + kX002, "ulimit -f 4;");
    EXPECT_EQ(limited.status, 1);
    EXPECT_NE(limited.err, "");
    EXPECT_EQ(limited.out, "");
    EXPECT_EQ(ReadFileBytes(out), "old\n");
    // Only curves.csv may remain; a temporary file left by the failed write would show up in this
    // listing.
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"curves.csv"});
    // A folder is not a file to write.
    const TProgramRun folder = Fit("--components " + ShellWord(dir.Path()) + " " + kX001);
    EXPECT_EQ(folder.status, 1);
    // The message is matched by its fixed phrase, not by the folder name.
    EXPECT_NE(folder.err.find("を作成できません"), std::string::npos) << folder.err;
}

TEST(FitCommand, StoppedWithoutConvergingIsStatusThreeWithTheResultMarked)
{
    // The time limit holds across thousands of starts; what was found is
    // printed, marked.
    const TProgramRun table = Fit("--model general --peaks 9 --starts 20000 --all-starts --max-time 0.3 " + kX009);
    EXPECT_EQ(table.status, 3) << table.err;
    EXPECT_NE(table.out.find("NOT CONVERGED"), std::string::npos) << table.out;
    const TProgramRun js = Fit("--json --model general --peaks 9 --starts 20000 --all-starts --max-time 0.3 " + kX009);
    EXPECT_EQ(js.status, 3);
    const json d = Json(js);
    EXPECT_FALSE(d["converged"].get<bool>());
    EXPECT_EQ(d["termination"], "time_limit");
    // Fewer starts than requested were completed, which shows the run ended early.
    EXPECT_LT(d["starts"].get<int>(), 20000);
    // All nine components are still reported, taken from the best result found so far.
    EXPECT_EQ(d["components"].size(), 9u);
    // Within one evaluation of the limit; the margin is for a loaded machine.
    EXPECT_LT(d["seconds"].get<double>(), 0.3 + 2);
}

TEST(FitCommand, EveryParameterFixedEvaluatesTheModel)
{
    // Im1, Tm1 and E1 cover every parameter of the single component set by --tm, so nothing is
    // left to fit.
    const TProgramRun r = Fit("--json --tm 490.47 --fix Im1=10968,Tm1=490.47,E1=1.1822 " + kX001);
    ASSERT_EQ(r.status, 0) << r.err;
    const json d = Json(r);
    // The run must end as not_fitted with zero iterations. E is reported exactly as fixed, and
    // E_err is null because no error is estimated for a fixed value.
    EXPECT_EQ(d["termination"], "not_fitted");
    EXPECT_EQ(d["iterations"], 0);
    EXPECT_EQ(d["components"][0]["E"], 1.1822);
    EXPECT_TRUE(d["components"][0]["E_err"].is_null());
    // The fixed values must still describe the curve with a figure of merit under 0.1.
    EXPECT_LT(d["fom"].get<double>(), 0.1);
}

TEST(FitCommand, ScanComparesOneComponentFewerAndOneMore)
{
    // --scan with four Tm values fits 3, 4 and 5 components, while the main result keeps the four
    // given.
    const TProgramRun r = Fit("--json --scan --tm 417,457,484,512 " + kX002);
    ASSERT_EQ(r.status, 0) << r.err;
    const json d = Json(r);
    ASSERT_EQ(d["scan"].size(), 3u);
    EXPECT_EQ(d["scan"][0]["components"], 3);
    EXPECT_EQ(d["scan"][1]["components"], 4);
    EXPECT_EQ(d["scan"][2]["components"], 5);
    EXPECT_EQ(d["components"].size(), 4u);
    // A peak missing shows plainly.
    EXPECT_GT(d["scan"][0]["bic"].get<double>(), d["scan"][1]["bic"].get<double>() + 100);
    EXPECT_GT(d["scan"][0]["fom"].get<double>(), 10 * d["scan"][1]["fom"].get<double>());
}

TEST(FitCommand, RepeatsExactly)
{
    // Seed and spread are fixed and only the thread count changes, so the documents without
    // seconds must be identical.
    const std::string args = "--json --tm 417,457,484,512 --spread 0.3 --seed 5 " + kX002;
    const json a = Repeatable(Json(Fit(args)));
    EXPECT_EQ(Repeatable(Json(Fit(args + " --threads 1"))), a);
    EXPECT_EQ(Repeatable(Json(Fit(args + " --threads 3"))), a);
}

TEST(FitCommand, ExitStatusesAndMessages)
{
    TTempDir dir;
    const std::string nan = dir.Path("nan.csv");
    WriteFileBytes(nan, "T,I\n300,1\n301,2\n302,nan\n303,2\n304,1\n305,0.5\n");
    // Start rows Im, E, Tm.
    const std::string rows = dir.Path("rows.txt");
    WriteFileBytes(rows, "398 1.38 417\n543 1.48 457\n836 1.58 484\n1623 2.0 512\n");
    // The same with its first row damaged: skipped as a header, and told.
    const std::string damaged = dir.Path("damaged.txt");
    // '39B' makes the first row non-numeric. The expected message shows it skipped as a header
    // with a note, and the bound check then still fails on the next row's E of 1.48.
    WriteFileBytes(damaged, "39B 1.38 417\n543 1.48 457\n836 1.58 484\n1623 2.0 512\n");
    struct TCase {
        std::string args;
        int status;
        std::string err;  // the first line of standard error begins so
    };
    // g starts with a space so it can follow an option directly. The 1e-300 case instead drops
    // kX002's final character, a closing quote, and re-adds it after @1e-300, so the heating rate
    // stays in the same shell word.
    const std::string g = " " + kX002;
    // Status 2 marks a bad command line, and status 1 a problem with files, values or models.
    const TCase cases[] = {
        // Usage: the command line itself.
        {"", 2, "tscsim-fit: FILE is required"},
        {"--bogus" + g, 2, "tscsim-fit: The following argument was not expected: --bogus"},
        {"--model third" + g, 2, "tscsim-fit: --model takes first, second, general, gaussian, otor or mixed"},
        {"--background quadratic" + g, 2, "tscsim-fit: --background takes none, constant, linear or exponential"},
        {"--weights sqrt" + g, 2, "tscsim-fit: --weights takes none, poisson or column"},
        {"--peaks 0" + g, 2, "tscsim-fit: --peaks needs a whole number from 1 to 20, not 0"},
        {"--peaks 21" + g, 2, "tscsim-fit: --peaks needs a whole number from 1 to 20, not 21"},
        {"--peaks 2.5" + g, 2, "tscsim-fit: --peaks needs a whole number from 1 to 20, not '2.5'"},
        {"--starts 0" + g, 2, "tscsim-fit: --starts needs a whole number from 1 to 100000, not 0"},
        {"--starts 99999999999999999999" + g, 2, "tscsim-fit: --starts needs a whole number"},
        {"--seed -1" + g, 2, "tscsim-fit: --seed needs a whole number"},
        {"--spread -0.1" + g, 2, "tscsim-fit: --spread needs a number from 0 to 10, not -0.1"},
        {"--max-time 0" + g, 2, "tscsim-fit: --max-time needs a positive number of seconds, not 0"},
        {"--peaks 4 --tm 400" + g, 2, "tscsim-fit: --peaks, --tm and --start exclude each other"},
        {"--fix Q1=2" + g, 2, "tscsim-fit: --fix: "},
        {"--bounds E=1" + g, 2, "tscsim-fit: --bounds takes NAME=LOWER:UPPER items"},
        // Files and models.
        {"/nonexistent/x.csv", 1, "ファイル /nonexistent/x.csv は開けません"},
        {ShellWord(nan), 1, "ファイル " + nan + " の 4 行目"},
        {"--tm 417,457,484,612" + g, 1, "ピーク 4 の Tm = 612 K がデータの温度範囲 301.01–558.05 K の外です"},
        {"--tm 417,457,484,512 --fix E5=1" + g, 1, "パラメータ E5 の成分はありません（成分は 4 個です）"},
        {"--start " + ShellWord(rows) + " --bounds E2=2:3" + g, 1, "成分 2 の E の開始値 1.48 が範囲 2–3 の外です"},
        {"--start " + ShellWord(damaged) + " --bounds E1=2:3" + g, 1,
         "tscsim-fit: ファイル " + damaged +
             " の 1 行目: 数値の行ではないので見出しとして読み飛ばしました（'39B' は数値ではありません）\n"
             "成分 1 の E の開始値 1.48 が範囲 2–3 の外です"},
        {"--weights column" + g, 1, "σ の列による重みには σ の列が必要です"},
        {"--beta 0" + g, 1, "昇温速度 β は正の数にしてください"},
        {"--area -1 --beta 2" + g, 1, "電極面積 S は正の数にしてください"},
        {kX002.substr(0, kX002.size() - 1) + "@1e-300'", 1,
         "昇温速度 β = 1e-300 K/min は測定の昇温速度としてありえません（0.0001 から 1e+06 K/min まで）"},
        {"--beta 2e6" + g, 1, "昇温速度 β = 2e+06 K/min は測定の昇温速度としてありえません"},
        {"--spread x" + g, 1, "'x' は数値ではありません"},
        {"--columns 1" + g, 1, "列の指定 '1' は T,I[,t[,σ]] の列番号"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.args);
        const TProgramRun r = Fit(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        // Only the start of standard error is compared, so a message may carry more detail after
        // the expected text.
        EXPECT_EQ(r.err.substr(0, c.err.size()), c.err) << r.err;
        EXPECT_EQ(r.out, "");
        // Usage errors must print the usage line after the message, on a later line; other
        // failures must not print it at all.
        if (c.status == 2) {
            EXPECT_NE(r.err.find("\nusage: tscsim-fit [OPTIONS] [FILE...]"), std::string::npos);
        } else {
            EXPECT_EQ(r.err.find("usage:"), std::string::npos);
        }
    }
    const TProgramRun help = Fit("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: tscsim-fit [OPTIONS] [FILE...]"), std::string::npos);
    // Output that cannot be written.
    const TProgramRun full = RunProgram(TSCSIM_FIT_PROGRAM, "--json" + g, "", "/dev/full");
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, "ストリームへの書き込みエラー\n");
}

TEST(FitCommand, AnOutputThatIsAnInputIsRefusedAndTheInputKept)
{
    TTempDir dir;
    const std::string curve = dir.Path("meas.csv");
    const std::string original = ReadFileBytes(kGlowCurves + "/glocanin-x001.csv");
    WriteFileBytes(curve, original);
    const std::string rows = dir.Path("rows.txt");
    WriteFileBytes(rows, "10968 1.18 490\n");
    // A symbolic link and a hard link to the same curve have names that differ from the input's.
    // Refusing them means comparing the files themselves, not their paths.
    ASSERT_EQ(::symlink(curve.c_str(), dir.Path("link.csv").c_str()), 0);
    ASSERT_EQ(::link(curve.c_str(), dir.Path("hard.csv").c_str()), 0);
    struct TCase {
        std::string output;
        std::string args;
        std::string input;  // the file that must stay as it was
    };
    // The outputs reach the input in six ways: the same path, the input with a @2 heating-rate
    // suffix, the symlink, the hard link, a path through ./, and the --start rows file.
    const TCase cases[] = {
        {curve, ShellWord(curve), curve},
        {curve, ShellWord(curve + "@2"), curve},
        {dir.Path("link.csv"), ShellWord(curve), curve},
        {dir.Path("hard.csv"), ShellWord(curve), curve},
        {dir.Path("./meas.csv"), ShellWord(curve), curve},
        {rows, "--start " + ShellWord(rows) + " " + ShellWord(curve), rows},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.output + " " + c.args);
        const std::string before = ReadFileBytes(c.input);
        const TProgramRun r = Fit("--components " + ShellWord(c.output) + " " + c.args);
        EXPECT_EQ(r.status, 1);
        // Each must be refused before anything is written: status 1, the message, no standard
        // output, and the input's bytes unchanged.
        EXPECT_NE(r.err.find("は入力ファイル"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(ReadFileBytes(c.input), before);
    }
    // After all the cases, the copied curve still equals the reference file.
    EXPECT_EQ(ReadFileBytes(curve), original);
    // Another file, or one not there yet, is written.
    const TProgramRun other = Fit("--components " + ShellWord(dir.Path("out.csv")) + " " + ShellWord(curve));
    EXPECT_EQ(other.status, 0) << other.err;
    EXPECT_NE(ReadFileBytes(dir.Path("out.csv")).find("T,measured,fitted"), std::string::npos);
}

TEST(FitCommand, HowAFitEndsIsWhatHappened)
{
    struct TCase {
        std::string args;
        int status;
        std::string termination;
    };
    const TCase cases[] = {
        // Starts thrown where the model cannot be evaluated fail; the rest
        // converge long before the time limit.
        {"--spread 5 --all-starts " + kX001, 0, "converged"},
        // A start far below the peak with nothing of it: no step is taken.
        {"--tm 320 " + kX001, 3, "stuck_at_start"},
        // The same start, where the peak is, converges.
        {"--tm 490 " + kX001, 0, "converged"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.args);
        const TProgramRun r = Fit("--json " + c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        const json d = Json(r);
        EXPECT_EQ(d["termination"], c.termination);
        EXPECT_EQ(d["converged"].get<bool>(), c.status == 0);
        // The table run must end with the same status. None of these runs ended by time, so the
        // table never mentions the time limit.
        const TProgramRun table = Fit(c.args);
        EXPECT_EQ(table.status, c.status);
        EXPECT_EQ(table.out.find("time limit"), std::string::npos) << table.out;
    }
    const json failed = Json(Fit("--json --spread 5 --all-starts " + kX001));
    // With --spread 5 at least one start fails. Succeeded and failed starts together must come to
    // 60, so each start is counted once.
    EXPECT_GE(failed["starts_failed"].get<int>(), 1);
    EXPECT_EQ(failed["starts"].get<int>() + failed["starts_failed"].get<int>(), 60);
    EXPECT_FALSE(failed["starts_settled"].get<bool>());
    const TProgramRun table = Fit("--spread 5 --all-starts " + kX001);
    // The table reports the same failed count, e.g. "3 failed" when the JSON says 3.
    EXPECT_NE(table.out.find(std::to_string(failed["starts_failed"].get<int>()) + " failed"), std::string::npos)
        << table.out;
    const TProgramRun stuck = Fit("--tm 320 " + kX001);
    EXPECT_NE(stuck.out.find("NOT CONVERGED: no step from the start values"), std::string::npos) << stuck.out;
}

TEST(FitCommand, AModelListFixesTheNumberOfComponents)
{
    struct TCase {
        std::string args;
        std::vector<std::string> models;
    };
    // Four named models give four components, and two names on a one-peak curve still give two. A
    // single name on the four-peak curve leaves the count to the program, which must find four
    // here.
    const TCase cases[] = {
        {"--model first,first,first,first " + kX002, {"first", "first", "first", "first"}},
        // The curve shows one peak; the list asks for two.
        {"--model first,first " + kX001, {"first", "first"}},
        {"--model general,first " + kX001, {"general", "first"}},
        {"--model first " + kX002, {"first", "first", "first", "first"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.args);
        const TProgramRun r = Fit("--json " + c.args);
        // Only non-empty output is required, not status 0. A fit ending in another status still
        // passes if it reports its components.
        ASSERT_NE(r.out, "") << r.err;
        const json d = Json(r);
        ASSERT_EQ(d["components"].size(), c.models.size());
        for (std::size_t i = 0; i < c.models.size(); ++i)
            EXPECT_EQ(d["components"][i]["model"], c.models[i]);
    }
}

TEST(FitCommand, HeatingThatIsNotLinearIsWarnedOf)
{
    TTempDir dir;
    // One peak, T on a 1 K grid; t linear in T, or growing as (T − T0)³.
    std::string linear = "T,I,t\n", cubic = "T,I,t\n";
    for (int i = 0; i <= 180; ++i) {
        const double T = 300 + i;
        // 8.617e-5 is Boltzmann's constant in eV/K. The intensity is multiplied by 1e12 when
        // written.
        const double x = (1.0 / (8.617e-5 * T)) * (T - 400) / 400;
        const double I =
            1e-11 * std::exp(1 + x - (T / 400) * (T / 400) * std::exp(x) * (1 - 2 * 8.617e-5 * T) - 2 * 8.617e-5 * 400);
        const double u = (T - 300) / 180;
        // t = 30 (T − 300) is 30 s per kelvin, a steady 2 K/min, ending at 5400 s.
        linear += std::to_string(T) + "," + std::to_string(I * 1e12) + "," + std::to_string(30 * (T - 300)) + "\n";
        // t = 6000 u³ with u from 0 to 1 barely moves at first and reaches 6000 s at T = 480, so
        // the rate changes along the curve.
        cubic += std::to_string(T) + "," + std::to_string(I * 1e12) + "," + std::to_string(6000 * u * u * u) + "\n";
    }
    WriteFileBytes(dir.Path("linear.csv"), linear);
    WriteFileBytes(dir.Path("cubic.csv"), cubic);
    const TProgramRun straight = Fit("--columns 1,2,3 " + ShellWord(dir.Path("linear.csv")));
    EXPECT_EQ(straight.status, 0) << straight.err;
    EXPECT_EQ(straight.err, "");
    const TProgramRun bent = Fit("--columns 1,2,3 " + ShellWord(dir.Path("cubic.csv")));
    EXPECT_EQ(bent.status, 0) << bent.err;
    // The warning opens standard error, yet the status stays 0: a bent ramp is reported, not
    // refused.
    EXPECT_EQ(bent.err.rfind("tscsim-fit: 時間の列の昇温が直線的ではありません", 0), 0u) << bent.err;
    EXPECT_NE(bent.err.find("1 % までを直線とみなします"), std::string::npos) << bent.err;
    // The rate it derives is still used, and said to be a mean.
    EXPECT_NE(bent.out.find("nu [1/s]"), std::string::npos);
}

TEST(FitCommand, NumbersUseAPointWhateverTheLocale)
{
    // The returned name is used in LC_ALL; an empty name means the locale could not be set up.
    const std::string locale = InstallTestLocale("de_DE");
    ASSERT_FALSE(locale.empty());
    TTempDir dir;
    const std::string args = "--tm 417.5,457,484,512 --beta 2.5 --spread 0.25 " + kX002;
    const json point = Repeatable(Json(Fit("--json " + args)));
    const TProgramRun comma = Fit("--json " + args, "LC_ALL=" + locale);
    ASSERT_EQ(comma.status, 0) << comma.err;
    // Under the comma locale the document must still parse and match the default run in everything
    // but seconds.
    EXPECT_EQ(Repeatable(json::parse(comma.out)), point);
    // The table and the CSV too: the same text in both locales, but for the
    // time taken.
    auto timeless = [](std::string text) {
        // Erases from the "; " before the first " s\n" up to it. "...; 0.84 s\n" becomes "...
        // s\n".
        const std::size_t s = text.find(" s\n");
        const std::size_t from = text.rfind("; ", s);
        return text.erase(from, s - from);
    };
    const TProgramRun a = Fit(args + " --components " + ShellWord(dir.Path("a.csv")));
    const TProgramRun b = Fit(args + " --components " + ShellWord(dir.Path("b.csv")), "LC_ALL=" + locale);
    ASSERT_EQ(b.status, 0) << b.err;
    EXPECT_EQ(timeless(b.out), timeless(a.out));
    // The CSV files must match byte for byte.
    EXPECT_EQ(ReadFileBytes(dir.Path("b.csv")), ReadFileBytes(dir.Path("a.csv")));
    // A comma decimal in an argument is refused with status 1 even under de_DE, so input numbers
    // also need the point.
    EXPECT_EQ(Fit(args + " --spread 0,25", "LC_ALL=" + locale).status, 1);
}

}  // namespace
