// The one reader of numbers outside the legacy walk's seven inputs: the
// commands' options, measured curves, number tables and every other file.
// A number is read as a file writes it: an optional sign ("-", or "+"), digits
// with an optional "." and an optional exponent, nothing before or after it;
// the value is the double nearest to the decimal number (correctly rounded,
// whatever the process's locale). A value too small for a double is its
// nearest one, a subnormal or zero (as a program computing in extended
// precision writes a curve's far tail); a value too large is refused.
#pragma once

#include <string>
#include <string_view>

#include "core/Errors.h"

namespace core {

enum class TNumberProblem {
    None,
    NotANumber,  // not of the form above ("abc", "+-5", "1e", " 5", "")
    NotFinite,   // "nan", "inf", "infinity"
    TooLarge,    // beyond the largest double (1e309)
};

// `text` as a number into `value`; `value` is left alone unless the result is
// TNumberProblem::None. Never throws: for readers that put the place of the
// text before the message.
TNumberProblem ParseNumber(std::string_view text, double& value);

// The message for a problem of `text`, which it quotes: "'<text>' は数値では
// ありません", "'<text>' は有限の数値ではありません", "'<text>' は扱える数値の
// 範囲を越えています".
std::string NumberProblemText(std::string_view text, TNumberProblem problem);

// A text that is not a number as ParseNumber reads them; what() is the user's
// message, Problem() says which.
class ENumberText : public ETscError {
public:
    ENumberText(std::string_view text, TNumberProblem problem);
    TNumberProblem Problem() const { return problem_; }

private:
    TNumberProblem problem_;
};

// ParseNumber, throwing ENumberText for what it refuses.
double ReadNumber(std::string_view text);

}  // namespace core
