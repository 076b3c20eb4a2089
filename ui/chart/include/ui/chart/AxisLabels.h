// The chart's axis label patterns, as pure functions, and the QCustomPlot
// tickers that draw them: the current axis in "0.#####e+00", the temperature
// axis in "#,##0.###". The decimal separator is the one the lists use (the
// number text's), so "20,000" never stands for twenty under a comma locale.
#pragma once

#include <string>

#include <QString>

#include <qcustomplot.h>

namespace ui {

// The separators a label is written with.
struct TLabelSeparators {
    QChar decimal = u'.';
    QString thousands = QStringLiteral(",");
};

// The separators in use: the number text's DecimalSeparator(), and the
// thousands separator of the locale in the environment (LC_NUMERIC) when it
// can stand beside that decimal separator (ThousandsSeparatorFor).
TLabelSeparators CurrentLabelSeparators();

// The thousands separator to use with `decimal`, given the locale's (its
// bytes, UTF-8; empty when the locale groups with none): the locale's when it
// is valid UTF-8, not empty, and holds neither a digit nor the decimal
// separator; otherwise "," beside a "." and "." beside a ",".
QString ThousandsSeparatorFor(char decimal, const std::string& localeThousands);

// One integer digit, up to five further digits (trailing zeros dropped), a
// lower-case "e", the exponent's sign always and at least two exponent digits:
// 1.5e-12 → "1.5e-12", 0 → "0e+00", -3e-5 → "-3e-05", 2.5e+100 → "2.5e+100".
QString FormatExponentLabel(double value, const TLabelSeparators& separators = CurrentLabelSeparators());

// Digit grouping by thousands, up to three decimals (trailing zeros dropped),
// at least one integer digit: 1234.5 → "1,234.5", 0.0004 → "0". Values of
// 1e18 and more are written like the lists write numbers ("1E18").
QString FormatGroupedLabel(double value, const TLabelSeparators& separators = CurrentLabelSeparators());

// Linear ticks labelled by FormatExponentLabel.
class TExponentTicker : public QCPAxisTicker {
protected:
    QString getTickLabel(double tick, const QLocale& locale, QChar formatChar, int precision) override;
};

// Decade ticks for a logarithmic axis, labelled by FormatExponentLabel.
class TLogExponentTicker : public QCPAxisTickerLog {
protected:
    QString getTickLabel(double tick, const QLocale& locale, QChar formatChar, int precision) override;
};

// Linear ticks labelled by FormatGroupedLabel.
class TGroupedTicker : public QCPAxisTicker {
protected:
    QString getTickLabel(double tick, const QLocale& locale, QChar formatChar, int precision) override;
};

}  // namespace ui
