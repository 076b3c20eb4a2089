// The measured-curve reader: the files it reads and the values it gets
// (against the compiler's and strtod's reading of the same numbers), the
// files it refuses with their messages, the warnings, the sorted copy and the
// heating rate from a time column.
#include "fileio/MeasuredCurve.h"
#include "model/ResultLine.h"

#include "support/Files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

using namespace fileio;

namespace {

using Values = std::vector<double>;
using Names = std::vector<std::string>;

// The options with some fields changed.
TCurveReadOptions Columns(int T, int I, int t = 0, int sigma = 0)
{
    // Column numbers count from 1; a time or sigma column of 0, the default here, reads no such
    // column.
    TCurveReadOptions options;
    options.temperatureColumn = T;
    options.currentColumn = I;
    options.timeColumn = t;
    options.sigmaColumn = sigma;
    return options;
}

// Only the temperature unit changes; every other field keeps its default.
TCurveReadOptions Celsius()
{
    TCurveReadOptions options;
    options.temperatureUnit = TTemperatureUnit::Celsius;
    return options;
}

// Each Write makes a new numbered file in one folder, so no case overwrites another's file and
// every message names a different path.
class MeasuredCurveTest : public ::testing::Test {
protected:
    std::string Write(const std::string& bytes)
    {
        const std::string path = dir_.Path("curve-" + std::to_string(++files_) + ".txt");
        WriteFileBytes(path, bytes);
        return path;
    }

    // With default options, the temperature is read from column 1 and the current from column 2,
    // in kelvin.
    TMeasuredCurve Read(const std::string& bytes, const TCurveReadOptions& options = {})
    {
        return ReadMeasuredCurve(Write(bytes), options);
    }

    TTempDir dir_;
    int files_ = 0;
};

// Which text a file of the large-file test is read as.
enum class TTextEncodingCase { Utf8, ShiftJis };

// Five strictly rising temperatures, the fewest points the reader accepts ("four points" is
// refused).
const std::string kFivePoints = "300 1e-12\n301 2e-12\n302 3e-12\n303 4e-12\n304 5e-12\n";
const Values kT5 = {300, 301, 302, 303, 304};
const Values kI5 = {1e-12, 2e-12, 3e-12, 4e-12, 5e-12};

// --- Files that are read ------------------------------------------------------

TEST_F(MeasuredCurveTest, EveryLayoutGivesItsPointsAndNames)
{
    // names holds one entry per column, or an empty string for each column when the file gives no
    // usable header.
    struct Case {
        const char* name;
        std::string bytes;
        TCurveReadOptions options;
        Values T;
        Values I;
        Names names;
    };
    // Points to note among the cases: a "%" before the results-file header; a Shift-JIS header
    // giving the same names as UTF-8; spaces around separators ignored; semicolon and tab files
    // reading commas as decimal points, including "5," and a doubled tab; two or more spaces
    // separating names that themselves contain spaces; names taken from the last "#" line before
    // the data; several header lines; chosen columns 3 and 2; and a header with four words for two
    // columns giving empty names.
    const Case cases[] = {
        {"spaces, no header", kFivePoints, {}, kT5, kI5, {"", ""}},
        {"the program's results file",
         "%温度[K]     電流[A]\r\n"
         "    200      1.12952379978759E-20\r\n    201      1.4228297395304E-20\r\n"
         "    202      1.78820717445654E-20\r\n    203      2.24202463860689E-20\r\n"
         "    204      2.80554808591424E-20\r\n",
         {},
         {200, 201, 202, 203, 204},
         {1.12952379978759E-20, 1.4228297395304E-20, 1.78820717445654E-20, 2.24202463860689E-20, 2.80554808591424E-20},
         {"温度[K]", "電流[A]"}},
        {"the same in Shift-JIS",
         "%\x89\xb7\x93\x78[K]     \x93\x64\x97\xac[A]\r\n"
         "200 1\r\n201 2\r\n202 3\r\n203 4\r\n204 5\r\n",
         {},
         {200, 201, 202, 203, 204},
         {1, 2, 3, 4, 5},
         {"温度[K]", "電流[A]"}},
        {"commas with a header",
         "T_K,signal\n301,0.000622\n302,0.000724\n303, 0.000841\n304 ,0.000976\n305,1\n",
         {},
         {301, 302, 303, 304, 305},
         {0.000622, 0.000724, 0.000841, 0.000976, 1},
         {"T_K", "signal"}},
        {"semicolons with decimal commas",
         "T [K];I [A]\n300,5;1,5E-12\n301,5 ; 2,5E-12\n302;3\n303,25;4\n304;5,\n",
         {},
         {300.5, 301.5, 302, 303.25, 304},
         {1.5e-12, 2.5e-12, 3, 4, 5},
         {"T [K]", "I [A]"}},
        {"tabs with decimal commas",
         "T [K]\tI [A]\n300,5\t1,5E-12\n301,5\t2,5E-12\n302\t3\n303,25\t4\n304\t\t5\n",
         {},
         {300.5, 301.5, 302, 303.25, 304},
         {1.5e-12, 2.5e-12, 3, 4, 5},
         {"T [K]", "I [A]"}},
        {"tabs with decimal points, as the chart copies",
         "温度[K]\t電流[A]\n200\t1.1E-20\n201\t1.4E-20\n202\t1.7E-20\n203\t2.2E-20\n204\t2.8E-20\n",
         {},
         {200, 201, 202, 203, 204},
         {1.1e-20, 1.4e-20, 1.7e-20, 2.2e-20, 2.8e-20},
         {"温度[K]", "電流[A]"}},
        {"names with spaces between wide gaps",
         "T [K]  I [A]  U [V]\n300 1 9\n301 2 9\n302 3 9\n303 4 9\n304 5 9\n",
         {},
         {300, 301, 302, 303, 304},
         {1, 2, 3, 4, 5},
         {"T [K]", "I [A]", "U [V]"}},
        {"comments, blank lines, names from a comment",
         "# sample A\n\n# T I\n300 1 # first\n\n  301 2\n302 3\t\n#\n303 4\n304 5",
         {},
         {300, 301, 302, 303, 304},
         {1, 2, 3, 4, 5},
         {"T", "I"}},
        {"the last of several header lines",
         "Instrument X\nrun 3 of 5\nT,I\n300,1\n301,2\n302,3\n303,4\n304,5\n",
         {},
         {300, 301, 302, 303, 304},
         {1, 2, 3, 4, 5},
         {"T", "I"}},
        {"chosen columns",
         "a,b,c\n1,1e-12,300\n2,2e-12,301\n3,3e-12,302\n4,4e-12,303\n5,5e-12,304\n",
         Columns(3, 2),
         kT5,
         kI5,
         {"a", "b", "c"}},
        {"signs and number forms",
         "+300 +1e-12\n301. .5e-12\n3.02e2 -1E-12\n303 0\n304 1e+3\n",
         {},
         kT5,
         {1e-12, 0.5e-12, -1e-12, 0, 1000},
         {"", ""}},
        {"decimal commas in numbers longer than a short buffer",
         "300,0000000000000000000000000000000000000000000000000000000000000000000001;1\n"
         "301;2\n302;3\n303;4\n304;0,000000000000000000000000000000000000000000000000000000000000000000005E-6\n",
         {},
         kT5,
         {1, 2, 3, 4, 5e-75},
         {"", ""}},
        {"lone CR breaks", "300 1e-12\r301 2e-12\r302 3e-12\r303 4e-12\r304 5e-12", {}, kT5, kI5, {"", ""}},
        {"a header that fits no column count", "T I sample notes\n" + kFivePoints, {}, kT5, kI5, {"", ""}},
        {"UTF-8 with its mark",
         "\xEF\xBB\xBF"
         "T,I\n300,1e-12\n301,2e-12\n302,3e-12\n303,4e-12\n304,5e-12\n",
         {},
         kT5,
         kI5,
         {"T", "I"}},
    };
    // Every accepted layout is also increasing, has no warnings, no time or sigma values and no
    // heating rate.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TMeasuredCurve curve = Read(c.bytes, c.options);
        EXPECT_EQ(curve.T, c.T);
        EXPECT_EQ(curve.I, c.I);
        EXPECT_EQ(curve.columnNames, c.names);
        EXPECT_TRUE(curve.increasing);
        EXPECT_TRUE(curve.warnings.empty());
        EXPECT_TRUE(curve.t.empty());
        EXPECT_TRUE(curve.sigma.empty());
        EXPECT_FALSE(curve.heatingRate.has_value());
    }
}

