// The axis label patterns as functions, the tickers that write them, and the
// labels a shown chart carries.
#include "ui/chart/AxisLabels.h"

#include <gtest/gtest.h>

#include <limits>

#include "model/NumberText.h"

#include "ChartTestSupport.h"

using namespace ui;

namespace {

struct TLabelCase {
    double value;
    const char* label;
};

// FormatExponentLabel with the default separators: at most six significant digits with trailing
// mantissa zeros dropped (1.0 gives "1e+00"), signed zero written as "0e+00", a two- or
// three-digit exponent, and infinities and NaN as INF and NAN. The pair 9.999996e-5 and
// 9.999994e-5 marks where rounding the mantissa up to 10 moves the exponent from -05 to -04.
TEST(AxisLabels, ExponentPattern)
{
    const TLabelCase cases[] = {
        {1.5e-12, "1.5e-12"},
        {0.0, "0e+00"},
        {-0.0, "0e+00"},
        {1.37284e-11, "1.37284e-11"},
        {1.37284766811586e-11, "1.37285e-11"},  // six significant digits at most
        {2.5e+100, "2.5e+100"},
        {-3e-5, "-3e-05"},
        {9.999996e-5, "1e-04"},  // rounding carries into the exponent
        {9.999994e-5, "9.99999e-05"},
        {1.0, "1e+00"},
        {0.1, "1e-01"},
        {123456.7, "1.23457e+05"},
        {2.5e-12, "2.5e-12"},
        {-1.25e-11, "-1.25e-11"},
        {1e-300, "1e-300"},
        {4.9406564584124654e-324, "4.94066e-324"},
        {std::numeric_limits<double>::infinity(), "INF"},
        {-std::numeric_limits<double>::infinity(), "-INF"},
        {std::numeric_limits<double>::quiet_NaN(), "NAN"},
    };
    // Each failure prints the value that produced the wrong label.
    for (const TLabelCase& c : cases)
        EXPECT_EQ(FormatExponentLabel(c.value), QString::fromUtf8(c.label)) << c.value;
}

// FormatGroupedLabel keeps at most three decimals and drops trailing zeros. A negative value that
// rounds to zero loses its sign. A value whose 15-digit rounding reaches 1e18 switches to E
// notation, so 999999999999999872.0 already gives "1E18".
TEST(AxisLabels, GroupedPattern)
{
    const TLabelCase cases[] = {
        {1234.5, "1,234.5"},
        {200.0, "200"},
        {0.0004, "0"},
        {-0.0004, "0"},  // rounds to zero: no sign
        {0.0, "0"},
        {-0.0, "0"},
        {0.0005, "0.001"},
        {-1234567.8915, "-1,234,567.892"},  // the half of the 15-digit value, not of the binary one
        {2.6745, "2.675"},
        {999.9995, "1,000"},  // the carry runs into a new group
        {12.3456, "12.346"},
        {0.1 + 0.2, "0.3"},
        {1000.0, "1,000"},
        {-999.0, "-999"},
        {100.0, "100"},
        {123456789012.25, "123,456,789,012.25"},
        {1e17, "100,000,000,000,000,000"},
        {123456789012345678.0, "123,456,789,012,346,000"},
        {999999999999999872.0, "1E18"},  // its 15 digits round up to 1e18
        {1e18, "1E18"},                  // too large for the pattern: written as the lists write it
        {-2.5e20, "-2.5E20"},
        {std::numeric_limits<double>::infinity(), "INF"},
    };
    for (const TLabelCase& c : cases)
        EXPECT_EQ(FormatGroupedLabel(c.value), QString::fromUtf8(c.label)) << c.value;
}

// Each ticker's generated labels must equal its pattern function applied to the tick with default
// separators. The C locale, 'g' and precision 6 passed to generate are therefore not what shapes
// the labels.
TEST(AxisLabels, TickersLabelWithThePatterns)
{
    struct TTickerCase {
        QSharedPointer<QCPAxisTicker> ticker;
        QCPRange range;
        // A plain function pointer carries no default arguments, which is why the loop passes
        // TLabelSeparators() explicitly.
        QString (*format)(double, const TLabelSeparators&);
    };
    const TTickerCase cases[] = {
        {QSharedPointer<TExponentTicker>::create(), QCPRange(0, 1.4e-11), FormatExponentLabel},
        {QSharedPointer<TLogExponentTicker>::create(), QCPRange(1e-20, 1e-11), FormatExponentLabel},
        {QSharedPointer<TGroupedTicker>::create(), QCPRange(-1500, 250000), FormatGroupedLabel},
    };
    for (const TTickerCase& c : cases) {
        QVector<double> ticks;
        QVector<QString> labels;
        // The nullptr skips the sub-tick output. Only the ticks and their labels are compared.
        c.ticker->generate(c.range, QLocale::c(), u'g', 6, ticks, nullptr, &labels);
        ASSERT_FALSE(ticks.isEmpty());
        ASSERT_EQ(labels.size(), ticks.size());
        for (int i = 0; i < ticks.size(); ++i)
            EXPECT_EQ(labels[i], c.format(ticks[i], TLabelSeparators()));
    }
}

// With ',' as the decimal separator and '.' for thousands, the mantissa, the grouped decimals and
// the E notation of large grouped values all take the comma. Only the groups take the dot.
TEST(AxisLabels, BothPatternsWithACommaForTheDecimalSeparator)
{
    // The decimal separator is a single character; the thousands separator is a string.
    const TLabelSeparators comma{u',', QStringLiteral(".")};
    const TLabelCase exponent[] = {
        {1.5e-12, "1,5e-12"},   {1.37284766811586e-11, "1,37285e-11"},
        {-3e-5, "-3e-05"},      {0.0, "0e+00"},
        {9.999996e-5, "1e-04"}, {2.5e+100, "2,5e+100"},
    };
    for (const TLabelCase& c : exponent)
        EXPECT_EQ(FormatExponentLabel(c.value, comma), QString::fromUtf8(c.label)) << c.value;
    const TLabelCase grouped[] = {
        {1234.5, "1.234,5"}, {20000.0, "20.000"}, {-1234567.8915, "-1.234.567,892"},
        {0.0005, "0,001"},   {200.0, "200"},      {-2.5e20, "-2,5E20"},  // as the lists write it
    };
    for (const TLabelCase& c : grouped)
        EXPECT_EQ(FormatGroupedLabel(c.value, comma), QString::fromUtf8(c.label)) << c.value;
    // A locale's own separator, as long as it is not the decimal one.
    EXPECT_EQ(FormatGroupedLabel(1234567.5, {u',', QStringLiteral("\u202f")}), QStringLiteral("1\u202f234\u202f567,5"));
    // A thousands separator other than ',' or '.' is kept as given beside a decimal point.
    EXPECT_EQ(FormatGroupedLabel(1234567.5, {u'.', QStringLiteral("'")}), QStringLiteral("1'234'567.5"));
}

// ThousandsSeparatorFor turns the decimal character and the locale's raw thousands bytes into the
// separator used. By these cases, empty bytes, bytes equal to the decimal, bytes that are not
// UTF-8, a digit, or more than one separator character fall back to the opposite of the decimal
// (',' for '.', '.' for ','). A space or a narrow no-break space is kept.
TEST(AxisLabels, TheThousandsSeparatorNeverMatchesTheDecimalOne)
{
    struct TCase {
        char decimal;
        const char* locale;  // the locale's bytes
        const char* thousands;
    };
    const TCase cases[] = {
        {'.', "", ","},                                    // the C locale groups with nothing
        {',', "", "."},  {',', ".", "."},                  // de_DE
        {'.', ",", ","},                                   // en_US
        {',', ",", "."},                                   // no decimal comma beside a thousands comma
        {'.', ".", ","}, {',', "\xe2\x80\xaf", "\u202f"},  // fr_FR: a narrow no-break space
        {'.', "'", "'"},                                   // de_CH
        {',', " ", " "}, {'.', "\xa0", ","},               // not UTF-8
        {'.', "1", ","}, {',', ",.", "."},
    };
    // The brackets make an empty locale string visible in the failure message.
    for (const TCase& c : cases) {
        EXPECT_EQ(ThousandsSeparatorFor(c.decimal, c.locale), QString::fromUtf8(c.thousands))
            << c.decimal << " [" << c.locale << "]";
    }
}

// Every current label must match the exponent regex and every temperature label the grouped one.
// At least three labels are required so the loops check something, and the default run's
// temperature axis must carry a "300" tick.
TEST_F(ChartTest, TickLabelsFollowThePatterns)
{
    ShowDefaultRun();
    const QVector<QString> currentLabels = chart->yAxis->tickVectorLabels();
    const QVector<QString> temperatureLabels = chart->xAxis->tickVectorLabels();
    ASSERT_GE(currentLabels.size(), 3);
    ASSERT_GE(temperatureLabels.size(), 3);
    for (const QString& label : currentLabels)
        EXPECT_TRUE(kExponentPattern.match(label).hasMatch()) << label.toStdString();
    for (const QString& label : temperatureLabels)
        EXPECT_TRUE(kGroupedPattern.match(label).hasMatch()) << label.toStdString();
    EXPECT_TRUE(temperatureLabels.contains(QStringLiteral("300")));
}

// The separator the number text uses for the length of a test.
class TDecimalSeparatorGuard {
public:
    // Sets the separator for the whole process. The destructor's reload runs even when an
    // assertion ends the test early, so later tests start from the reloaded separator.
    explicit TDecimalSeparatorGuard(char separator) { model::SetDecimalSeparator(separator); }
    ~TDecimalSeparatorGuard() { model::ReloadDecimalSeparator(); }
    // Copying is deleted, so only one guard reloads per set.
    TDecimalSeparatorGuard(const TDecimalSeparatorGuard&) = delete;
    TDecimalSeparatorGuard& operator=(const TDecimalSeparatorGuard&) = delete;
};

TEST_F(ChartTest, TickLabelsTakeTheSeparatorOfTheLists)
{
    // The later expectations compare against C-locale results, so a different starting separator
    // is reported here first.
    ASSERT_EQ(model::DecimalSeparator(), '.') << "the tests run under the C locale";
    EXPECT_EQ(CurrentLabelSeparators().decimal, u'.');
    EXPECT_EQ(CurrentLabelSeparators().thousands, QStringLiteral(","));

    // The separator is changed after SetUp's replot; only the replot below regenerates the labels
    // with it.
    const TDecimalSeparatorGuard comma(',');
    EXPECT_EQ(CurrentLabelSeparators().decimal, u',');
    EXPECT_EQ(CurrentLabelSeparators().thousands, QStringLiteral("."));
    // A wide span of temperatures, so its labels group thousands.
    chart->SetSeries({5000, 12500, 20000}, {1.25e-11, 2.5e-12, 1e-12});
    chart->replot();
    // These are kExponentPattern and kGroupedPattern with the comma and dot swapped.
    const QRegularExpression exponent(QStringLiteral(R"(^-?\d(,\d{0,4}[1-9])?e[+-]\d{2,3}$)"));
    const QRegularExpression grouped(QStringLiteral(R"(^-?\d{1,3}(\.\d{3})*(,\d{0,2}[1-9])?$)"));
    const QVector<QString> currentLabels = chart->yAxis->tickVectorLabels();
    const QVector<QString> temperatureLabels = chart->xAxis->tickVectorLabels();
    ASSERT_GE(currentLabels.size(), 3);
    for (const QString& label : currentLabels)
        EXPECT_TRUE(exponent.match(label).hasMatch()) << label.toStdString();
    // The regexes also accept labels with no decimals or groups, so one specific label checks that
    // the separators really appear.
    EXPECT_TRUE(currentLabels.contains(QStringLiteral("1,25e-11"))) << currentLabels.join(u' ').toStdString();
    for (const QString& label : temperatureLabels)
        EXPECT_TRUE(grouped.match(label).hasMatch()) << label.toStdString();
    EXPECT_TRUE(temperatureLabels.contains(QStringLiteral("10.000"))) << temperatureLabels.join(u' ').toStdString();
}

}  // namespace
