// tscsim-simulate as scripts use it: the CSV with its header and shortest
// numbers, the JSON document, the file output, the defaults of the model
// document, every bad document's message with exit status 1 and nothing on
// standard output, the usage errors, and "." under a decimal-comma locale.
#include <charconv>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/Files.h"
#include "support/Locales.h"
#include "support/Programs.h"

namespace {

using json = nlohmann::ordered_json;

// The model document as the issue that asked for the command gives it.
const char kExample[] =
    R"({"sample": {"area": 1e-4, "thickness": 0.1, "mobility": 100, "field": 100}, )"
    R"("traps": [{"N": 1e10, "n0": 0, "E": 1.0, "nu": 1e12, "A": 1e-8}], )"
    R"("centres": [{"M": 1e11, "m0": 0, "Ah": 1e-8, "B": 1e-8, "radiative": true}], "nc0": 0, "nv0": 0, )"
    R"("stages": [{"irradiate": {"T": 293, "rate": 1e10, "time": 100}}, {"relax": {"T": 293, "time": 60}}, )"
    R"({"heat": {"to": 600, "beta": 60}}], "step": 1})";

// Runs the tscsim-simulate program under test with `args` spliced into its command line; the
// locale tests pass "LC_ALL=<locale>" as `prefix` so that only that one run sees the locale.
TProgramRun Simulate(const std::string& args, const std::string& prefix = "")
{
    return RunProgram(TSCSIM_SIMULATE_PROGRAM, args, prefix);
}

// A model file in `dir` holding `text`; its path as a shell word.
std::string ModelFile(const TTempDir& dir, const std::string& text, const std::string& name = "model.json")
{
    // Each call overwrites the file, so the bad-document test can reuse "bad.json" for every case;
    // ShellWord makes the path safe to splice into the argument string that Simulate takes.
    WriteFileBytes(dir.Path(name), text);
    return ShellWord(dir.Path(name));
}

TEST(SimulateCommand, PrintsTheHeatingRowsAsCsvWithShortestNumbers)
{
    TTempDir dir;
    const TProgramRun r = Simulate(ModelFile(dir, kExample));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::vector<std::string> lines = Split(r.out, '\n');
    // One header plus one row per kelvin of heating: from 293 K to 600 K inclusive is 600 - 293 +
    // 1 = 308 rows, so the last row, k = 308, has t = 467 and T = 600.
    ASSERT_EQ(lines.size(), 1u + 308u);
    EXPECT_EQ(lines[0], "t,T,nc,TL,I_released,I_conduction,n1,m1");
    for (std::size_t k = 1; k < lines.size(); ++k) {
        const std::vector<std::string> fields = Split(lines[k], ',');
        ASSERT_EQ(fields.size(), 8u) << lines[k];
        // Heating began after 100 s of irradiation and 60 s of relaxation, at 1 K/s.
        EXPECT_EQ(fields[0], std::to_string(160 + k - 1));
        EXPECT_EQ(fields[1], std::to_string(293 + k - 1));
        for (const std::string& field : fields) {
            double value = 0;
            // from_chars must consume the whole field, so no unit, space or decimal comma may
            // follow the number; it reads "." whatever the locale.
            const auto read = std::from_chars(field.data(), field.data() + field.size(), value);
            ASSERT_EQ(read.ptr, field.data() + field.size()) << field;
            char shortest[32];
            // std::to_chars without a precision writes the shortest text that reads back to the
            // same double, so equality means the program printed no extra digits and no trailing
            // zeros.
            const auto written = std::to_chars(shortest, shortest + sizeof shortest, value);
            EXPECT_EQ(std::string(shortest, written.ptr), field);
        }
    }
}

TEST(SimulateCommand, JsonHoldsTheRowsTheStagesAndTheChecks)
{
    TTempDir dir;
    const std::string model = ModelFile(dir, kExample);
    const TProgramRun csv = Simulate(model);
    // The CSV run of the same model is kept so that the JSON numbers can be compared with it
    // below.
    const TProgramRun r = Simulate("--json " + model);
    ASSERT_EQ(r.status, 0) << r.err;
    const json document = json::parse(r.out);
    std::vector<std::string> keys;
    // ordered_json keeps the keys in the order the program wrote them, so this checks their order
    // as well as their presence.
    for (auto it = document.begin(); it != document.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"rows", "stages", "neutrality", "steps"}));
    const json& rows = document["rows"];
    std::vector<std::string> columns;
    // The rows are stored by column: each key holds an array with one value per heating row, 308
    // of them, the same count as the CSV rows.
    for (auto it = rows.begin(); it != rows.end(); ++it) {
        columns.push_back(it.key());
        EXPECT_EQ(it.value().size(), 308u) << it.key();
    }
    EXPECT_EQ(
        columns,
        (std::vector<std::string>{"stage", "t", "T", "nc", "nv", "TL", "I_released", "I_conduction", "n1", "m1"}));
    // Stages count from 1, as in the messages below, so 3 is the heat stage, the third in
    // kExample.
    EXPECT_EQ(rows["stage"][0], 3);
    // The same numbers as the CSV, to the last bit.
    const std::vector<std::string> lines = Split(csv.out, '\n');
    const std::vector<std::string> header = Split(lines[0], ',');
    for (std::size_t k = 1; k < lines.size(); k += 61) {
        const std::vector<std::string> fields = Split(lines[k], ',');
        for (std::size_t c = 0; c < header.size(); ++c)
            EXPECT_EQ(rows[header[c]][k - 1].get<double>(), std::strtod(fields[c].c_str(), nullptr)) << header[c];
    }
    ASSERT_EQ(document["stages"].size(), 3u);
    const json& relax = document["stages"][1];
    EXPECT_EQ(relax["stage"], "relax");
    // Relaxation begins when the 100 s of irradiation end and lasts its 60 s, ending at 160 s, the
    // t of the first CSV row.
    EXPECT_EQ(relax["start"]["t"], 100);
    EXPECT_EQ(relax["end"]["t"], 160);
    EXPECT_EQ(relax["end"]["T"], 293);
    // The model has one trap and one centre, so the end state holds one n and one m.
    EXPECT_EQ(relax["end"]["n"].size(), 1u);
    EXPECT_EQ(relax["end"]["m"].size(), 1u);
    EXPECT_GT(relax["steps"].get<int>(), 0);
    // The heating's first row is the relaxation's end.
    EXPECT_EQ(rows["n1"][0], relax["end"]["n"][0]);
    EXPECT_EQ(rows["nv"][0], relax["end"]["nv"]);
    EXPECT_LT(document["neutrality"].get<double>(), 1e-12);
}

