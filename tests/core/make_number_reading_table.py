#!/usr/bin/env python3
"""The nearest double to each decimal text of the number reader's table, by
exact rational arithmetic, written to number_reading_table.inc beside this
script.

Run from anywhere:  /usr/bin/python3 tests/core/make_number_reading_table.py

Each text is read as an exact fraction (Python's Fraction parses a decimal
text exactly), and the nearest double is found by comparing that fraction
with the exact values of the doubles around it, ties to the even
significand: no floating-point parsing decides the result. Python's own
float() (David Gay's correctly rounded reader) must agree, or the script
stops. Overflow is what rounds beyond the largest double (at or above
2^1024 − 2^970, the midpoint to the next power of two).
"""
import math
import os
import struct
from fractions import Fraction

MAX_DOUBLE = Fraction(2) ** 1024 - Fraction(2) ** 971
OVERFLOW_AT = Fraction(2) ** 1024 - Fraction(2) ** 970
MIN_SUBNORMAL = Fraction(1, 2 ** 1074)

# The exact half of the smallest subnormal: ties to even give zero.
HALF_MIN_SUBNORMAL = "{}e-1074".format(5 ** 1074)

# Texts that are numbers, with the reason each is in the table.
NUMBERS = [
    ("0", "zero"),
    ("-0", "negative zero keeps its sign"),
    ("+0", "a plus sign"),
    ("+5", "a plus sign"),
    ("-5", "a minus sign"),
    ("417.5", "a temperature"),
    ("1.2e-12", "a current"),
    ("1.2E-12", "capital E"),
    ("1e+05", "an exponent with a plus sign and a leading zero"),
    (".5", "no integer digits"),
    ("5.", "no fraction digits"),
    ("-.5e-3", "sign, no integer digits, exponent"),
    ("0.1", "not exact in binary"),
    ("0.3", "not exact in binary"),
    ("0.1000000000000000055511151231257827021181583404541015625", "0.1's double exactly"),
    ("9007199254740993", "2^53 + 1: a tie, to even (down)"),
    ("9007199254740995", "2^53 + 3: a tie, to even (up)"),
    ("9007199254740993.0000000000000000000001", "just above the tie"),
    ("123456789012345678901234567890", "more digits than a double holds"),
    ("1.7976931348623157e308", "the largest double"),
    ("1.7976931348623158e308", "rounds to the largest double"),
    ("179769313486231580793728971405303415079934132710037826936173778980444968292764750946649017977587207096330286416692887910946555547851940402630657488671505820681908902000708383676273854845817711531764475730270069855571366959622842914819860834936475292719074168444365510704342711559699508093042880177904174497791.9999999", "just below the overflow midpoint"),
    ("2.2250738585072014e-308", "the smallest normal double"),
    ("2.2250738585072011e-308", "just below the smallest normal: the largest subnormal"),
    ("2.2250738585072012e-308", "between the largest subnormal and the smallest normal"),
    ("2.225073858507201136057409796709131975934819546351645648e-308", "just below the midpoint of the last subnormal and the first normal"),
    ("1e-310", "a subnormal"),
    ("-1e-320", "a negative subnormal"),
    ("4.9406564584124654e-324", "the smallest subnormal"),
    ("2.4703282292062328e-324", "just above half the smallest subnormal: rounds up to it"),
    ("2.4703282292062327e-324", "just below half the smallest subnormal: zero"),
    (HALF_MIN_SUBNORMAL, "exactly half the smallest subnormal: a tie, to zero"),
    ("7.4109846876186982e-324", "one and a half times the smallest subnormal: a tie, to two of it"),
    ("2.2321006694307353e-338", "a curve's tail computed in extended precision: zero"),
    ("-2.2321006694307353e-338", "the same, negative: negative zero"),
    ("1e-400", "far below the range: zero"),
    ("3.6e-4951", "the smallest extended value: zero"),
    ("1e-99999999999999999999", "an exponent beyond any integer type"),
    ("0." + "0" * 400 + "1e400", "400 zeros after the point, made up by the exponent"),
    ("0." + "0" * 400 + "1", "400 zeros after the point: zero"),
    ("0" * 400 + "1e-320", "400 leading zeros: a subnormal"),
    ("0e999999999", "zero with a huge exponent"),
    ("0.000e-999999999999999999999", "zero with a huger exponent"),
    ("1" + "0" * 400 + "e-400", "400 digits and a negative exponent: one"),
]

