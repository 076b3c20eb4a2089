// Number text: the digits users compare with results they already have.
#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "model/Errors.h"
#include "model/FloatEnvironment.h"
#include "model/Inputs.h"
#include "model/NumberText.h"

namespace {

class NumberTextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetFloatEnvironment();
        SetDecimalSeparator('.');
    }
    void TearDown() override { SetDecimalSeparator('.'); }
};

struct FormatCase {
    double value;
    const char* text;
};

TEST_F(NumberTextTest, FormatsFixedScientificAndSpecialValues)
{
    const FormatCase cases[] = {
        {200, "200"},
        {200.5, "200.5"},
        {0.0, "0"},
        {-0.0, "0"},
        {1e-4, "0.0001"},
        {1e-5, "1E-5"},
        {123456789012345.0, "123456789012345"},
        {1e15, "1E15"},
        {1e14, "100000000000000"},
        {378.25, "378.25"},
        {1.5e-12, "1.5E-12"},
        {-2.5, "-2.5"},
        {-1e-20, "-1E-20"},
        {0.001, "0.001"},
        {0.1, "0.1"},
        {1.0 / 3.0, "0.333333333333333"},
        {2.0 / 3.0, "0.666666666666667"},
        {100000000000000.5, "100000000000001"},   // a 16th digit of exactly 5 rounds up
        {999999999999999.9, "1E15"},              // the carry makes the exponent 16
        {137.4566028400005, "137.456602840001"},  // 18-digit expansion ends in 500
        {DBL_MAX, "1.79769313486232E308"},
        {DBL_MIN, "2.2250738585072E-308"},
        {std::numeric_limits<double>::denorm_min(), "4.94065645841247E-324"},
        {std::numeric_limits<double>::infinity(), "INF"},
        {-std::numeric_limits<double>::infinity(), "-INF"},
        {std::numeric_limits<double>::quiet_NaN(), "NAN"},
        {-std::numeric_limits<double>::quiet_NaN(), "NAN"},
    };
    for (const FormatCase& c : cases)
        EXPECT_EQ(NumberToText(c.value), c.text) << "value " << c.value;
}

TEST_F(NumberTextTest, FormatsTheDefaultRunsCurrents)
{
    EXPECT_EQ(NumberToText(1.12952379978759E-20), "1.12952379978759E-20");
    EXPECT_EQ(NumberToText(1.37284766811586E-11), "1.37284766811586E-11");
}

TEST_F(NumberTextTest, UsesTheLocaleSeparatorBothWays)
{
    SetDecimalSeparator(',');
    EXPECT_EQ(NumberToText(200.5), "200,5");
    EXPECT_EQ(NumberToText(1.5e-12), "1,5E-12");
    EXPECT_EQ(TextToNumber("2,5"), 2.5L);
    EXPECT_THROW(TextToNumber("2.5"), EConvertError);
}

TEST_F(NumberTextTest, LocaleSeparatorFallsBackToFullStop)
{
    // A locale this machine lacks, and one whose separator is not a single
    // byte, both leave the full stop.
    setenv("LC_ALL", "xx_NOWHERE.UTF-8", 1);
    ReloadDecimalSeparator();
    EXPECT_EQ(DecimalSeparator(), '.');
    setenv("LC_ALL", "C.UTF-8", 1);
    ReloadDecimalSeparator();
    EXPECT_EQ(DecimalSeparator(), '.');
    EXPECT_EQ(NumberToText(0.5), "0.5");
}

struct ParseCase {
    const char* text;
    long double value;
};

TEST_F(NumberTextTest, AcceptsTheGrammar)
{
    const ParseCase cases[] = {
        {"0.8", 0.8L},        {"1e8", 1e8L},      {"1e13", 1e13L},  {"200", 200},      {"2", 2},
        {"1e-6", 1e-6L},      {"  2  ", 2},       {"+2", 2},        {"-2", -2},        {".", 0},
        {"-.", 0},            {".e5", 0},         {"1.e5", 100000}, {".5", 0.5L},      {"1e", 1},
        {"1E+3", 1000},       {"1e-0", 1},        {"007", 7},       {"1e0000000002", 100},
        {"12.5e-1", 1.25L},   {"1e+", 1},         {"1E-", 1},
    };
    for (const ParseCase& c : cases)
        EXPECT_EQ(TextToNumber(c.text), c.value) << "text '" << c.text << "'";
}

TEST_F(NumberTextTest, ReadsExponentsUpToTheExtendedRange)
{
    // The exponent is read until it reaches 500; larger values come from the
    // mantissa's digits, up to what the extended type holds.
    for (const char* text : {"1e500", "1e999", "1e4932", "1e-4950", "-1e4000", "0.0001e4936"}) {
        long double value = 0;
        EXPECT_NO_THROW(value = TextToNumber(text)) << text;
        EXPECT_TRUE(std::isfinite(value)) << text;
    }
}

