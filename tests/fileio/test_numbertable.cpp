// The number-table reader (a fit's start rows): the layouts the curve reader
// accepts, headers and comments skipped, and the rows it refuses, each with
// the file and line.
#include "fileio/NumberTable.h"

#include "support/Files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace fileio;

namespace {

using Rows = std::vector<std::vector<double>>;

struct TTableCase {
    const char* name;
    const char* text;
    Rows rows;
    std::vector<std::size_t> lines;
};

class NumberTableRead : public ::testing::TestWithParam<TTableCase> { };

TEST_P(NumberTableRead, GivesEveryDataLine)
{
    const TTableCase& c = GetParam();
    const TNumberTable table = ParseNumberTable(c.text, "start.txt", 3, 4);
    EXPECT_EQ(table.rows, c.rows);
    EXPECT_EQ(table.lines, c.lines);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, NumberTableRead,
    ::testing::Values(
        TTableCase{"spaces", "400 1.4 417.2\n500  2 511.7 1.5\n", {{400, 1.4, 417.2}, {500, 2, 511.7, 1.5}}, {1, 2}},
        TTableCase{"commas_header_comments",
                   "Im,E,Tm\n# first\n400,1.4,417.2 # peak 1\r\n\r\n% note\n5e2,2,511.7\n",
                   {{400, 1.4, 417.2}, {500, 2, 511.7}},
                   {3, 6}},
        TTableCase{"semicolons_decimal_comma", "1,5;1,25;400,5\n", {{1.5, 1.25, 400.5}}, {1}},
        TTableCase{"tabs_decimal_comma", "1,5\t1,25\t400\n", {{1.5, 1.25, 400}}, {1}},
        TTableCase{"lone_cr_breaks", "1 2 3\r4 5 6\r", {{1, 2, 3}, {4, 5, 6}}, {1, 2}}),
    [](const ::testing::TestParamInfo<TTableCase>& param) { return std::string(param.param.name); });

struct TRefusedCase {
    const char* name;
    const char* text;
    const char* message;
};

class NumberTableRefused : public ::testing::TestWithParam<TRefusedCase> { };

TEST_P(NumberTableRefused, SaysWhereAndWhy)
{
    const TRefusedCase& c = GetParam();
    EXPECT_EQ(MessageOf([&] { ParseNumberTable(c.text, "start.txt", 3, 4); }), c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, NumberTableRefused,
    ::testing::Values(
        TRefusedCase{"no_rows", "Im E Tm\n# nothing\n", "ファイル start.txt には数値の行がありません"},
        TRefusedCase{"text_after_data", "1 2 3\nx 2 3\n", "ファイル start.txt の 2 行目: 'x' は数値ではありません"},
        TRefusedCase{"nan", "1 nan 3\n", "ファイル start.txt の 1 行目: 'nan' は有限の数値ではありません"},
        TRefusedCase{"too_few", "1 2 3\n1 2\n", "ファイル start.txt の 2 行目: 数が 2 個あります（3–4 個必要です）"},
        TRefusedCase{"too_many", "1 2 3 4 5 6\n",
                     "ファイル start.txt の 1 行目: 数が 5 個以上あります（3–4 個必要です）"}),
    [](const ::testing::TestParamInfo<TRefusedCase>& param) { return std::string(param.param.name); });

TEST(NumberTableFile, ReadsTheFileAndNamesItWhenMissing)
{
    TTempDir dir;
    const std::string path = dir.Path("start.csv");
    WriteFileBytes(path, "\xEF\xBB\xBFIm,E,Tm,b\n10,1.2,400,1.5\n");
    const TNumberTable table = ReadNumberTable(path, 3, 4);
    EXPECT_EQ(table.rows, (Rows{{10, 1.2, 400, 1.5}}));
    EXPECT_EQ(MessageOf([&] { ReadNumberTable(dir.Path("missing.csv"), 3, 4); }),
              "ファイル " + dir.Path("missing.csv") + " は開けません");
}

}  // namespace
