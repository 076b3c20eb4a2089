// The pieces the commands share, where a command cannot show them: JSON of
// values that are not finite and of names that are not UTF-8, the number
// lists, and which FILE@BETA arguments are split.
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "cli/common/Command.h"
#include "cli/common/CurveFile.h"
#include "cli/common/Json.h"
#include "core/NumberReading.h"
#include "model/FloatEnvironment.h"
#include "model/NumberText.h"
#include "support/Files.h"

using namespace cli;

namespace {

TEST(CommandJson, WhatIsNotAFiniteNumberIsNull)
{
    const double inf = std::numeric_limits<double>::infinity();
    TJson j = TJson::object();
    j["nan"] = JsonNumber(std::nan(""));
    j["inf"] = JsonNumber(-inf);
    j["none"] = JsonNumber(std::optional<double>());
    j["some"] = JsonNumber(std::optional<double>(0.1));
    j["tiny"] = JsonNumber(5e-324);
    EXPECT_EQ(JsonText(j),
              "{\n  \"nan\": null,\n  \"inf\": null,\n  \"none\": null,\n  \"some\": 0.1,\n"
              "  \"tiny\": 5e-324\n}\n");
    // A file name that is not UTF-8 does not end the document.
    TJson name = TJson::object();
    name["file"] = std::string("a\xff"
                               "b.txt");
    EXPECT_EQ(JsonText(name),
              "{\n  \"file\": \"a\xEF\xBF\xBD"
              "b.txt\"\n}\n");
}

// The message ReadNumber's error has for `text` ("" when it reads it).
std::string NumberMessage(const std::string& text)
{
    try {
        ReadNumber(text);
        return "";
    } catch (const core::ENumberText& error) {
        return error.what();
    }
}

TEST(CommandNumbers, OptionsAreReadAsFilesAreRead)
{
    struct Case {
        const char* text;
        std::vector<double> list;  // as ReadNumberList reads it; empty when refused
        const char* message;       // of ReadNumber for the whole text, "" when read
    };
    const Case cases[] = {
        {"2", {2}, ""},
        {"0.5,1,2e1", {0.5, 1, 20}, "'0.5,1,2e1' は数値ではありません"},
        {" 3 ", {3}, ""},
        {"1, 2 ,\t5", {1, 2, 5}, "'1, 2 ,\t5' は数値ではありません"},
        {"+5", {5}, ""},
        {"1e-400", {0}, ""},
        {"2.2250738585072011e-308", {2.2250738585072011e-308}, ""},
        {"", {}, "'' は数値ではありません"},
        {"1,", {}, "'1,' は数値ではありません"},
        {",1", {}, "',1' は数値ではありません"},
        {"1;2", {}, "'1;2' は数値ではありません"},
        {"+-5", {}, "'+-5' は数値ではありません"},
        {"-+5", {}, "'-+5' は数値ではありません"},
        {"1 2", {}, "'1 2' は数値ではありません"},
        {"0x10", {}, "'0x10' は数値ではありません"},
        {"inf", {}, "'inf' は有限の数値ではありません"},
        {"nan", {}, "'nan' は有限の数値ではありません"},
        {"1e999", {}, "'1e999' は扱える数値の範囲を越えています"},
        {" 1e999 ", {}, "' 1e999 ' は扱える数値の範囲を越えています"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("'") + c.text + "'");
        EXPECT_EQ(NumberMessage(c.text), c.message);
        if (c.list.empty()) {
            EXPECT_THROW(ReadNumberList(c.text), core::ENumberText);
        } else {
            EXPECT_EQ(ReadNumberList(c.text), c.list);
        }
    }
    EXPECT_EQ(ReadOptionalNumber(""), std::nullopt);
    EXPECT_EQ(ReadOptionalNumber("2"), 2.0);
}

// The same text gives the same double on the command line and in a file,
// to the last bit: both are the correctly rounded value (glibc's strtod in
// the "C" locale is the oracle). The legacy reader of the seven inputs rounds
// twice (through extended precision) and misses now and then: the sweep is
// shown to catch that.
TEST(CommandNumbers, AnOptionAndAFileGiveTheSameDouble)
{
    model::SetFloatEnvironment();
    model::SetDecimalSeparator('.');
    const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    std::mt19937_64 random(42);
    std::uniform_int_distribution<int> digit(0, 9);
    std::uniform_int_distribution<int> exponent(-30, 30);
    int legacyDiffers = 0;
    std::string file;
    std::vector<std::string> texts;
    for (int i = 0; i < 20000; ++i) {
        // 17 to 20 significant digits: where rounding twice can differ.
        std::string text = std::to_string(1 + digit(random) % 9) + ".";
        for (int d = 0; d < 16 + i % 4; ++d)
            text += char('0' + digit(random));
        text += "e" + std::to_string(exponent(random));
        texts.push_back(text);
        file += std::to_string(300 + i) + " " + text + "\n";
        const double oracle = strtod_l(text.c_str(), nullptr, c);
        ASSERT_EQ(ReadNumber(text), oracle) << text;
        ASSERT_EQ(ReadNumberList(text + "," + text), (std::vector<double>{oracle, oracle})) << text;
        legacyDiffers += model::StoreDouble(model::TextToNumber(text)) != oracle;
    }
    freelocale(c);
    EXPECT_GT(legacyDiffers, 0) << "the sweep tells correct rounding from rounding twice";
    const fileio::TMeasuredCurve curve = fileio::ParseMeasuredCurve(file, "sweep");
    ASSERT_EQ(curve.I.size(), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i)
        ASSERT_EQ(curve.I[i], ReadNumber(texts[i])) << texts[i];
}

// FILE@BETA: a BETA that is no number makes the whole argument a file name;
// a number that cannot be a heating rate is refused with the number's
// message.
TEST(CommandCurveFiles, ANumberAfterTheAtIsReadAsOptionsAre)
{
    TTempDir dir;
    WriteFileBytes(dir.Path("a.txt"), "300 1\n301 2\n302 3\n303 2\n304 1\n");
    const TCurveFileOptions options;
    const struct {
        std::string tail;
        std::string message;  // "" when read
    } cases[] = {
        {"@+2", ""},
        {"@ 2", ""},
        {"@1e-400", ""},
        {"@+-2", "ファイル " + dir.Path("a.txt") + "@+-2 は開けません"},
        {"@2K", "ファイル " + dir.Path("a.txt") + "@2K は開けません"},
        {"@1e999", "'1e999' は扱える数値の範囲を越えています"},
        {"@inf", "'inf' は有限の数値ではありません"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tail);
        EXPECT_EQ(MessageOf([&] { ReadCurveFile(dir.Path("a.txt") + c.tail, options); }),
                  c.message.empty() ? "<no error>" : c.message);
    }
    EXPECT_EQ(ReadCurveFile(dir.Path("a.txt") + "@ 2", options).betaKPerMin, 2.0);
    EXPECT_EQ(ReadCurveFile(dir.Path("a.txt") + "@1e-400", options).betaKPerMin, 0.0);
}

TEST(CommandCurveFiles, WhichArgumentsCarryAHeatingRate)
{
    model::SetFloatEnvironment();
    model::SetDecimalSeparator('.');
    TTempDir dir;
    const std::string points = "300 1\n301 2\n302 3\n303 2\n304 1\n";
    WriteFileBytes(dir.Path("a.txt"), points);
    WriteFileBytes(dir.Path("b@2.txt"), points);
    WriteFileBytes(dir.Path("c.txt@5"), points);
    TCurveFileOptions options;
    options.betaKPerMin = "3";
    struct Case {
        std::string argument;
        std::string path;
        std::optional<double> beta;
        TBetaSource source;
    } cases[] = {
        {dir.Path("a.txt"), dir.Path("a.txt"), 3, TBetaSource::Option},
        {dir.Path("a.txt") + "@1.5", dir.Path("a.txt"), 1.5, TBetaSource::Argument},
        {dir.Path("a.txt") + "@1@2", dir.Path("a.txt") + "@1", 2, TBetaSource::Argument},  // read, then refused
        {dir.Path("b@2.txt"), dir.Path("b@2.txt"), 3, TBetaSource::Option},
        {dir.Path("c.txt@5"), dir.Path("c.txt@5"), 3, TBetaSource::Option},  // the file that exists
        {dir.Path("b@2.txt") + "@4", dir.Path("b@2.txt"), 4, TBetaSource::Argument},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        try {
            const TCurveFile file = ReadCurveFile(c.argument, options);
            EXPECT_EQ(file.curve.path, c.path);
            EXPECT_EQ(file.betaKPerMin, c.beta);
            EXPECT_EQ(file.betaSource, c.source);
        } catch (const core::ETscError& e) {
            EXPECT_EQ(std::string(e.what()), "ファイル " + c.path + " は開けません");
        }
    }
    options.betaKPerMin.clear();
    const TCurveFile none = ReadCurveFile(dir.Path("a.txt"), options);
    EXPECT_FALSE(none.betaKPerMin);
    EXPECT_EQ(none.betaSource, TBetaSource::None);
    EXPECT_FALSE(none.area);
    options.area = "2e-6";
    EXPECT_EQ(ReadCurveFile(dir.Path("a.txt"), options).area, 2e-6);
}

// Where a curve's heating rate comes from: FILE@BETA before --beta before
// the time column; a time column whose temperature falls gives none. And
// --celsius, --area and --columns reach the reader.
TEST(CommandCurveFiles, TheHeatingRateComesFromTheFirstSourceThatGivesOne)
{
    TTempDir dir;
    // 1 K in 30 s: 2 K/min; the cooling file falls by 1 K in 30 s.
    WriteFileBytes(dir.Path("heat.txt"), "0 300 1\n30 301 2\n60 302 3\n90 303 2\n120 304 1\n");
    WriteFileBytes(dir.Path("cool.txt"), "0 304 1\n30 303 2\n60 302 3\n90 301 2\n120 300 1\n");
    const struct {
        const char* name;
        std::string argument;
        std::string beta;
        std::optional<double> expected;
        TBetaSource source;
    } cases[] = {
        {"the argument", "heat.txt@5", "3", 5, TBetaSource::Argument},
        {"the option", "heat.txt", "3", 3, TBetaSource::Option},
        {"the time column", "heat.txt", "", 2, TBetaSource::TimeColumn},
        {"a falling time column gives none", "cool.txt", "", std::nullopt, TBetaSource::None},
        {"the option over a falling time column", "cool.txt", "3", 3, TBetaSource::Option},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TCurveFileOptions options;
        options.columns = "2,3,1";
        options.betaKPerMin = c.beta;
        const TCurveFile file = ReadCurveFile(dir.Path(c.argument), options);
        EXPECT_EQ(file.betaSource, c.source);
        ASSERT_EQ(file.betaKPerMin.has_value(), c.expected.has_value());
        if (c.expected) {
            EXPECT_NEAR(*file.betaKPerMin, *c.expected, 1e-12);
        }
    }
    TCurveFileOptions options;
    options.columns = "2, 3";
    options.celsius = true;
    options.area = "1e-6";
    const TCurveFile celsius = ReadCurveFile(dir.Path("heat.txt"), options);
    EXPECT_NEAR(celsius.curve.T.front(), 300 + 273.15, 1e-12);
    EXPECT_EQ(celsius.curve.I.front(), 1);
    EXPECT_EQ(celsius.area, 1e-6);
    EXPECT_TRUE(celsius.curve.t.empty());
    options.area = "1e-6 m2";
    EXPECT_EQ(MessageOf([&] { ReadCurveFile(dir.Path("heat.txt"), options); }), "'1e-6 m2' は数値ではありません");
}

TEST(CommandCurveFiles, ColumnsAreCheckedBeforeTheFileIsRead)
{
    model::SetFloatEnvironment();
    model::SetDecimalSeparator('.');
    TTempDir dir;
    WriteFileBytes(dir.Path("t.txt"), "0 300 1 0.1\n30 301 2 0.1\n60 302 3 0.1\n90 303 2 0.1\n120 304 1 0.1\n");
    TCurveFileOptions options;
    options.columns = "2,3,1,4";
    const TCurveFile file = ReadCurveFile(dir.Path("t.txt"), options);
    EXPECT_EQ(file.curve.T.front(), 300);
    EXPECT_EQ(file.curve.sigma.size(), 5u);
    // 1 K in 30 s.
    EXPECT_NEAR(*file.betaKPerMin, 2.0, 1e-12);
    EXPECT_EQ(file.betaSource, TBetaSource::TimeColumn);
    for (const char* bad : {"1", "1,2,3,4,5", "0,2", "1,0", "1.5,2", "-1,2", "1,2,-1", "1,1e7"}) {
        options.columns = bad;
        EXPECT_THROW(ReadCurveFile(dir.Path("missing.txt"), options), core::ETscError) << bad;
        try {
            ReadCurveFile(dir.Path("missing.txt"), options);
        } catch (const core::ETscError& e) {
            EXPECT_NE(std::string(e.what()).find("列の指定"), std::string::npos) << bad << ": " << e.what();
        }
    }
}

}  // namespace