TEST(SimulateCommand, OptionalKeysHaveTheirDefaults)
{
    TTempDir dir;
    // n0, m0, radiative, nc0, nv0, step and record left out.
    const std::string minimal =
        R"({"sample": {"area": 1e-4, "thickness": 0.1, "mobility": 100, "field": 100},
            "traps": [{"N": 1e10, "E": 1.0, "nu": 1e12, "A": 1e-8}],
            "centres": [{"M": 1e11, "Ah": 1e-8, "B": 1e-8}],
            "stages": [{"irradiate": {"T": 293, "rate": 1e10, "time": 100}}, {"relax": {"T": 293, "time": 60}},
                       {"heat": {"to": 600, "beta": 60}}]})";
    // The output of the minimal document must match kExample's byte for byte, which holds only if
    // each omitted key takes the value that kExample gives it: 0 for n0, m0, nc0 and nv0, true for
    // radiative, 1 for step. An omitted record must still let the heat stage be recorded.
    const TProgramRun full = Simulate(ModelFile(dir, kExample, "full.json"));
    const TProgramRun r = Simulate(ModelFile(dir, minimal, "minimal.json"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, full.out);
}

TEST(SimulateCommand, WritesTheFileAtomicallyAndNothingOnStandardOutput)
{
    TTempDir dir;
    const std::string model = ModelFile(dir, kExample);
    const TProgramRun csv = Simulate(model);
    const TProgramRun document = Simulate("--json " + model);
    // The "old" content shows that the file is replaced as a whole, not appended to or left as it
    // was.
    WriteFileBytes(dir.Path("out.csv"), "old");
    // Both spellings of the option are tried, "-o PATH" for the CSV and "--output=PATH" with
    // --json; each file must equal what standard output carried without the option.
    for (const auto& [args, expected] : {std::pair{std::string("-o "), csv.out}, {"--json --output=", document.out}}) {
        const TProgramRun r = Simulate(args + ShellWord(dir.Path("out.csv")) + " " + model);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(ReadFileBytes(dir.Path("out.csv")), expected);
    }
    // No temporary or other file may be left beside the output after either write.
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"model.json", "out.csv"}));

    // The folder "missing" does not exist, so the output file cannot be created there; the run
    // fails with status 1 and prints nothing on standard output.
    const std::string nowhere = dir.Path("missing/out.csv");
    const TProgramRun r = Simulate("-o " + ShellWord(nowhere) + " " + model);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "ファイル " + nowhere + " を作成できません\n");
}

