// Number text: the digits users compare with results they already have.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/Errors.h"
#include "model/FloatEnvironment.h"
#include "model/Inputs.h"
#include "model/NumberText.h"
#include "support/Locales.h"

using namespace model;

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

struct LocaleCase {
    const char* locale;
    char separator;
};

TEST_F(NumberTextTest, ReadsTheSeparatorFromTheUsersLocale)
{
    const LocaleCase cases[] = {
        {"de_DE", ','},  // a decimal comma
        {"en_US", '.'},
        {"ps_AF", '.'},  // U+066B, two bytes in UTF-8: the full stop instead
    };
    for (const LocaleCase& c : cases) {
        const std::string locale = InstallTestLocale(c.locale);
        ASSERT_FALSE(locale.empty());
        setenv("LC_ALL", locale.c_str(), 1);
        ReloadDecimalSeparator();
        EXPECT_EQ(DecimalSeparator(), c.separator) << c.locale;
    }
    // Both conversions follow what was read.
    setenv("LC_ALL", InstallTestLocale("de_DE").c_str(), 1);
    ReloadDecimalSeparator();
    EXPECT_EQ(NumberToText(378.25), "378,25");
    EXPECT_EQ(TextToNumber("0,8"), 0.8L);
    EXPECT_THROW(TextToNumber("0.8"), EConvertError);
    // A locale this machine cannot load leaves the full stop.
    setenv("LC_ALL", "xx_NOWHERE.UTF-8", 1);
    ReloadDecimalSeparator();
    EXPECT_EQ(DecimalSeparator(), '.');

    setenv("LC_ALL", "C.UTF-8", 1);
    ReloadDecimalSeparator();
}

struct ParseCase {
    const char* text;
    long double value;
};

TEST_F(NumberTextTest, AcceptsTheGrammar)
{
    const ParseCase cases[] = {
        {"0.8", 0.8L},         {"1e8", 1e8L},      {"1e13", 1e13L}, {"200", 200},   {"2", 2},    {"1e-6", 1e-6L},
        {"  2  ", 2},          {"+2", 2},          {"-2", -2},      {".", 0},       {"-.", 0},   {".e5", 0},
        {"1.e5", 100000},      {".5", 0.5L},       {"1e", 1},       {"1E+3", 1000}, {"1e-0", 1}, {"007", 7},
        {"1e0000000002", 100}, {"12.5e-1", 1.25L}, {"1e+", 1},      {"1E-", 1},
    };
    for (const ParseCase& c : cases)
        EXPECT_EQ(TextToNumber(c.text), c.value) << "text '" << c.text << "'";
}

// Whether `read` is within `ulps` units in the last place of `expected`
// (units of the smallest normal number's spacing below it).
bool WithinUlps(long double read, long double expected, int ulps)
{
    const long double unit = std::fabs(std::nextafter(std::fabs(expected), INFINITY) - std::fabs(expected));
    return std::fabs(read - expected) <= ulps * unit;
}

TEST_F(NumberTextTest, ReadsTheExponentUntilItReaches500)
{
    // Every "1eN" from 1e-5000 to 1e4999: the exponent's digits are read
    // while it is below 500, so "-5000" stops at "-500" with a "0" left over;
    // everything else in this range is read whole, and then fails only when
    // the value leaves the extended range. powl is an independent reference:
    // the reader applies at most three rounded table factors.
    for (int n = -5000; n <= 4999; ++n) {
        const std::string text = "1e" + std::to_string(n);
        const bool rejected = n == -5000 || n >= 4933;
        long double value = -1;
        try {
            value = TextToNumber(text);
        } catch (const EConvertError&) {
            EXPECT_TRUE(rejected) << text;
            continue;
        }
        EXPECT_FALSE(rejected) << text;
        EXPECT_TRUE(WithinUlps(value, std::pow(10.0L, static_cast<long double>(n)), 3)) << text;
    }
    // Past the cap, what is left unread rejects the text whatever its value.
    for (const char* text : {"1e-5000", "1e5000", "1e-50000", "1e12345", "0e5000", "1e-0005000"})
        EXPECT_THROW(TextToNumber(text), EConvertError) << text;
    for (const char* text : {"1e-4999", "0.0001e4936", "1e0004932"})
        EXPECT_NO_THROW(TextToNumber(text)) << text;
}

// 10^p rounded to nearest (ties to even) with a 64-bit significand, by exact
// integer arithmetic: nothing here touches floating point until the result.
long double ExactPowerOfTen(int p)
{
    std::vector<uint32_t> limbs{1};  // little-endian base 2^32
    for (int i = 0; i < p; ++i) {
        uint64_t carry = 0;
        for (uint32_t& limb : limbs) {
            const uint64_t product = uint64_t(limb) * 10 + carry;
            limb = static_cast<uint32_t>(product);
            carry = product >> 32;
        }
        if (carry != 0)
            limbs.push_back(static_cast<uint32_t>(carry));
    }
    const auto bit = [&](long long index) {
        return index >= 0 && ((limbs[static_cast<size_t>(index / 32)] >> (index % 32)) & 1u) != 0;
    };
    long long top = static_cast<long long>(limbs.size()) * 32 - 1;
    while (!bit(top))
        --top;
    const long long shift = std::max(top - 63, 0LL);
    uint64_t significand = 0;
    for (long long index = top; index >= shift; --index)
        significand = (significand << 1) | (bit(index) ? 1u : 0u);
    bool sticky = false;
    for (long long index = shift - 2; index >= 0 && !sticky; --index)
        sticky = bit(index);
    const bool half = shift > 0 && bit(shift - 1);
    long long exponent = shift;
    if (half && (sticky || (significand & 1u) != 0)) {
        if (++significand == 0) {  // carried out of 64 bits
            significand = uint64_t(1) << 63;
            ++exponent;
        }
    }
    return std::ldexp(static_cast<long double>(significand), static_cast<int>(exponent));
}

TEST_F(NumberTextTest, PowerTablesHoldTheCorrectlyRoundedPowers)
{
    // "1eP" applies exactly one table entry when P is below 32, a multiple of
    // 32 below 512, or a multiple of 512: the value read is that entry.
    std::vector<int> powers;
    for (int p = 0; p < 32; ++p)
        powers.push_back(p);
    for (int j = 1; j < 16; ++j)
        powers.push_back(32 * j);
    for (int m = 1; m < 10; ++m)
        powers.push_back(512 * m);
    for (const int p : powers)
        EXPECT_EQ(TextToNumber("1e" + std::to_string(p)), ExactPowerOfTen(p)) << "10^" << p;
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
        "",    " ",   "+",     "-",      "abc",    "2,5", "1e5000", "- 2", "1 2",  "\t2",   "2\t", "0x10",
        "INF", "NAN", "1,000", "1e4933", "1e4999", "e5",  "1..2",   "2x",  "１２", "1e5 0", "--2", "+-2",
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