TEST_F(MeasuredCurveTest, UnicodeFilesWithAByteOrderMarkAreRead)
{
    // "T,I" and the five points, as UTF-16 LE with its mark, written byte
    // by byte.
    std::string text = "T,I\r\n";
    // Each line is written with its own CR LF; the values are 300..304 and 1..5.
    for (std::size_t i = 0; i < kT5.size(); ++i)
        text += std::to_string(300 + i) + "," + std::to_string(i + 1) + "\r\n";
    std::string utf16 = "\xFF\xFE";
    // Pairing each byte with a zero byte gives UTF-16 LE only because the text is ASCII.
    for (const char c : text)
        utf16 += std::string{c, '\0'};
    const TMeasuredCurve curve = Read(utf16);
    EXPECT_EQ(curve.T, kT5);
    EXPECT_EQ(curve.I, (Values{1, 2, 3, 4, 5}));
    EXPECT_EQ(curve.columnNames, (Names{"T", "I"}));
}

// The bytes of `text` in UTF-16 or UTF-32 with its byte-order mark, written
// unit by unit here (the text is in the Basic Multilingual Plane).
std::string WideBytes(const std::u32string& text, int unitBytes, bool bigEndian)
{
    std::string bytes;
    // Writes one code unit as unitBytes bytes; shift takes byte i from the top when big-endian, so
    // the mark 0xFEFF becomes FF FE in UTF-16 LE, FE FF in UTF-16 BE, and FF FE 00 00 in UTF-32
    // LE.
    const auto put = [&](std::uint32_t unit) {
        for (int i = 0; i < unitBytes; ++i) {
            const int shift = 8 * (bigEndian ? unitBytes - 1 - i : i);
            bytes += char((unit >> shift) & 0xFF);
        }
    };
    put(0xFEFF);
    // Each character becomes one unit, which is valid UTF-16 only because no character here lies
    // outside the Basic Multilingual Plane.
    for (const char32_t c : text)
        put(std::uint32_t(c));
    return bytes;
}

// The same curve in every encoding the reader accepts, each detected from the
// file's bytes (the UTF-8 ones read in pieces, the others decoded whole),
// with the Japanese names of the program's results file.
TEST_F(MeasuredCurveTest, EveryAcceptedEncodingGivesTheSameCurve)
{
    const std::u32string text =
        U"%温度[K]     電流[A]\r\n    200      1E-20\r\n    201      2E-20\r\n    202      3E-20\r\n"
        U"    203      4E-20\r\n    204      5.5E-20\r\n";
    const std::string utf8 =
        "%\xE6\xB8\xA9\xE5\xBA\xA6[K]     \xE9\x9B\xBB\xE6\xB5\x81[A]\r\n    200      1E-20\r\n"
        "    201      2E-20\r\n    202      3E-20\r\n    203      4E-20\r\n    204      5.5E-20\r\n";
    const std::string shiftJis =
        "%\x89\xb7\x93\x78[K]     \x93\x64\x97\xac[A]\r\n    200      1E-20\r\n"
        "    201      2E-20\r\n    202      3E-20\r\n    203      4E-20\r\n    204      5.5E-20\r\n";
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"UTF-8", utf8},
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + utf8},
        {"UTF-16 LE", WideBytes(text, 2, false)},
        {"UTF-16 BE", WideBytes(text, 2, true)},
        {"UTF-32 LE", WideBytes(text, 4, false)},
        {"UTF-32 BE", WideBytes(text, 4, true)},
        {"Shift-JIS", shiftJis},
        {"Shift-JIS behind a UTF-8 mark", "\xEF\xBB\xBF" + shiftJis},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TMeasuredCurve curve = Read(c.bytes);
        EXPECT_EQ(curve.T, (Values{200, 201, 202, 203, 204}));
        EXPECT_EQ(curve.I, (Values{1e-20, 2e-20, 3e-20, 4e-20, 5.5e-20}));
        EXPECT_EQ(curve.columnNames, (Names{"温度[K]", "電流[A]"}));
        EXPECT_EQ(curve.lines, (std::vector<std::size_t>{2, 3, 4, 5, 6}));
        EXPECT_TRUE(curve.warnings.empty());
    }
}