TEST_F(NumberTextTest, DefaultTextsGiveTheCorrectlyRoundedDoubles)
{
    const std::pair<const char*, double> cases[] = {
        {"0.8", 0.8}, {"1e8", 1e8}, {"1e13", 1e13}, {"200", 200}, {"400", 400}, {"2", 2}, {"1e-6", 1e-6},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StoreDouble(TextToNumber(c.first)), c.second) << c.first;
}

TEST_F(NumberTextTest, RejectsAnythingElseQuotingTheWholeText)
{
    const char* const cases[] = {
        "",      " ",      "+",      "-",     "abc",     "2,5",     "1e5000", "- 2",   "1 2",
        "\t2",   "2\t",    "0x10",   "INF",   "NAN",     "1,000",   "1e4933", "1e4999", "e5",
        "1..2",   "2x",     "１２",  "1e5 0",   "--2",     "+-2",
    };
    for (const char* text : cases) {
        try {
            TextToNumber(text);
            ADD_FAILURE() << "accepted '" << text << "'";
        } catch (const EConvertError& error) {
            EXPECT_EQ(std::string(error.what()), std::string("'") + text + "' は浮動小数点数ではありません");
        }
    }
}

TEST_F(NumberTextTest, AcceptedValueOutsideDoubleRangeOverflowsWhenStored)
{
    for (const char* text : {"1e400", "1e500", "1e4932", "-1e309"})
        EXPECT_THROW(StoreDouble(TextToNumber(text)), EOverflow) << text;
    // Too small for a double is silent: subnormal or zero.
    EXPECT_EQ(StoreDouble(TextToNumber("1e-400")), 0.0);
    EXPECT_EQ(StoreDouble(TextToNumber("1e-320")), 1e-320);
}

TEST_F(NumberTextTest, LongDigitRunsNeitherHangNorOverflowWrongly)
{
    // 6000 fraction zeros before a 1: a tiny value, read as zero, not rejected.
    const std::string tiny = "0." + std::string(6000, '0') + "1";
    EXPECT_EQ(TextToNumber(tiny), 0.0L);
    // 5000 digits overflow the extended range while they are accumulated.
    EXPECT_THROW(TextToNumber(std::string(5000, '9')), EConvertError);
    // Many leading zeros are harmless.
    EXPECT_EQ(TextToNumber(std::string(10000, '0') + "5"), 5.0L);
}

TEST_F(NumberTextTest, RoundTripsThroughFifteenDigits)
{
    // Reading a printed number back gives a value whose text is the same.
    for (double v : {1.12952379978759E-20, 378.0, 0.0001, 6.02214076e23, -4.2e-300, 1.7e308}) {
        const std::string text = NumberToText(v);
        EXPECT_EQ(NumberToText(StoreDouble(TextToNumber(text))), text);
    }
}

TEST_F(NumberTextTest, AgreesWithCorrectRoundingAcrossTheWholeDoubleRange)
{
    // The extended expansion may differ from a correctly rounded 15-digit
    // conversion only in the last digit and only rarely; a wrong table
    // entry or exponent shows up as a gross difference somewhere in the range.
    std::mt19937_64 random(20261216);
    int lastDigitDifferences = 0;
    const int count = 200000;
    for (int n = 0; n < count; ++n) {
        double value;
        do {
            const uint64_t bits = random();
            std::memcpy(&value, &bits, sizeof value);
        } while (!std::isfinite(value) || value == 0);
        const std::string text = NumberToText(value);
        const double back = std::strtod(text.c_str(), nullptr);
        char exact[40];
        std::snprintf(exact, sizeof exact, "%.14e", value);
        const double rounded = std::strtod(exact, nullptr);
        if (back == rounded)
            continue;
        // One unit in the 15th digit at most.
        EXPECT_LE(std::fabs(back - rounded), std::fabs(rounded) * 1.01e-14) << text << " vs " << exact;
        ++lastDigitDifferences;
    }
    EXPECT_LT(lastDigitDifferences, count / 1000);
}

TEST_F(NumberTextTest, ReadsRandomTextsWithinAnUlpOfCorrectRounding)
{
    // Texts of 15 significant digits with exponents over the whole double
    // range, as the lists print them: the extended reading may miss the
    // correctly rounded double by one unit in the last place at most.
    std::mt19937_64 random(4932);
    std::uniform_int_distribution<int> digit(0, 9), exponent(-320, 307);
    for (int n = 0; n < 100000; ++n) {
        std::string text = std::to_string(1 + digit(random) % 9) + ".";
        for (int d = 0; d < 14; ++d)
            text += static_cast<char>('0' + digit(random));
        text += "E" + std::to_string(exponent(random));
        const double read = StoreDouble(TextToNumber(text));
        const double exact = std::strtod(text.c_str(), nullptr);
        EXPECT_TRUE(read == exact || std::nextafter(read, exact) == exact) << text;
    }
}

}  // namespace