TEST(SimulateCommand, NumbersUseAPointWhateverTheLocale)
{
    TTempDir dir;
    const std::string model = ModelFile(dir, kExample);
    // The test needs the de_DE locale installed and stops if no name comes back.
    const std::string locale = InstallTestLocale("de_DE");
    ASSERT_FALSE(locale.empty());
    const TProgramRun point = Simulate(model);
    const TProgramRun comma = Simulate(model, "LC_ALL=" + locale);
    ASSERT_EQ(comma.status, 0) << comma.err;
    // The outputs are compared byte for byte, so no decimal comma and no digit grouping may appear
    // under the German locale.
    EXPECT_EQ(comma.out, point.out);
    const TProgramRun commaJson = Simulate("--json " + model, "LC_ALL=" + locale);
    EXPECT_EQ(commaJson.out, Simulate("--json " + model).out);
}

// The example with one value replaced (a JSON pointer and the new value).
std::string Changed(const std::string& pointer, const json& value)
{
    // Operator [] with a json_pointer creates the key if it is missing, as for "/trap". dump()
    // without an indent gives compact text, and ordered_json keeps the original key order, with a
    // new key placed last.
    json document = json::parse(kExample);
    document[json::json_pointer(pointer)] = value;
    return document.dump();
}

std::string Without(const std::string& pointer)
{
    json document = json::parse(kExample);
    const json::json_pointer at(pointer);
    // The last token of the pointer is erased from its parent; every use in this file removes a
    // key from an object, for "/stages" the top-level one.
    document[at.parent_pointer()].erase(at.back());
    return document.dump();
}

