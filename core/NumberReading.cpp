#include "core/NumberReading.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace core {

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Whether a number that std::from_chars found outside the double range lies
// below it (rounds to zero) rather than above: the decimal exponent of its
// first non-zero digit is negative. `text` has the form from_chars accepted,
// without a sign.
bool IsBelowRange(std::string_view text)
{
    // A decimal exponent far beyond any double's is as good as the exact one;
    // saturating keeps a long run of exponent digits from overflowing.
    constexpr long long kSaturated = 1000000000;
    long long leading = 0;  // the exponent of the first non-zero digit, before the 'e'
    bool found = false;
    long long integerDigits = 0;
    std::size_t i = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        if (!found && text[i] != '0')
            found = true;
        if (found && integerDigits < kSaturated)
            ++integerDigits;
    }
    if (found) {
        leading = integerDigits - 1;
    } else if (i < text.size() && text[i] == '.') {
        long long zeros = 0;
        for (++i; i < text.size() && text[i] == '0'; ++i) {
            if (zeros < kSaturated)
                ++zeros;
        }
        leading = -zeros - 1;
    }
    while (i < text.size() && text[i] != 'e' && text[i] != 'E')
        ++i;
    long long exponent = 0;
    if (i < text.size()) {
        ++i;
        const bool negative = i < text.size() && text[i] == '-';
        if (i < text.size() && (text[i] == '-' || text[i] == '+'))
            ++i;
        for (; i < text.size() && IsDigit(text[i]); ++i) {
            if (exponent < kSaturated)
                exponent = exponent * 10 + (text[i] - '0');
        }
        if (negative)
            exponent = -exponent;
    }
    return leading + exponent < 0;
}

}  // namespace

TNumberProblem ParseNumber(std::string_view text, double& value)
{
    // from_chars takes a minus sign only; a plus sign is one sign too, and a
    // second sign after it is refused as from_chars refuses "--5".
    bool negative = false;
    std::string_view unsigned_ = text;
    if (!unsigned_.empty() && (unsigned_.front() == '+' || unsigned_.front() == '-')) {
        negative = unsigned_.front() == '-';
        unsigned_.remove_prefix(1);
    }
    if (unsigned_.empty() || unsigned_.front() == '+' || unsigned_.front() == '-')
        return TNumberProblem::NotANumber;
    const char* const end = unsigned_.data() + unsigned_.size();
    double read = 0;
    const std::from_chars_result result = std::from_chars(unsigned_.data(), end, read);
    if (result.ptr != end)
        return TNumberProblem::NotANumber;
    if (result.ec == std::errc::result_out_of_range) {
        if (!IsBelowRange(unsigned_))
            return TNumberProblem::TooLarge;
        read = 0;
    } else if (result.ec != std::errc()) {
        return TNumberProblem::NotANumber;
    }
    if (!std::isfinite(read))
        return TNumberProblem::NotFinite;
    value = negative ? -read : read;
    return TNumberProblem::None;
}

std::string NumberProblemText(std::string_view text, TNumberProblem problem)
{
    const std::string quoted = "'" + std::string(text) + "'";
    switch (problem) {
    case TNumberProblem::None:
        break;
    case TNumberProblem::NotANumber:
        return quoted + " は数値ではありません";
    case TNumberProblem::NotFinite:
        return quoted + " は有限の数値ではありません";
    case TNumberProblem::TooLarge:
        return quoted + " は扱える数値の範囲を越えています";
    }
    return quoted;
}

ENumberText::ENumberText(std::string_view text, TNumberProblem problem)
    : ETscError(NumberProblemText(text, problem))
    , problem_(problem)
{
}

double ReadNumber(std::string_view text)
{
    double value = 0;
    const TNumberProblem problem = ParseNumber(text, value);
    if (problem != TNumberProblem::None)
        throw ENumberText(text, problem);
    return value;
}

}  // namespace core
