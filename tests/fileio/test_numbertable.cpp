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
    // The 3 and 4 are the fewest and most numbers a row may hold, as the refusal messages "3–4
    // 個必要です" show.
    const TNumberTable table = ParseNumberTable(c.text, "start.txt", 3, 4);
    EXPECT_EQ(table.rows, c.rows);
    EXPECT_EQ(table.lines, c.lines);
}

// The lambda gives each case's name as the test name, so every name is unique and made of letters,
// digits and underscores only. In "below_the_double_range", values too small for a double become
// 0, while 1e-310 stays.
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
        TTableCase{"lone_cr_breaks", "1 2 3\r4 5 6\r", {{1, 2, 3}, {4, 5, 6}}, {1, 2}},
        TTableCase{"a_header_of_another_separator", "Im,E,Tm\n1 2 3\n", {{1, 2, 3}}, {2}},
        TTableCase{"signs_and_forms", "+1 -2 .5e1\n1. +0 -0\n", {{1, -2, 5}, {1, 0, -0.0}}, {1, 2}},
        TTableCase{"below_the_double_range", "1e-400 2.2321006694307353e-338 1e-310\n", {{0, 0, 1e-310}}, {1}}),
    [](const ::testing::TestParamInfo<TTableCase>& param) { return std::string(param.param.name); });

// A text that must be refused, with the exact message of the error: file name, line and reason.
struct TRefusedCase {
    const char* name;
    const char* text;
    const char* message;
};

class NumberTableRefused : public ::testing::TestWithParam<TRefusedCase> { };

TEST_P(NumberTableRefused, SaysWhereAndWhy)
{
    const TRefusedCase& c = GetParam();
    // The reader is expected to throw. The test compares the message MessageOf reports for that
    // call.
    EXPECT_EQ(MessageOf([&] { ParseNumberTable(c.text, "start.txt", 3, 4); }), c.message);
}

// For "1 2 3 4 5 6" the message says "5 個以上", not 6. With a maximum of 4, counting goes no further
// than 4 + 1 = 5. A control byte is shown escaped, as '2\x01'.
INSTANTIATE_TEST_SUITE_P(
    Faults, NumberTableRefused,
    ::testing::Values(
        TRefusedCase{"no_rows", "Im E Tm\n# nothing\n", "ファイル start.txt には数値の行がありません"},
        TRefusedCase{"text_after_data", "1 2 3\nx 2 3\n", "ファイル start.txt の 2 行目: 'x' は数値ではありません"},
        TRefusedCase{"nan", "1 nan 3\n", "ファイル start.txt の 1 行目: 'nan' は有限の数値ではありません"},
        TRefusedCase{"too_few", "1 2 3\n1 2\n", "ファイル start.txt の 2 行目: 数が 2 個あります（3–4 個必要です）"},
        TRefusedCase{"too_many", "1 2 3 4 5 6\n",
                     "ファイル start.txt の 1 行目: 数が 5 個以上あります（3–4 個必要です）"},
        TRefusedCase{"two_signs", "1 2 3\n1 +-5 3\n", "ファイル start.txt の 2 行目: '+-5' は数値ではありません"},
        TRefusedCase{"two_plus_signs", "1 2 3\n++1 5 3\n", "ファイル start.txt の 2 行目: '++1' は数値ではありません"},
        TRefusedCase{"beyond_the_double_range", "1 2 1e999\n",
                     "ファイル start.txt の 1 行目: '1e999' は扱える数値の範囲を越えています"},
        TRefusedCase{"infinite", "1 2 3\n1 -inf 3\n",
                     "ファイル start.txt の 2 行目: '-inf' は有限の数値ではありません"},
        TRefusedCase{"a_control_character", "1 2 3\n1 2\x01 3\n",
                     "ファイル start.txt の 2 行目: '2\\x01' は数値ではありません"},
        // The separator of the first data line holds for the whole table.
        TRefusedCase{"commas_after_spaces", "1 2 3\n4,5,6\n",
                     "ファイル start.txt の 2 行目: '4,5,6' は数値ではありません"},
        TRefusedCase{"spaces_after_semicolons", "1;2;3\n4 5 6\n",
                     "ファイル start.txt の 2 行目: '4 5 6' は数値ではありません"},
        TRefusedCase{"spaces_after_commas", "1,2,3\n4 5 6\n",
                     "ファイル start.txt の 2 行目: '4 5 6' は数値ではありません"}),
    [](const ::testing::TestParamInfo<TRefusedCase>& param) { return std::string(param.param.name); });

// A line before the first row is skipped as a header; one that looks like a
// damaged row would lose a peak unseen, so it is a warning naming the line.
TEST(NumberTableWarnings, ADamagedFirstRowIsSkippedWithAWarning)
{
    // Every warning starts with this prefix and ends with the reason in parentheses.
    const std::string skipped = "ファイル start.txt の 1 行目: 数値の行ではないので見出しとして読み飛ばしました（";
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> warnings;
    };
    // Only the first three cases warn. A line of names, a line with words around its numbers, or
    // five fields where at most four fit is skipped with no warning.
    const Case cases[] = {
        {"letters O for zeros", "3OO 1.4 417\n400 1.4 417.2\n", {skipped + "'3OO' は数値ではありません）"}},
        {"a NUL", std::string("4") + '\0' + " 1 2\n400 1.4 417.2\n", {skipped + "'4\\x00' は数値ではありません）"}},
        {"a NUL in a header",
         std::string("Im") + '\0' + " E Tm\n400 1.4 417.2\n",
         {skipped + "制御文字 'Im\\x00 E Tm' があります）"}},
        {"a header of names", "Im E Tm\n400 1.4 417.2\n", {}},
        {"a header with numbers", "Peak 1 of 2\n400 1.4 417.2\n", {}},
        {"too many number-like fields for a row", "1a 2b 3c 4d 5e\n400 1.4 417.2\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TNumberTable table = ParseNumberTable(c.text, "start.txt", 3, 4);
        EXPECT_EQ(table.rows, (Rows{{400, 1.4, 417.2}}));
        EXPECT_EQ(table.lines, std::vector<std::size_t>{2});
        EXPECT_EQ(table.warnings, c.warnings);
    }
}

TEST(NumberTableFile, ReadsTheFileAndNamesItWhenMissing)
{
    TTempDir dir;
    const std::string path = dir.Path("start.csv");
    // The UTF-8 byte-order mark comes off before the header is seen, so "Im,E,Tm,b" is skipped as
    // a header. Its fourth value, 1.5, fits within the limit of 4 and is kept.
    WriteFileBytes(path, "\xEF\xBB\xBFIm,E,Tm,b\n10,1.2,400,1.5\n");
    const TNumberTable table = ReadNumberTable(path, 3, 4);
    EXPECT_EQ(table.rows, (Rows{{10, 1.2, 400, 1.5}}));
    // The open error names the path exactly as it was passed.
    EXPECT_EQ(MessageOf([&] { ReadNumberTable(dir.Path("missing.csv"), 3, 4); }),
              "ファイル " + dir.Path("missing.csv") + " は開けません");
}

}  // namespace
