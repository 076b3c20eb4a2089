// The pieces the commands share, where a command cannot show them: JSON of
// values that are not finite and of names that are not UTF-8, the number
// lists, and which FILE@BETA arguments are split.
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "cli/common/Command.h"
#include "cli/common/CurveFile.h"
#include "cli/common/Json.h"
#include "model/Errors.h"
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

TEST(CommandNumbers, ListsAndSingleNumbers)
{
    model::SetFloatEnvironment();
    model::SetDecimalSeparator('.');
    EXPECT_EQ(ReadNumberList("0.5,1,2e1"), (std::vector<double>{0.5, 1, 20}));
    EXPECT_EQ(ReadNumberList(" 3 "), (std::vector<double>{3}));
    EXPECT_THROW(ReadNumberList(""), model::EConvertError);
    EXPECT_THROW(ReadNumberList("1,"), model::EConvertError);
    EXPECT_THROW(ReadNumberList("1;2"), model::EConvertError);
    EXPECT_THROW(ReadNumber("1e999"), model::EOverflow);
    EXPECT_EQ(ReadOptionalNumber(""), std::nullopt);
    EXPECT_EQ(ReadOptionalNumber("2"), 2.0);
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