TEST(SimulateCommand, EveryBadDocumentGetsItsMessageAndStatusOne)
{
    struct TCase {
        std::string document;
        std::string message;  // after "<path> " where it begins with the path
    };
    // Each message is compared in full. For the step of 1e-5, heating from 293 K to 600 K makes
    // (600 - 293) / 1e-5 + 1 = 30700001 rows, over the 1000000 limit. The two long values are cut
    // short and end in "…".
    const std::vector<TCase> cases = {
        // Not JSON, or not the document's shape.
        {"",
         "@ の 1 行 1 文字目が JSON として読めません: syntax error while parsing value - unexpected end of "
         "input; expected '[', '{', or a literal"},
        {"{\"sample\":\n  }",
         "@ の 2 行 3 文字目が JSON として読めません: syntax error while parsing value - "
         "unexpected '}'; expected '[', '{', or a literal"},
        {R"({"step": 1e400})", "@ の数 '1e400' は倍精度の数の範囲を超えています"},
        {"[]", "モデルはオブジェクト {…} にしてください（[]）"},
        {Changed("/trap", 1),
         "モデルに知らないキー \"trap\" があります（使えるのは sample, traps, centres, nc0, nv0, "
         "T0, stages, step）"},
        {Changed("/traps/0/Nt", 1), "トラップ 1 に知らないキー \"Nt\" があります（使えるのは N, n0, E, nu, A）"},
        {Changed("/centres/0/b", 1),
         "再結合中心 1 に知らないキー \"b\" があります（使えるのは M, m0, Ah, B, radiative）"},
        {Changed("/sample/S", 1),
         "sample に知らないキー \"S\" があります（使えるのは area, thickness, mobility, field）"},
        {Changed("/stages/2/heat/rate", 1),
         "段階 3 (heat) に知らないキー \"rate\" があります（使えるのは to, beta, record）"},
        {Without("/traps/0/E"), "トラップ 1 の E がありません"},
        {Without("/sample/field"), "sample の field がありません"},
        {Without("/stages"), "stages がありません"},
        {Without("/stages/0/irradiate/rate"), "段階 1 (irradiate) の rate がありません"},
        {Changed("/traps/0/N", "1e10"), "トラップ 1 の N が数ではありません（\"1e10\"）"},
        {Changed("/step", nullptr), "step が数ではありません（null）"},
        {Changed("/centres/0/radiative", 1), "再結合中心 1 の radiative は true か false にしてください（1）"},
        {Changed("/stages/2/heat/record", "no"), "段階 3 (heat) の record は true か false にしてください（\"no\"）"},
        {Changed("/traps", json::object()), "traps は配列 […] にしてください（{}）"},
        {Changed("/traps/0", 5), "トラップ 1 はオブジェクト {…} にしてください（5）"},
        {Changed("/sample", json::array()), "sample はオブジェクト {…} にしてください（[]）"},
        {Changed("/stages/1", json::parse(R"({"pause": {"T": 293, "time": 60}})")),
         "段階 2 は {\"heat\": {…}} のように、irradiate, relax, heat, cool のどれか 1 "
         "つを持つオブジェクトにしてください"
         "（{\"pause\":{\"T\":293,\"time\":60}}）"},
        {Changed("/stages/1", json::parse(R"({"relax": {"T": 293, "time": 60}, "cool": {"to": 250}})")),
         "段階 2 は {\"heat\": {…}} のように、irradiate, relax, heat, cool のどれか 1 "
         "つを持つオブジェクトにしてください"
         "（{\"relax\":{\"T\":293,\"time\":60},\"cool\":{\"to…）"},
        // Shortened between characters, not inside one.
        {Changed("/traps/0/n0", "a満杯のトラップ、電子がいっぱい"),
         "トラップ 1 の n0 が数ではありません（\"a満杯のトラップ、電子がい…）"},
        {Changed("/stages/1/relax", 60), "段階 2 (relax) はオブジェクト {…} にしてください（60）"},
        // A key written twice.
        {R"({"traps": [{"N": 1e10, "N": 2e10}]})", "トラップ 1 にキー \"N\" が 2 回書かれています"},
        {R"({"stages": [{"heat": {"to": 1}}, {"irradiate": {"T": 1, "T": 2}}]})",
         "段階 2 (irradiate) にキー \"T\" が 2 回書かれています"},
        {R"({"sample": {}, "sample": {}})", "モデルにキー \"sample\" が 2 回書かれています"},
        {R"({"sample": {"area": 1, "area": 1}})", "sample にキー \"area\" が 2 回書かれています"},
        // Values the engine refuses.
        {Changed("/traps/0/N", -1e10), "トラップ 1 の N は 0 以上にしてください（-1e+10）"},
        {Changed("/traps/0/n0", 2e10), "トラップ 1 の n0 (2e+10) が N (1e+10) を超えています"},
        {Changed("/centres/0/m0", 2e11), "再結合中心 1 の m0 (2e+11) が M (1e+11) を超えています"},
        {Changed("/nc0", -1), "nc0 は 0 以上にしてください（-1）"},
        {Changed("/stages/2/heat/to", 250),
         "段階 3 (heat) の to (250 K) が加熱を始める温度 (293 K) より低くなっています: 加熱が終わりません"},
        {Changed("/stages/2/heat/beta", 0),
         "段階 3 (heat) の beta は 0 より大きくしてください（0）: 加熱が終わりません"},
        {Changed("/stages/1/relax/time", -60), "段階 2 (relax) の time は 0 以上にしてください（-60）"},
        {Changed("/stages", json::parse(R"([{"heat": {"to": 600, "beta": 60}}])")),
         "段階 1 (heat) の前の温度がありません: T0 を与えてください"},
        {Changed("/step", 1e-5), "出力が 1000000 行を超えます（30700001 行）: step を大きくしてください"},
        // Nothing to print.
        {Changed("/stages/2", json::parse(R"({"relax": {"T": 350, "time": 60}})")),
         "加熱の段階 (heat) がありません: 出力は加熱の段階で記録されます"},
        {Changed("/stages/2/heat/record", false), "記録する加熱の段階がありません: どの heat も record が false です"},
    };
    TTempDir dir;
    for (const TCase& c : cases) {
        // Every case rewrites the same bad.json, so the expected path is the same for all of them.
        const std::string path = dir.Path("bad.json");
        const std::string model = ModelFile(dir, c.document, "bad.json");
        std::string message = c.message;
        // rfind("@", 0) == 0 is a starts-with test: a message that begins with "@" is one that
        // names the file, and the "@" is replaced by the path, so "@ の 1 行…" becomes "<path> の 1
        // 行…".
        if (message.rfind("@", 0) == 0)
            message = path + message.substr(1);
        const TProgramRun r = Simulate(model);
        EXPECT_EQ(r.status, 1) << c.document;
        EXPECT_EQ(r.out, "") << c.document;
        // Standard error must hold exactly the message and one newline, with nothing else.
        EXPECT_EQ(r.err, message + "\n") << c.document;
    }
}

