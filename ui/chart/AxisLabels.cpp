#include "ui/chart/AxisLabels.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <langinfo.h>
#include <locale.h>
#include <string>

#include <QStringDecoder>

#include "model/NumberText.h"

namespace ui {

namespace {

// "-d.ddde+XX" with `decimals` digits after the point, correctly rounded and
// always with a full stop: unlike printf, to_chars ignores the C locale,
// which QApplication sets from the user's environment.
std::string Scientific(double value, int decimals)
{
    char buffer[48];
    const std::to_chars_result result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, decimals);
    return std::string(buffer, result.ptr);
}

// |value| as decimal digits: digits[0] has the weight 10^exponent.
struct TDecimalDigits {
    bool negative = false;
    std::string digits;
    int exponent = 0;
};

// The value rounded to `significant` digits (correctly, from its binary value).
TDecimalDigits DecimalDigits(double value, int significant)
{
    const std::string text = Scientific(value, significant - 1);
    TDecimalDigits decimal;
    const char* p = text.c_str();
    if (*p == '-') {
        decimal.negative = true;
        ++p;
    }
    for (; *p != '\0' && *p != 'e'; ++p) {
        if (*p != '.')
            decimal.digits += *p;
    }
    if (*p == 'e')
        decimal.exponent = std::atoi(p + 1);
    return decimal;
}

// Rounds half away from zero so that no digit weighs less than 10^-decimals.
void RoundToDecimals(TDecimalDigits& decimal, int decimals)
{
    const int keep = decimal.exponent + decimals + 1;  // digits of weight >= 10^-decimals
    const int size = static_cast<int>(decimal.digits.size());
    if (keep >= size)
        return;
    if (keep < 0) {
        decimal.digits = "0";
        return;
    }
    const bool roundUp = decimal.digits[static_cast<size_t>(keep)] >= '5';
    decimal.digits.resize(static_cast<size_t>(keep));
    if (!roundUp) {
        if (decimal.digits.empty())
            decimal.digits = "0";
        return;
    }
    int i = keep - 1;
    for (; i >= 0 && decimal.digits[static_cast<size_t>(i)] == '9'; --i)
        decimal.digits[static_cast<size_t>(i)] = '0';
    if (i >= 0) {
        ++decimal.digits[static_cast<size_t>(i)];
    } else {
        // All nines (or nothing kept): the carry adds a leading digit.
        decimal.digits.insert(decimal.digits.begin(), '1');
        ++decimal.exponent;
    }
}

// The digit of weight 10^power, '0' outside the kept digits.
char DigitAt(const TDecimalDigits& decimal, int power)
{
    const int index = decimal.exponent - power;
    if (index < 0 || index >= static_cast<int>(decimal.digits.size()))
        return '0';
    return decimal.digits[static_cast<size_t>(index)];
}

QString GroupThousands(const std::string& integerDigits, const QString& separator)
{
    QString grouped;
    const int size = static_cast<int>(integerDigits.size());
    for (int i = 0; i < size; ++i) {
        if (i > 0 && (size - i) % 3 == 0)
            grouped += separator;
        grouped += QLatin1Char(integerDigits[static_cast<size_t>(i)]);
    }
    return grouped;
}

// The thousands separator of LC_NUMERIC as the environment sets it, read
// the way the number text reads its decimal separator. The environment does
// not change while the program runs, so it is read once.
const std::string& LocaleThousandsSeparator()
{
    static const std::string separator = [] {
        const locale_t locale = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0));
        if (locale == static_cast<locale_t>(0))
            return std::string();
        const char* text = nl_langinfo_l(THOUSEP, locale);
        std::string copy = text != nullptr ? text : "";
        freelocale(locale);
        return copy;
    }();
    return separator;
}

// The lists' text of a number the patterns do not cover (INF, NAN, 1E18),
// with the label's decimal separator.
QString AsListed(double value, QChar decimal)
{
    QString text = QString::fromStdString(model::NumberToText(value));
    text.replace(QLatin1Char(model::DecimalSeparator()), decimal);
    return text;
}

// "d.ddd" with the label's decimal separator in place of the point.
QString WithDecimal(const std::string& text, QChar decimal)
{
    QString label = QString::fromStdString(text);
    label.replace(u'.', decimal);
    return label;
}

}  // namespace

QString ThousandsSeparatorFor(char decimal, const std::string& localeThousands)
{
    const QString fallback = decimal == ',' ? QStringLiteral(".") : QStringLiteral(",");
    QStringDecoder utf8(QStringConverter::Utf8);
    const QString thousands = utf8.decode(QByteArray::fromStdString(localeThousands));
    if (utf8.hasError() || thousands.isEmpty() || thousands.contains(QLatin1Char(decimal)))
        return fallback;
    for (QChar c : thousands) {
        if (c.isDigit())
            return fallback;
    }
    return thousands;
}

TLabelSeparators CurrentLabelSeparators()
{
    const char decimal = model::DecimalSeparator();
    return {QLatin1Char(decimal), ThousandsSeparatorFor(decimal, LocaleThousandsSeparator())};
}

QString FormatExponentLabel(double value, const TLabelSeparators& separators)
{
    if (!std::isfinite(value))
        return AsListed(value, separators.decimal);
    if (value == 0)  // also -0: a zero has no sign
        return QStringLiteral("0e+00");
    const std::string text = Scientific(value, 5);  // "-d.ddddde+XX", "e+XXX"
    const std::string::size_type e = text.find('e');
    std::string mantissa = text.substr(0, e);
    const std::string exponent = text.substr(e + 1);
    while (mantissa.back() == '0')
        mantissa.pop_back();
    if (mantissa.back() == '.')
        mantissa.pop_back();
    return WithDecimal(mantissa + "e" + exponent, separators.decimal);
}

QString FormatGroupedLabel(double value, const TLabelSeparators& separators)
{
    if (!std::isfinite(value))
        return AsListed(value, separators.decimal);
    if (value == 0)
        return QStringLiteral("0");
    // Fifteen significant digits first, as the lists show the numbers, so a
    // value listed as 1234567.8915 is labelled ….892 and not ….891 (its
    // binary value lies just below the half).
    TDecimalDigits decimal = DecimalDigits(value, 15);
    if (decimal.exponent >= 18)
        return AsListed(value, separators.decimal);
    RoundToDecimals(decimal, 3);

    std::string integerDigits;
    for (int power = std::max(decimal.exponent, 0); power >= 0; --power)
        integerDigits += DigitAt(decimal, power);
    std::string fraction;
    for (int power = -1; power >= -3; --power)
        fraction += DigitAt(decimal, power);
    while (!fraction.empty() && fraction.back() == '0')
        fraction.pop_back();

    const bool zero = fraction.empty() && integerDigits.find_first_not_of('0') == std::string::npos;
    if (zero)
        return QStringLiteral("0");
    QString label = decimal.negative ? QStringLiteral("-") : QString();
    label += GroupThousands(integerDigits, separators.thousands);
    if (!fraction.empty())
        label += separators.decimal + QString::fromStdString(fraction);
    return label;
}

QString TExponentTicker::getTickLabel(double tick, const QLocale&, QChar, int)
{
    return FormatExponentLabel(tick);
}

QString TLogExponentTicker::getTickLabel(double tick, const QLocale&, QChar, int)
{
    return FormatExponentLabel(tick);
}

QString TGroupedTicker::getTickLabel(double tick, const QLocale&, QChar, int)
{
    return FormatGroupedLabel(tick);
}

}  // namespace ui
