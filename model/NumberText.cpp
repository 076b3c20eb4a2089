#include "model/NumberText.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <langinfo.h>
#include <locale.h>

#include "model/Errors.h"

namespace model {

namespace {

// Powers of ten, each the exact power rounded once to a 64-bit significand
// (the compiler rounds long double literals correctly).
const long double kPow1[32] = {
    1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,  1e8L,  1e9L,  1e10L, 1e11L, 1e12L, 1e13L, 1e14L, 1e15L,
    1e16L, 1e17L, 1e18L, 1e19L, 1e20L, 1e21L, 1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L, 1e28L, 1e29L, 1e30L, 1e31L,
};
const long double kPow32[16] = {
    1e0L,   1e32L,  1e64L,  1e96L,  1e128L, 1e160L, 1e192L, 1e224L,
    1e256L, 1e288L, 1e320L, 1e352L, 1e384L, 1e416L, 1e448L, 1e480L,
};
const long double kPow512[10] = {
    1e0L, 1e512L, 1e1024L, 1e1536L, 1e2048L, 1e2560L, 1e3072L, 1e3584L, 1e4096L, 1e4608L,
};
// Applies 10^power (power >= 0) to value, multiplying, or dividing when
// divide is set: the first table's factor always, then the second's and the
// third's when they are not 1, each step rounded. Only division can reach past
// 10^5119 (a long run of fraction digits); the third table's largest factor
// is then applied as often as needed, and the value underflows silently.
long double ApplyPowerOfTen(long double value, long long power, bool divide)
{
    const auto apply = [&](long double factor) { value = divide ? value / factor : value * factor; };
    apply(kPow1[power % 32]);
    if ((power / 32) % 16 > 0)
        apply(kPow32[(power / 32) % 16]);
    long long m = power / 512;
    for (; m > 9 && value != 0; m -= 9)
        apply(kPow512[9]);
    if (m > 0 && value != 0)
        apply(kPow512[m]);
    return value;
}

char ReadLocaleSeparator()
{
    locale_t loc = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0));
    if (loc == static_cast<locale_t>(0))
        return '.';
    const char* radix = nl_langinfo_l(RADIXCHAR, loc);
    char result = '.';
    if (radix != nullptr && radix[0] != '\0' && radix[1] == '\0')
        result = radix[0];
    freelocale(loc);
    return result;
}

std::atomic<char>& Separator()
{
    static std::atomic<char> separator{ReadLocaleSeparator()};
    return separator;
}

}  // namespace

char DecimalSeparator()
{
    return Separator().load(std::memory_order_relaxed);
}
void ReloadDecimalSeparator()
{
    Separator().store(ReadLocaleSeparator(), std::memory_order_relaxed);
}
void SetDecimalSeparator(char separator)
{
    Separator().store(separator, std::memory_order_relaxed);
}

std::string NumberToText(double value)
{
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value > 0 ? "INF" : "-INF";
    if (value == 0)
        return "0";

    const long double magnitude = std::fabs(static_cast<long double>(value));
    // Widening is exact, so the double's own exponent is the extended one's
    // (ilogb normalises a subnormal double, as the extended type holds it).
    const int binaryExponent = std::ilogb(value);
    // b·log10(2) is never within 1e-5 of an integer for the exponents of a
    // double except at b = 0, so the extended product floors exactly.
    int E = static_cast<int>(std::floor(binaryExponent * 0.301029995663981195214L)) + 1;

    const int k = 18 - E;
    long double scaled = k >= 0 ? ApplyPowerOfTen(magnitude, k, false) : ApplyPowerOfTen(magnitude, -k, true);
    // rint rounds in the current mode, to nearest; unlike nearbyint it need
    // not save and restore the environment, which costs more than the rest.
    scaled = std::rint(scaled);
    if (scaled >= 1e18L) {
        scaled = std::rint(scaled / 10);
        ++E;
    }
    // 18 digits, then 15 of them rounded half up on the 16th.
    uint64_t digits = static_cast<uint64_t>(scaled);
    const bool roundUp = (digits / 100) % 10 >= 5;
    digits /= 1000;
    if (roundUp)
        ++digits;
    if (digits >= 1000000000000000ULL) {  // the carry left the first digit
        digits /= 10;
        ++E;
    }
    char buffer[16];
    int n = 15;
    for (int i = 14; i >= 0; --i) {
        buffer[i] = static_cast<char>('0' + digits % 10);
        digits /= 10;
    }
    while (n > 1 && buffer[n - 1] == '0')
        --n;

    const char separator = DecimalSeparator();
    std::string text;
    text.reserve(24);
    if (value < 0)
        text += '-';
    if (E >= -3 && E <= 15) {
        if (E <= 0) {
            text += '0';
            text += separator;
            text.append(static_cast<size_t>(-E), '0');
            text.append(buffer, static_cast<size_t>(n));
        } else {
            text.append(buffer, static_cast<size_t>(std::min(n, E)));
            if (n < E)
                text.append(static_cast<size_t>(E - n), '0');
            if (n > E) {
                text += separator;
                text.append(buffer + E, static_cast<size_t>(n - E));
            }
        }
    } else {
        text += buffer[0];
        if (n > 1) {
            text += separator;
            text.append(buffer + 1, static_cast<size_t>(n - 1));
        }
        text += 'E';
        text += std::to_string(E - 1);
    }
    return text;
}

long double TextToNumber(const std::string& text)
{
    const auto reject = [&text]() { return EConvertError("'" + text + "' は浮動小数点数ではありません"); };
    const char separator = DecimalSeparator();
    const size_t length = text.size();
    size_t i = 0;
    const auto isDigit = [&](size_t at) { return at < length && text[at] >= '0' && text[at] <= '9'; };

    while (i < length && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < length && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }

    long double value = 0;
    bool haveMantissa = false;
    long long fractionDigits = 0;
    bool inFraction = false;
    for (; i < length; ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            value = value * 10 + (c - '0');
            if (std::isinf(value))
                throw reject();
            if (inFraction)
                ++fractionDigits;
            haveMantissa = true;
        } else if (c == separator && !inFraction) {
            inFraction = true;
            haveMantissa = true;
        } else {
            break;
        }
    }
    if (!haveMantissa)
        throw reject();

    int exponent = 0;
    if (i < length && (text[i] == 'E' || text[i] == 'e')) {
        ++i;
        bool negativeExponent = false;
        if (i < length && (text[i] == '+' || text[i] == '-')) {
            negativeExponent = text[i] == '-';
            ++i;
        }
        int magnitude = 0;
        while (magnitude < 500 && isDigit(i)) {
            magnitude = magnitude * 10 + (text[i] - '0');
            ++i;
        }
        exponent = negativeExponent ? -magnitude : magnitude;
    }
    while (i < length && text[i] == ' ')
        ++i;
    if (i != length)
        throw reject();

    const long long power = exponent - fractionDigits;
    if (value != 0 && power != 0) {
        value = power > 0 ? ApplyPowerOfTen(value, power, false) : ApplyPowerOfTen(value, -power, true);
        if (std::isinf(value))
            throw reject();
    }
    return negative ? -value : value;
}

}  // namespace model