TEST(SimulateCommand, UsageErrorsAndOtherFailures)
{
    TTempDir dir;
    const std::string model = ModelFile(dir, kExample);
    struct TCase {
        std::string args;
        int status;
        std::string err;  // the first line of standard error
    };
    // Status 2 is for command-line problems and starts with "tscsim-simulate: ". Status 1 is for
    // problems found while running: a number that cannot be read ("soon"), a time limit that runs
    // out, and a file that cannot be opened. "--max-time 0" is a number, so it is rejected as
    // usage with status 2.
    const std::vector<TCase> cases = {
        {"", 2, "tscsim-simulate: MODEL is required"},
        {"--bogus " + model, 2, "tscsim-simulate: The following argument was not expected: --bogus"},
        {model + " " + model, 2, "tscsim-simulate: The following argument was not expected: " + dir.Path("model.json")},
        {"--max-time 0 " + model, 2, "tscsim-simulate: --max-time needs a positive number of seconds, not 0"},
        {"--max-time soon " + model, 1, "'soon' は数値ではありません"},
        {"--max-time 1e-9 " + model, 1, "シミュレーションが --max-time の 1e-9 秒で終わりませんでした"},
        {ShellWord(dir.Path("none.json")), 1, "ファイル " + dir.Path("none.json") + " は開けません"},
        {ShellWord(dir.Path("")), 1, "ファイル " + dir.Path("") + " は開けません"},
    };
    for (const TCase& c : cases) {
        const TProgramRun r = Simulate(c.args);
        EXPECT_EQ(r.status, c.status) << c.args;
        EXPECT_EQ(r.out, "") << c.args;
        // Only the first line of standard error is compared, so anything printed after it is not
        // checked.
        EXPECT_EQ(Split(r.err, '\n').front(), c.err) << c.args;
    }
    // --help is not an error: status 0, and the usage text goes to standard output.
    const TProgramRun help = Simulate("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage"), std::string::npos);
}

}  // namespace
