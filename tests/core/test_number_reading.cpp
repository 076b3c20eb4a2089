// The one number reader: every decimal text against the nearest double found
// by exact rational arithmetic (make_number_reading_table.py), a sweep of
// random texts against the C library's correctly rounded strtod, and the
// round trip of every kind of double through the shortest text.
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "core/NumberReading.h"
#include "core/Numbers.h"
#include "support/Locales.h"

namespace {

using core::ENumberText;
using core::ParseNumber;
using core::ReadNumber;
using core::TNumberProblem;

#include "core/number_reading_table.inc"

std::uint64_t BitsOf(double value)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

double FromBits(std::uint64_t bits)
{
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::string Shown(const std::string& text)
{
    return text.size() > 60 ? text.substr(0, 30) + "…" + text.substr(text.size() - 20) : text;
}

TEST(NumberReading, EveryTextOfTheTableIsItsNearestDouble)
{
    for (const TNumberCase& c : kNumberCases) {
        SCOPED_TRACE(Shown(c.text) + " (" + c.why + ")");
        double value = -7;
        ASSERT_EQ(ParseNumber(c.text, value), TNumberProblem::None);
        EXPECT_EQ(BitsOf(value), c.bits) << value << " instead of " << FromBits(c.bits);
        EXPECT_EQ(BitsOf(ReadNumber(c.text)), c.bits);
    }
}

TEST(NumberReading, RefusedTextsSayWhyAndLeaveTheValueAlone)
{
    for (const TRefusedCase& c : kRefusedCases) {
        SCOPED_TRACE("'" + Shown(c.text) + "'");
        double value = -7;
        EXPECT_EQ(ParseNumber(c.text, value), c.problem);
        EXPECT_EQ(value, -7);
        try {
            ReadNumber(c.text);
            ADD_FAILURE() << "accepted";
        } catch (const ENumberText& error) {
            EXPECT_EQ(error.Problem(), c.problem);
            EXPECT_EQ(std::string(error.what()), core::NumberProblemText(c.text, c.problem));
        }
    }
}

TEST(NumberReading, MessagesQuoteTheTextAsTyped)
{
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"abc", "'abc' は数値ではありません"},
        {"+-5", "'+-5' は数値ではありません"},
        {"", "'' は数値ではありません"},
        {"inf", "'inf' は有限の数値ではありません"},
        {"1e999", "'1e999' は扱える数値の範囲を越えています"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            ReadNumber(c.text);
            ADD_FAILURE() << "accepted";
        } catch (const core::ETscError& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

// The text ends where the view ends, not at a zero byte or beyond.
TEST(NumberReading, ReadsTheViewOnly)
{
    const std::string line = "12.5;3e-3";
    EXPECT_EQ(ReadNumber(std::string_view(line).substr(0, 4)), 12.5);
    EXPECT_EQ(ReadNumber(std::string_view(line).substr(5)), 3e-3);
    EXPECT_EQ(ReadNumber(std::string_view(line).substr(0, 2)), 12);
    const std::string withZero("5\0"
                               "7",
                               3);
    double value = 0;
    EXPECT_EQ(ParseNumber(withZero, value), TNumberProblem::NotANumber);
}

// The C library's strtod rounds correctly too (glibc, in the "C" locale so
// that "." is the point); only its range signals differ: HUGE_VAL beyond the
// range, and ERANGE also for results that are merely subnormal or zero.
class TCLocale {
public:
    TCLocale()
        : locale_(newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0)))
    {
    }
    ~TCLocale() { freelocale(locale_); }
    double StrToD(const std::string& text) const { return strtod_l(text.c_str(), nullptr, locale_); }

private:
    locale_t locale_;
};

std::string RandomNumberText(std::mt19937_64& random)
{
    std::uniform_int_distribution<int> digitCount(1, 40);
    std::uniform_int_distribution<int> digit(0, 9);
    std::uniform_int_distribution<int> coin(0, 3);
    // Exponents that reach below the subnormals and past the largest double.
    std::uniform_int_distribution<int> exponent(-380, 330);
    std::string text;
    if (coin(random) == 0)
        text += '-';
    const int digits = digitCount(random);
    std::uniform_int_distribution<int> point(-1, digits);
    const int pointAt = point(random);
    for (int i = 0; i < digits; ++i) {
        if (i == pointAt)
            text += '.';
        text += char('0' + digit(random));
    }
    text += coin(random) == 0 ? "E" : "e";
    text += std::to_string(exponent(random));
    return text;
}

TEST(NumberReading, RandomTextsAgreeWithStrtod)
{
    const TCLocale c;
    std::mt19937_64 random(20261217);
    int subnormal = 0;
    int zero = 0;
    int tooLarge = 0;
    for (int i = 0; i < 200000; ++i) {
        const std::string text = RandomNumberText(random);
        const double expected = c.StrToD(text);
        double value = 0;
        const TNumberProblem problem = ParseNumber(text, value);
        if (std::isinf(expected)) {
            ASSERT_EQ(problem, TNumberProblem::TooLarge) << text;
            ++tooLarge;
            continue;
        }
        ASSERT_EQ(problem, TNumberProblem::None) << text;
        ASSERT_EQ(BitsOf(value), BitsOf(expected)) << text << ": " << value << " instead of " << expected;
        subnormal += std::fpclassify(value) == FP_SUBNORMAL;
        zero += value == 0;
    }
    // The sweep reached every region it is meant to.
    EXPECT_GT(subnormal, 1000);
    EXPECT_GT(zero, 1000);
    EXPECT_GT(tooLarge, 1000);
}

// Every double, normal, subnormal or zero, comes back bit for bit from the
// text the program writes for it.
TEST(NumberReading, ReadsBackEveryDoubleFromItsShortestText)
{
    std::mt19937_64 random(7);
    const std::uint64_t edges[] = {
        0x0000000000000000ULL, 0x8000000000000000ULL, 0x0000000000000001ULL, 0x000FFFFFFFFFFFFFULL,
        0x0010000000000000ULL, 0x7FEFFFFFFFFFFFFFULL, 0xFFEFFFFFFFFFFFFFULL, 0x3FF0000000000000ULL,
    };
    for (const std::uint64_t bits : edges)
        EXPECT_EQ(BitsOf(ReadNumber(core::ShortestText(FromBits(bits)))), bits) << core::ShortestText(FromBits(bits));
    for (int i = 0; i < 100000; ++i) {
        std::uint64_t bits = random();
        // A quarter of them subnormal.
        if (i % 4 == 0)
            bits &= 0x800FFFFFFFFFFFFFULL;
        const double value = FromBits(bits);
        if (!std::isfinite(value))
            continue;
        const std::string text = core::ShortestText(value);
        ASSERT_EQ(BitsOf(ReadNumber(text)), bits) << text;
    }
}

// A user's locale with a decimal comma changes nothing: files and options
// are written with ".".
TEST(NumberReading, TheLocaleDoesNotMatter)
{
    const std::string german = InstallTestLocale("de_DE");
    ASSERT_FALSE(german.empty());
    ASSERT_NE(std::setlocale(LC_ALL, german.c_str()), nullptr);
    EXPECT_EQ(ReadNumber("417.5"), 417.5);
    double value = 0;
    EXPECT_EQ(ParseNumber("417,5", value), TNumberProblem::NotANumber);
    std::setlocale(LC_ALL, "C");
}

}  // namespace