TEST_F(MeasuredCurveTest, CelsiusBecomesKelvin)
{
    // Celsius values gain 273.15, so 26.85 gives 300 and -73.15 gives 200; EXPECT_NEAR allows for
    // the rounding of that sum in double.
    const TMeasuredCurve curve = Read("26.85 1\n27.85 2\n100 3\n-73.15 4\n0 5\n", Celsius());
    const Values expected = {300, 301, 373.15, 200, 273.15};
    ASSERT_EQ(curve.T.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(curve.T[i], expected[i], 1e-12) << i;
}

TEST_F(MeasuredCurveTest, TimeAndSigmaColumnsAreKeptWithTheirLines)
{
    const TMeasuredCurve curve = Read("t T I s\n0 300 1 0.1\n# pause\n10 301 2 0.2\n20 302 3 0.3\n\n"
                                      "30 303 4 0.4\n40 304 5 0.5\n",
                                      Columns(2, 3, 1, 4));
    EXPECT_EQ(curve.t, (Values{0, 10, 20, 30, 40}));
    EXPECT_EQ(curve.T, kT5);
    EXPECT_EQ(curve.I, (Values{1, 2, 3, 4, 5}));
    EXPECT_EQ(curve.sigma, (Values{0.1, 0.2, 0.3, 0.4, 0.5}));
    EXPECT_EQ(curve.lines, (std::vector<std::size_t>{2, 4, 5, 7, 8}));
    // ColumnName counts from 1; a column past the header's names gives an empty string.
    EXPECT_EQ(curve.ColumnName(1), "t");
    EXPECT_EQ(curve.ColumnName(4), "s");
    EXPECT_EQ(curve.ColumnName(5), "");
}

TEST_F(MeasuredCurveTest, LargeFilesReadInPiecesGiveWhatTheWholeTextGives)
{
    // Files of several MiB are read a piece at a time: lines, CR LF pairs
    // and characters cut at every place a piece may end must come out as
    // the text read whole (ParseMeasuredCurve) gives them.
    std::string lines;
    // Line i has temperature 200 + i with i % 7 fives after the point, and current (i % 991)e-1(i
    // % 9); every fifth line has a trailing comment with multi-byte characters, so that piece ends
    // can fall inside a character.
    for (int i = 0; i < 150000; ++i) {
        lines += std::to_string(200 + i) + "." + std::string(std::size_t(i % 7), '5') + " " + std::to_string(i % 991) +
            "e-1" + std::to_string(i % 9) + (i % 5 == 0 ? "  # 注 " + std::to_string(i) : "") + "\r\n";
    }
    struct Case {
        const char* name;
        std::string bytes;
        TTextEncodingCase encoding;
    };
    const std::string header = "T [K]  I [A]\r\n";
    // As long as a line may be: it straddles the reads of the buffer.
    const std::string longComment = "# " + std::string(kMaxCurveLineBytes - 2, 'c') + "\r\n";
    const std::string shiftJisComment = "# \x89\xb7\x93\x78\r\n";  // "温度" in code page 932
    const Case cases[] = {
        {"CR LF", header + lines, TTextEncodingCase::Utf8},
        {"LF",
         [&] {
             // Removing every CR leaves LF breaks.
             std::string lf = header + lines;
             lf.erase(std::remove(lf.begin(), lf.end(), '\r'), lf.end());
             return lf;
         }(),
         TTextEncodingCase::Utf8},
        {"lone CR",
         [&] {
             // Removing every LF leaves lone CR breaks.
             std::string cr = header + lines;
             cr.erase(std::remove(cr.begin(), cr.end(), '\n'), cr.end());
             return cr;
         }(),
         TTextEncodingCase::Utf8},
        {"a line longer than a piece", header + longComment + lines, TTextEncodingCase::Utf8},
        {"Shift-JIS only near the end", header + lines + shiftJisComment, TTextEncodingCase::ShiftJis},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 3 << 20 >> 1 is 1.5 MiB: every case is large enough to be read in more than one piece.
        EXPECT_GT(c.bytes.size(), std::size_t(3) << 20 >> 1) << "several pieces";
        const TMeasuredCurve read = Read(c.bytes);
        // For the Shift-JIS case, the text read whole is the same content in UTF-8, since
        // ParseMeasuredCurve takes decoded text.
        const std::string text = c.encoding == TTextEncodingCase::Utf8 ? c.bytes : header + lines + "# 温度\r\n";
        const TMeasuredCurve whole = ParseMeasuredCurve(text, "whole");
        ASSERT_EQ(read.T.size(), 150000u);
        ASSERT_EQ(whole.T.size(), 150000u);
        EXPECT_EQ(read.T, whole.T);
        EXPECT_EQ(read.I, whole.I);
        EXPECT_EQ(read.lines, whole.lines);
        EXPECT_EQ(read.columnNames, (Names{"T [K]", "I [A]"}));
        // For i = 149999, the temperature is 200 + 149999 = 150199, and 149999 % 7 = 3 gives
        // ".555".
        EXPECT_EQ(read.T.back(), 150199.555);
    }

    // A fault far into the file is named by its line.
    const std::string half = lines.substr(0, lines.rfind("\r\n", lines.size() / 2) + 2);
    // The header, the lines of `half`, then the bad one.
    const auto badLine = std::to_string(1 + std::count(half.begin(), half.end(), '\n') + 1);
    const std::string path = Write(header + half + "300 x\r\n");
    EXPECT_EQ(MessageOf([&] { ReadMeasuredCurve(path); }),
              "ファイル " + path + " の " + badLine + " 行目: 'x' は数値ではありません");
}

// --- Files that are refused ---------------------------------------------------

TEST_F(MeasuredCurveTest, BadFilesGetAMessageNamingTheFileAndTheLine)
{
    // In message, " F " marks where the file's path goes.
    struct Case {
        const char* name;
        std::string bytes;
        TCurveReadOptions options;
        // "F" stands for the file's path.
        std::string message;
    };
    const Case cases[] = {
        {"empty", "", {}, "ファイル F には数値の行がありません（0 行）"},
        {"header only", "T,I\r\n# nothing measured\r\n", {}, "ファイル F には数値の行がありません（2 行）"},
        {"one column", "T\n300\n301\n", {}, "ファイル F の 2 行目: 1 列しかありません（2 列目まで必要です）"},
        {"fewer columns than asked", "300 1\n301 2\n", Columns(1, 3),
         "ファイル F の 1 行目: 2 列しかありません（3 列目まで必要です）"},
        {"a short line later",
         kFivePoints + "305\n",
         {},
         "ファイル F の 6 行目: 1 列しかありません（2 列目まで必要です）"},
        {"another separator later",
         "300;1\n301 2\n",
         {},
         "ファイル F の 2 行目: 1 列しかありません（2 列目まで必要です）"},
        {"text among the numbers", "300 1\n\n301 x\n", {}, "ファイル F の 3 行目: 'x' は数値ではありません"},
        {"a second header", "T,I\n300,1\nT,I\n", {}, "ファイル F の 3 行目: 'T' は数値ではありません"},
        {"NaN", "300 nan\n", {}, "ファイル F の 1 行目: 'nan' は有限の数値ではありません"},
        {"the program's INF",
         "    200      1E-20\r\n    201      INF\r\n",
         {},
         "ファイル F の 2 行目: 'INF' は有限の数値ではありません"},
        {"an infinite temperature", "-inf 1\n", {}, "ファイル F の 1 行目: '-inf' は有限の数値ではありません"},
        {"beyond double", "300 1e999\n", {}, "ファイル F の 1 行目: '1e999' は扱える数値の範囲を越えています"},
        {"just beyond double, negative",
         kFivePoints + "305 -1.7976931348623159e308\n",
         {},
         "ファイル F の 6 行目: '-1.7976931348623159e308' は扱える数値の範囲を越えています"},
        {"beyond double with a decimal comma",
         "300;1,8e308\n",
         {},
         "ファイル F の 1 行目: '1,8e308' は扱える数値の範囲を越えています"},
        {"two signs", "300 1\n301 +-5\n", {}, "ファイル F の 2 行目: '+-5' は数値ではありません"},
        {"two signs, the other way", "300 1\n301 -+5\n", {}, "ファイル F の 2 行目: '-+5' は数値ではありません"},
        {"two plus signs", "300 1\n++301 5\n", {}, "ファイル F の 2 行目: '++301' は数値ではありません"},
        {"two signs in a decimal-comma file",
         "300;1\n301;+-5,5\n",
         {},
         "ファイル F の 2 行目: '+-5,5' は数値ではありません"},
        {"a NUL among the numbers",
         kFivePoints + std::string("305 1\0\n", 7),
         {},
         "ファイル F の 6 行目: '1\\x00' は数値ではありません"},
        {"a long field, quoted in part",
         "300 1\n301 " + std::string(79, '9') + "温x\n",
         {},
         "ファイル F の 2 行目: '" + std::string(79, '9') + "…' は数値ではありません"},
        {"a temperature below the double range",
         "300 1\n1e-400 2\n",
         {},
         "ファイル F の 2 行目: 温度 1e-400 K は 0 K 以下です"},
        {"four points",
         "300 1\n301 2\n302 3\n\n303 4\n\n",
         {},
         "ファイル F の測定点は 4 点です（5 行目まで）: 5 点以上必要です"},
        {"zero kelvin", "300 1\n0 2\n", {}, "ファイル F の 2 行目: 温度 0 K は 0 K 以下です"},
        {"negative kelvin", "-5 1\n", {}, "ファイル F の 1 行目: 温度 -5 K は 0 K 以下です"},
        {"absolute zero in celsius", "20 1\n-273.15 2\n", Celsius(),
         "ファイル F の 2 行目: 温度 -273.15 °C は 0 K 以下です"},
        {"a sigma of zero", "300 1 0\n", Columns(1, 2, 0, 3), "ファイル F の 1 行目: σ '0' は正の数ではありません"},
        {"a time that does not change", "5 300 1\n5 301 2\n5 302 3\n5 303 4\n5 304 5\n", Columns(2, 3, 1),
         "ファイル F の時間の列（1 列目）が変わらないので、昇温速度を求められません"},
        {"bytes in no encoding", "300 1\n301 2\x80\n", {}, "ファイル F の文字コードを変換できません"},
        {"a column below 1", kFivePoints, Columns(0, 2), "列の番号は 1 から数えます"},
        {"one column for two uses", kFivePoints, Columns(1, 1), "列 1 が二つの用途に指定されています"},
        {"time and sigma in one column", kFivePoints, Columns(1, 2, 3, 3), "列 3 が二つの用途に指定されています"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Write(c.bytes);
        std::string expected = c.message;
        // Only the first " F " is replaced; f + 1 is the position of the F itself.
        if (const std::size_t f = expected.find(" F "); f != std::string::npos)
            expected.replace(f + 1, 1, path);
        EXPECT_EQ(MessageOf([&] { ReadMeasuredCurve(path, c.options); }), expected);
    }
}

TEST_F(MeasuredCurveTest, WhatCannotBeOpenedIsTheOpenError)
{
    // A FIFO and a missing path both give the open message.
    const std::string fifo = dir_.Path("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    EXPECT_EQ(MessageOf([&] { ReadMeasuredCurve(fifo); }), "ファイル " + fifo + " は開けません");
    EXPECT_EQ(MessageOf([&] { ReadMeasuredCurve(dir_.Path("missing")); }),
              "ファイル " + dir_.Path("missing") + " は開けません");
}

// A program computing in extended precision writes values below the double
// range into a curve's far tail; each is its nearest double (the compiler's
// reading of the same literal), never a refusal of the whole file.
TEST_F(MeasuredCurveTest, ValuesBelowTheDoubleRangeAreTheirNearestDouble)
{
    struct Case {
        const char* name;
        std::string line;
        double I;
    };
    // The last two cases sit on either side of half the smallest subnormal: just above it rounds
    // up to that subnormal, and just below it rounds to zero.
    const Case cases[] = {
        {"an extended-precision tail", "305 2.2321006694307353e-338", 0.0},
        {"far below", "305 1e-400", 0.0},
        {"negative", "305 -2.2321006694307353E-338", -0.0},
        {"a subnormal", "305 1e-310", 1e-310},
        {"the largest subnormal", "305 2.2250738585072011e-308", 2.2250738585072011e-308},
        {"the smallest subnormal, from half of it", "305 2.4703282292062328e-324", 4.9406564584124654e-324},
        {"just below that half", "305 2.4703282292062327e-324", 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each line is the sixth point, after the five points of kFivePoints.
        const TMeasuredCurve curve = Read(kFivePoints + c.line + "\n");
        ASSERT_EQ(curve.I.size(), 6u);
        EXPECT_EQ(curve.I.back(), c.I);
        // EXPECT_EQ treats -0.0 and 0.0 as equal, so signbit checks that a negative value's sign
        // survives the underflow to zero.
        EXPECT_EQ(std::signbit(curve.I.back()), std::signbit(c.I));
        EXPECT_TRUE(curve.warnings.empty());
    }
    // With a decimal comma, and in a file decoded whole (UTF-16).
    const TMeasuredCurve comma = Read("300;1\n301;2\n302;3\n303;4\n304;2,2321006694307353e-338\n");
    EXPECT_EQ(comma.I.back(), 0.0);
    // The ASCII text becomes UTF-16 LE by pairing each byte with a zero byte, so the file is
    // decoded whole before being parsed.
    std::string utf16 = "\xFF\xFE";
    for (const char c : kFivePoints + "305 1e-310\n")
        utf16 += std::string{c, '\0'};
    EXPECT_EQ(Read(utf16).I.back(), 1e-310);
}

// Lines are capped, so that a file of one huge line costs no more memory than
// a line may take; the cap is named. A line of exactly the cap is read, by
// every route: a file read in pieces (LF and lone CR breaks), a file decoded
// whole (UTF-16), a text in memory.
TEST_F(MeasuredCurveTest, LinesLongerThanTheCapAreRefusedNamingIt)
{
    // atCap is exactly kMaxCurveLineBytes bytes, and overCap is one byte more.
    const std::string atCap = "# " + std::string(kMaxCurveLineBytes - 2, 'c');
    const std::string overCap = atCap + "c";
    const std::string tooLong =
        " の 3 行目: 行が長すぎます（1 行 " + std::to_string(kMaxCurveLineBytes) + " バイトまで）";
    const auto utf16 = [](const std::string& text) {
        std::string bytes = "\xFF\xFE";
        for (const char c : text)
            bytes += std::string{c, '\0'};
        return bytes;
    };
    const auto crOnly = [](std::string text) {
        // Every LF becomes a CR, so every break is a lone CR.
        std::replace(text.begin(), text.end(), '\n', '\r');
        return text;
    };
    struct Route {
        const char* name;
        std::function<std::string(const std::string&)> bytes;
    };
    const Route routes[] = {
        {"LF", [](const std::string& text) { return text; }},
        {"lone CR", crOnly},
        {"UTF-16", utf16},
    };
    for (const Route& route : routes) {
        SCOPED_TRACE(route.name);
        const std::string head = "300 1\n301 2\n";
        // The line at the cap is a comment and is dropped, so the five points remain.
        EXPECT_EQ(Read(route.bytes(head + atCap + "\n302 3\n303 4\n304 5\n")).T.size(), 5u);
        const std::string path = Write(route.bytes(head + overCap + "\n302 3\n303 4\n304 5\n"));
        EXPECT_EQ(MessageOf([&] { ReadMeasuredCurve(path); }), "ファイル " + path + tooLong);
        // A last line without a break, and one far longer than the buffer.
        const std::string last = Write(route.bytes(head + overCap));
        EXPECT_EQ(MessageOf([&] { ReadMeasuredCurve(last); }), "ファイル " + last + tooLong);
        const std::string huge = Write(route.bytes(head + std::string(5 * kMaxCurveLineBytes, '7') + "\n"));
        EXPECT_EQ(MessageOf([&] { ReadMeasuredCurve(huge); }), "ファイル " + huge + tooLong);
    }
    // In memory, the name passed in is used where a file's path would be.
    EXPECT_EQ(MessageOf([&] { ParseMeasuredCurve("300 1\n301 2\n" + overCap + "\n", "memory"); }),
              "ファイル memory" + tooLong);
}

// A line before the data is skipped as a header; one that looks like damaged
// data rather than names loses a point, and the user is told which line.
TEST_F(MeasuredCurveTest, AGarbledFirstDataLineIsSkippedWithAWarning)
{
    struct Case {
        const char* name;
        std::string head;  // before kFivePoints
        TCurveReadOptions options;
        // "F" stands for the file's path; empty for no warning.
        std::string warning;
    };
    // The text shared by every warning about a skipped line; each case adds the reason, quoted in
    // parentheses.
    const std::string skipped = "ファイル F の 1 行目: 数値の行ではないので見出しとして読み飛ばしました（";
    // A damaged first line is skipped with a warning that gives its reason, with control
    // characters escaped as "\x.."; lines that read as names, units, a word and a number, or bare
    // signs are skipped silently; a second damaged line adds a count of the other lines.
    const Case cases[] = {
        {"letters O for zeros", "3OO 1e-12\n", {}, skipped + "'3OO' は数値ではありません）"},
        {"in the current", "299 1.2e-1x\n", {}, skipped + "'1.2e-1x' は数値ではありません）"},
        {"a NUL in a number", std::string("299\0 1e-12\n", 11), {}, skipped + "'299\\x00' は数値ではありません）"},
        {"NULs only", std::string("\0\0\0\n", 4), {}, skipped + "制御文字 '\\x00\\x00\\x00' があります）"},
        {"a control character in a header", "T\x01 I\n", {}, skipped + "制御文字 'T\\x01 I' があります）"},
        {"in the time column", "x0 299 1\n", Columns(2, 3, 1), ""},
        {"two such lines", "3OO 1e-12\n29B 1e-12\n", {}, skipped + "'3OO' は数値ではありません）。ほかに 1 行あります"},
        {"a header of names", "T [K]  I [A]\n", {}, ""},
        {"a header with a number", "Sample 12\n", {}, ""},
        {"a header of units", "K A\n", {}, ""},
        {"a header with a sign", "- -\n", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TCurveReadOptions options = c.options;
        std::string points = kFivePoints;
        // With a time column, the points get times 0..4 in column 1, so the temperature moves to
        // column 2.
        if (options.timeColumn > 0) {
            points.clear();
            for (std::size_t i = 0; i < kT5.size(); ++i)
                points += std::to_string(i) + " " + std::to_string(300 + i) + " 1\n";
        }
        const std::string path = Write(c.head + points);
        const TMeasuredCurve curve = ReadMeasuredCurve(path, options);
        EXPECT_EQ(curve.T, kT5);
        std::string expected = c.warning;
        if (const std::size_t f = expected.find(" F "); f != std::string::npos)
            expected.replace(f + 1, 1, path);
        // No warning is expected as an empty list, not as a list of one empty string.
        EXPECT_EQ(curve.warnings, expected.empty() ? Names{} : Names{expected});
    }
    // The time column's "x0" begins as no number: a header, as a name like
    // "x0" is; a damaged time ("1O") is told.
    const std::string path = Write("1O 299 1\n0 300 1\n1 301 1\n2 302 1\n3 303 1\n4 304 1\n");
    const TMeasuredCurve timed = ReadMeasuredCurve(path, Columns(2, 3, 1));
    EXPECT_EQ(timed.warnings,
              Names{"ファイル " + path +
                    " の 1 行目: 数値の行ではないので見出しとして読み飛ばしました（"
                    "'1O' は数値ではありません）"});
}

// "300,5,1,2E-12": a decimal-comma file with comma separators reads as twice
// its columns, every value wrong, so the user is warned; files whose commas
// are plainly separators are not.
TEST_F(MeasuredCurveTest, ACommaFileThatMayHaveDecimalCommasGetsAWarning)
{
    // warned says whether the file's first data line should be reported as possibly using decimal
    // commas.
    struct Case {
        const char* name;
        std::string bytes;
        bool warned;
    };
    // The warned cases have four or six comma fields in plain-digit groups; not warned are cases
    // with as many header names as fields, with decimal points, with an exponent in an early
    // field, with an odd field count, or with semicolon separators.
    const Case cases[] = {
        {"decimal commas, no header", "300,5,1,2E-12\n301,5,2,2E-12\n302,5,3,2E-12\n303,5,4,2E-12\n304,5,5,2E-12\n",
         true},
        {"decimal commas under two names", "T,I\n300,5,1,25\n301,5,2,25\n302,5,3,25\n303,5,4,25\n304,5,5,25\n", true},
        {"negative values", "300,5,-1,25\n301,5,-2,25\n302,5,-3,25\n303,5,-4,25\n304,5,-5,25\n", true},
        {"six fields", "300,5,1,2,0,1\n301,5,1,2,0,1\n302,5,1,2,0,1\n303,5,1,2,0,1\n304,5,1,2,0,1\n", true},
        {"four names for four columns", "a,b,c,d\n300,5,1,2\n301,5,2,2\n302,5,3,2\n303,5,4,2\n304,5,5,2\n", false},
        {"points in the numbers",
         "300.5,1.2e-12,0,1\n301.5,1.2e-12,1,1\n302.5,1.2e-12,2,1\n303.5,1.2e-12,3,1\n"
         "304.5,1.2e-12,4,1\n",
         false},
        {"an exponent on the whole part",
         "300,5,1e-12,2\n301,5,1e-12,2\n302,5,1e-12,2\n303,5,1e-12,2\n"
         "304,5,1e-12,2\n",
         false},
        {"three fields", "300,5,1\n301,5,2\n302,5,3\n303,5,4\n304,5,5\n", false},
        {"two fields", "300,5\n301,5\n302,5\n303,5\n304,5\n", false},
        {"semicolons", "300,5;1,2E-12\n301,5;2,2E-12\n302,5;3,2E-12\n303,5;4,2E-12\n304,5;5,2E-12\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Write(c.bytes);
        const TMeasuredCurve curve = ReadMeasuredCurve(path);
        if (!c.warned) {
            EXPECT_TRUE(curve.warnings.empty()) << curve.warnings.front();
            continue;
        }
        // The quoted line is the first data line, the one that begins with "300"; fields counts
        // its commas plus one, so "300,5,1,2E-12" gives 4.
        const std::size_t first = c.bytes.find("300");
        const std::string line = c.bytes.substr(first, c.bytes.find('\n', first) - first);
        const std::size_t fields = std::size_t(std::count(line.begin(), line.end(), ',')) + 1;
        const std::string number = c.bytes.compare(0, 3, "T,I") == 0 ? "2" : "1";
        EXPECT_EQ(
            curve.warnings,
            Names{"ファイル " + path + " の " + number + " 行目: コンマで区切られた " + std::to_string(fields) +
                  " 列 '" + line +
                  "' として読みました。小数点にコンマを使ったファイルなら、区切りをセミコロンかタブにしてください"});
        // Only a warning is added: the fields are still read as separate columns, so the first
        // temperature is 300, the whole part alone.
        EXPECT_EQ(curve.T.front(), 300) << "read as the layout says";
    }
}

// --- Order --------------------------------------------------------------------

TEST_F(MeasuredCurveTest, BackwardStepsAreAWarningKeptInFileOrderAndSortedInTheCopy)
{
    const TMeasuredCurve curve = Read("300 1\n301 2\n300.5 3\n302 4\n302 5\n303 6\n");
    EXPECT_FALSE(curve.increasing);
    EXPECT_EQ(curve.warnings,
              Names{"ファイル " + curve.path +
                    " の 3 行目: 温度が前の点より上がっていません（301 の次に 300.5）。ほかに 1 か所あります"});
    EXPECT_EQ(curve.T, (Values{300, 301, 300.5, 302, 302, 303}));
    EXPECT_EQ(curve.I, (Values{1, 2, 3, 4, 5, 6}));

    // A copy sorted by temperature; the curve read is left in file order.
    const TMeasuredCurve sorted = SortedByTemperature(curve);
    EXPECT_EQ(sorted.T, (Values{300, 300.5, 301, 302, 302, 303}));
    EXPECT_EQ(sorted.I, (Values{1, 3, 2, 4, 5, 6})) << "equal temperatures keep their file order";
    EXPECT_EQ(sorted.lines, (std::vector<std::size_t>{1, 3, 2, 4, 5, 6}));
    // The equal 302s keep the sorted copy from being strictly increasing.
    EXPECT_FALSE(sorted.increasing) << "302 twice";

    // Enough points of equal temperature that only a stable sort keeps them
    // in order.
    std::string many;
    // Temperature is 300 + (199 - i) / 20 in integer division, so i = 0..19 give 309, down to i =
    // 180..199 giving 300: ten groups of twenty, whose currents rise with i.
    for (int i = 0; i < 200; ++i)
        many += std::to_string(300 + (199 - i) / 20) + " " + std::to_string(i) + "\n";
    const TMeasuredCurve groups = SortedByTemperature(Read(many));
    for (std::size_t i = 1; i < groups.T.size(); ++i) {
        if (groups.T[i] == groups.T[i - 1]) {
            EXPECT_LT(groups.I[i - 1], groups.I[i]) << i;
        }
    }

    // With one backward step, the warning has no count of other places, and sorting makes every
    // temperature strictly rising.
    const TMeasuredCurve once = Read("300 1\n301 2\n300.5 3\n302 4\n303 5\n");
    EXPECT_EQ(once.warnings,
              Names{"ファイル " + once.path + " の 3 行目: 温度が前の点より上がっていません（301 の次に 300.5）"});
    EXPECT_TRUE(SortedByTemperature(once).increasing);
}

// --- Heating rate -------------------------------------------------------------

struct TLineFit {
    long double slope;
    long double intercept;
};

// The least-squares line from the raw normal equations in extended
// precision: another route to the same line than the reader's. The times
// are counted from the first (exactly, for these times), so that clock
// times far from zero do not cancel in the sums.
TLineFit ReferenceFit(const Values& t, const Values& T)
{
    // x is t minus the first time, summed in long double; for example, at 1.7e9 s the differences
    // are small multiples of 3, exact.
    long double n = 0, st = 0, sT = 0, stt = 0, stT = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const long double x = (long double)t[i] - t[0];
        n += 1;
        st += x;
        sT += T[i];
        stt += x * x;
        stT += x * T[i];
    }
    // The slope is (n·ΣxT − Σx·ΣT) / (n·Σx² − (Σx)²); the intercept is first found at x = 0, then
    // moved to t = 0 by subtracting slope·t[0].
    const long double slope = (n * stT - st * sT) / (n * stt - st * st);
    return {slope, (sT - slope * st) / n - slope * t[0]};
}

TEST_F(MeasuredCurveTest, HeatingRateIsTheStraightLineThroughTOfTWithItsDeviation)
{
    struct Case {
        const char* name;
        double wobble;  // K, amplitude of a non-linear part
        TTimeUnit unit;
        double startTime;
    };
    const Case cases[] = {
        {"a straight line", 0, TTimeUnit::Seconds, 0},
        {"a wobbling one", 0.3, TTimeUnit::Seconds, 0},
        {"clock times far from zero", 0.3, TTimeUnit::Seconds, 1.7e9},
        {"minutes", 0.3, TTimeUnit::Minutes, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ostringstream text;
        // 17 significant digits, so every value written is read back as the same double.
        text.precision(17);
        Values t, T;
        for (int i = 0; i < 200; ++i) {
            const double time = c.startTime + 3.0 * i;
            // The straight part rises 0.15 K every 3 time units, which is 0.05 K per unit, plus a
            // sine wobble of the case's amplitude.
            const double temperature = 250 + 0.05 * 3.0 * i + c.wobble * std::sin(0.1 * i);
            text << time << ' ' << temperature << ' ' << 1e-12 << '\n';
            // The reference fit works in seconds, so minute times are scaled by 60, making the
            // expected slope 0.05 / 60 K/s in that case.
            t.push_back(c.unit == TTimeUnit::Minutes ? time * 60 : time);
            T.push_back(temperature);
        }
        TCurveReadOptions options = Columns(2, 3, 1);
        options.timeUnit = c.unit;
        const TMeasuredCurve curve = Read(text.str(), options);
        ASSERT_TRUE(curve.heatingRate.has_value());
        const THeatingRateEstimate& rate = *curve.heatingRate;

        const TLineFit fit = ReferenceFit(t, T);
        // Deviations of the data from the reference line give the maximum and RMS that the reader
        // must report.
        long double squares = 0, largest = 0;
        for (std::size_t i = 0; i < t.size(); ++i) {
            const long double deviation = T[i] - (fit.intercept + fit.slope * t[i]);
            squares += deviation * deviation;
            largest = std::max(largest, std::abs(deviation));
        }
        const double slope = double(fit.slope);
        EXPECT_NEAR(rate.betaKPerS, slope, 1e-9 * std::abs(slope));
        // The per-minute rate is 60 times the per-second slope.
        EXPECT_NEAR(rate.BetaKPerMin(), 60 * slope, 6e-8 * std::abs(slope));
        EXPECT_NEAR(rate.maxDeviation, double(largest), 1e-6);
        EXPECT_NEAR(rate.rmsDeviation, double(std::sqrt(squares / 200)), 1e-6);
        // The sum of squared time deviations about their mean.
        const long double stt = [&] {
            long double mean = 0, sum = 0;
            for (const double x : t)
                mean += x;
            mean /= 200;
            for (const double x : t)
                sum += (x - mean) * (x - mean);
            return sum;
        }();
        // The slope's standard error is sqrt(SSR / (n − 2) / Sxx), where n − 2 is 198.
        EXPECT_NEAR(rate.standardError, double(std::sqrt(squares / 198 / stt)), 1e-9 * std::abs(slope));
        // Non-linearity is the largest deviation divided by the temperature range of the data.
        EXPECT_NEAR(rate.nonLinearity,
                    double(largest) / (*std::max_element(T.begin(), T.end()) - *std::min_element(T.begin(), T.end())),
                    1e-8);
        if (c.wobble == 0) {
            EXPECT_LT(rate.maxDeviation, 1e-9);
        }
        EXPECT_TRUE(curve.warnings.empty());
    }
}

TEST_F(MeasuredCurveTest, ACoolingCurveGetsAWarning)
{
    // Temperature falls 1 K per second, so the fitted rate is −1 K/s.
    const TMeasuredCurve curve = Read("0 304 1\n1 303 1\n2 302 1\n3 301 1\n4 300 1\n", Columns(2, 3, 1));
    ASSERT_TRUE(curve.heatingRate.has_value());
    EXPECT_DOUBLE_EQ(curve.heatingRate->betaKPerS, -1);
    ASSERT_EQ(curve.warnings.size(), 2u);
    // Only the second of the two warnings is compared here: the rate that is not positive.
    EXPECT_EQ(curve.warnings[1],
              "ファイル " + curve.path + " の温度は時間とともに上がっていません（昇温速度が正ではありません）");
}

// --- Real files ---------------------------------------------------------------

// Every number of a file as strtod reads it, line by line, for files of
// plain numbers after one header line.
std::vector<Values> ReferenceColumns(const std::string& path, char separator)
{
    // The whole file is read, then parsed line by line; it assumes two columns of plain numbers
    // after exactly one header line.
    std::istringstream in(ReadFileBytes(path));
    std::string line;
    std::getline(in, line);  // the header
    std::vector<Values> columns(2);
    while (std::getline(in, line)) {
        // A CR left by getline is dropped, and lines of spaces only are skipped.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.find_first_not_of(' ') == std::string::npos)
            continue;
        char* end = nullptr;
        columns[0].push_back(std::strtod(line.c_str(), &end));
        // Any run of separators and spaces between the two numbers is skipped before the second
        // strtod.
        while (*end == separator || *end == ' ')
            ++end;
        columns[1].push_back(std::strtod(end, nullptr));
    }
    return columns;
}

TEST(MeasuredCurveFiles, PublicGlowCurvesAreReadAsStrtodReadsThem)
{
    struct Case {
        const char* file;
        std::size_t points;
        double first;
        double last;
    };
    // Each file's point count and first and last temperatures, fixed for that file.
    const Case cases[] = {
        {"glocanin-x001.csv", 256, 301, 556},
        {"glocanin-x002.csv", 256, 301.01, 558.05},
        {"glocanin-x009.csv", 239, 314.65, 671.45},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = std::string(TSCSIM_GLOW_CURVES_DIR) + "/" + c.file;
        const TMeasuredCurve curve = ReadMeasuredCurve(path);
        const std::vector<Values> reference = ReferenceColumns(path, ',');
        EXPECT_EQ(curve.T.size(), c.points);
        // Exact equality: every value must be the double that strtod gives for the same text.
        EXPECT_EQ(curve.T, reference[0]);
        EXPECT_EQ(curve.I, reference[1]);
        EXPECT_EQ(curve.T.front(), c.first);
        EXPECT_EQ(curve.T.back(), c.last);
        EXPECT_EQ(curve.columnNames, (Names{"T_K", "signal"}));
        EXPECT_TRUE(curve.increasing);
    }
}

TEST(MeasuredCurveFiles, TheProgramsOwnResultsFileIsRead)
{
    const std::string path = TSCSIM_REFERENCE_DIR "/default-run.txt";
    const TMeasuredCurve curve = ReadMeasuredCurve(path);
    std::vector<Values> reference = ReferenceColumns(path, ' ');
    // ReferenceColumns takes the first line as a header; this file has none.
    std::istringstream first(ReadFileBytes(path));
    double T0 = 0, I0 = 0;
    first >> T0 >> I0;
    reference[0].insert(reference[0].begin(), T0);
    EXPECT_EQ(curve.T.size(), 201u);
    EXPECT_EQ(curve.T, reference[0]);
    EXPECT_EQ(curve.I.front(), I0);
    EXPECT_EQ(std::vector<double>(curve.I.begin() + 1, curve.I.end()), reference[1]);
    EXPECT_EQ(curve.T.front(), 200);
    EXPECT_EQ(curve.T.back(), 400);
}

// The curve command's lines of more columns keep the result line's layout,
// and the reader takes any of their columns back, digit for digit.
TEST(MeasuredCurveFiles, ResultLinesOfMoreColumnsAreReadBack)
{
    // With two values, the multi-column format is the same as the results-file line.
    EXPECT_EQ(model::FormatResultColumns({200, 1.12952379978759E-20}),
              model::FormatResultLine(200, 1.12952379978759E-20));
    // Four leading spaces, six between columns, and the shortest digits that give each value back,
    // so 1e-20 prints as "1E-20".
    EXPECT_EQ(model::FormatResultColumns({200.5, 1e-20, -0.25, 3}), "    200.5      1E-20      -0.25      3");
    std::string text;
    for (int i = 0; i < 5; ++i)
        text += model::FormatResultColumns({300.0 + i, 1.5e-12 * (i + 1), 2.25e-12 * (i + 1), -1e-3 * i}) + "\r\n";
    TCurveReadOptions options;
    // The current is taken from the third of the four columns.
    options.currentColumn = 3;
    const TMeasuredCurve curve = ParseMeasuredCurve(text, "lines", options);
    EXPECT_EQ(curve.T, (Values{300, 301, 302, 303, 304}));
    // The third column is 2.25e-12 · (i + 1): for i = 4 that is 1.125e-11, read back exactly.
    EXPECT_EQ(curve.I, (Values{2.25e-12, 4.5e-12, 6.75e-12, 9e-12, 1.125e-11}));
}

}  // namespace
