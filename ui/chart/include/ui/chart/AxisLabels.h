// The chart's axis label patterns, as pure functions, and the QCustomPlot
// tickers that draw them: the current axis in "0.#####e+00", the temperature
// axis in "#,##0.###". Separators are always "." and ",", whatever the locale.
#pragma once

#include <QString>

#include <qcustomplot.h>

// One integer digit, up to five further digits (trailing zeros dropped), a
// lower-case "e", the exponent's sign always and at least two exponent digits:
// 1.5e-12 → "1.5e-12", 0 → "0e+00", -3e-5 → "-3e-05", 2.5e+100 → "2.5e+100".
QString FormatExponentLabel(double value);

// Digit grouping with ",", up to three decimals (trailing zeros dropped), at
// least one integer digit: 1234.5 → "1,234.5", 0.0004 → "0". Values of 1e18
// and more are written like the lists write numbers ("1E18").
QString FormatGroupedLabel(double value);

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