# Texts that are refused, with the problem.
REFUSED = [
    ("", "NotANumber"),
    (" ", "NotANumber"),
    ("+", "NotANumber"),
    ("-", "NotANumber"),
    (".", "NotANumber"),
    ("+-5", "NotANumber"),
    ("-+5", "NotANumber"),
    ("--5", "NotANumber"),
    ("++5", "NotANumber"),
    (" 5", "NotANumber"),
    ("5 ", "NotANumber"),
    ("5\t", "NotANumber"),
    ("1e", "NotANumber"),
    ("1e+", "NotANumber"),
    ("1e-", "NotANumber"),
    ("e5", "NotANumber"),
    ("1..2", "NotANumber"),
    ("1.2.3", "NotANumber"),
    ("1,5", "NotANumber"),
    ("0x10", "NotANumber"),
    ("1_000", "NotANumber"),
    ("3OO", "NotANumber"),
    ("abc", "NotANumber"),
    ("5e5.5", "NotANumber"),
    ("1e5e5", "NotANumber"),
    ("1d5", "NotANumber"),
    ("5K", "NotANumber"),
    ("\uff15", "NotANumber"),  # a full-width five
    ("\u22125", "NotANumber"),  # a minus sign that is not ASCII
    ("nan", "NotFinite"),
    ("NaN", "NotFinite"),
    ("-nan", "NotFinite"),
    ("nan(1)", "NotFinite"),
    ("inf", "NotFinite"),
    ("+inf", "NotFinite"),
    ("-inf", "NotFinite"),
    ("infinity", "NotFinite"),
    ("1.7976931348623159e308", "TooLarge"),
    ("179769313486231580793728971405303415079934132710037826936173778980444968292764750946649017977587207096330286416692887910946555547851940402630657488671505820681908902000708383676273854845817711531764475730270069855571366959622842914819860834936475292719074168444365510704342711559699508093042880177904174497792", "TooLarge"),
    ("1e309", "TooLarge"),
    ("-1e309", "TooLarge"),
    ("1e400", "TooLarge"),
    ("1.1897314953572317650e4932", "TooLarge"),
    ("1e99999999999999999999", "TooLarge"),
    ("0." + "0" * 400 + "1e800", "TooLarge"),
]


def bits(x):
    return struct.unpack("<Q", struct.pack("<d", x))[0]


def from_bits(b):
    return struct.unpack("<d", struct.pack("<Q", b))[0]


def exact_decimal(text):
    """The text as an exact fraction and its sign (zero keeps one)."""
    negative = text.startswith("-")
    unsigned = text.lstrip("+-")
    mantissa, _, exponent = unsigned.lower().partition("e")
    if mantissa.startswith("."):
        mantissa = "0" + mantissa
    if mantissa.endswith("."):
        mantissa += "0"
    m = Fraction(mantissa)
    e = int(exponent or "0")
    # Beyond 10^±10000 (with at most a few hundred digits) a value is far
    # outside the double range either way: stand-ins keep the arithmetic small.
    if m == 0:
        return m, negative
    if e > 10000:
        return Fraction(10) ** 10000, negative
    if e < -10000:
        return Fraction(1, 10 ** 10000), negative
    return m * Fraction(10) ** e, negative


def nearest_double(text):
    """The nearest double by exact comparison, ties to even; None for overflow."""
    value, negative = exact_decimal(text)
    if value >= OVERFLOW_AT:
        return None
    # Below the first power of two above the value, the doubles are spaced
    # by one unit of the last place of that binade (subnormals: 2^-1074).
    if value == 0:
        result = 0.0
    else:
        # The binade: 2^exponent <= value < 2^(exponent+1), from the
        # numerator's and denominator's bit lengths, then corrected exactly.
        exponent = value.numerator.bit_length() - value.denominator.bit_length()
        while Fraction(2) ** exponent > value:
            exponent -= 1
        while Fraction(2) ** (exponent + 1) <= value:
            exponent += 1
        exponent = max(exponent, -1022)
        ulp = Fraction(2) ** (exponent - 52)
        units = value / ulp
        low = math.floor(units)
        rest = units - low
        if rest > Fraction(1, 2) or (rest == Fraction(1, 2) and low % 2 == 1):
            low += 1
        result = float(low * ulp) if low * ulp <= MAX_DOUBLE else None
        # float() of an exact binary fraction is exact: check it.
        assert result is None or Fraction(result) == low * ulp
    if result is None:
        return None
    return -result if negative else result


def main():
    lines = [
        "// Made by make_number_reading_table.py: do not edit. Each text with the",
        "// bits of its nearest double, by exact rational arithmetic.",
        "",
        "struct TNumberCase {",
        "    const char* text;",
        "    std::uint64_t bits;",
        "    const char* why;",
        "};",
        "",
        "const TNumberCase kNumberCases[] = {",
    ]
    for text, why in NUMBERS:
        expected = nearest_double(text)
        assert expected is not None, text
        assert bits(float(text)) == bits(expected), (text, float(text), expected)
        lines.append('    {{"{}", 0x{:016X}ULL, "{}"}},'.format(text, bits(expected), why))
    lines += ["};", "", "struct TRefusedCase {", "    const char* text;", "    TNumberProblem problem;", "};", "",
              "const TRefusedCase kRefusedCases[] = {"]
    for text, problem in REFUSED:
        if problem == "TooLarge":
            assert nearest_double(text) is None, text
            assert math.isinf(float(text)), text
        escaped = "".join(c if c.isascii() and c.isprintable() and c != '"' and c != '\\' else
                          "".join("\\x{:02X}\"\"".format(b) for b in c.encode("utf-8")) if not c.isascii() else
                          "\\t" if c == "\t" else "\\" + c for c in text)
        lines.append('    {{"{}", TNumberProblem::{}}},'.format(escaped, problem))
    lines += ["};", ""]
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "number_reading_table.inc")
    with open(out, "w") as f:
        f.write("\n".join(lines))


if __name__ == "__main__":
    main()
