// The axis label patterns as functions, the tickers that write them, and the
// labels a shown chart carries.
#include "ui/chart/AxisLabels.h"

#include <gtest/gtest.h>

#include <limits>

#include "ChartTestSupport.h"

namespace {

struct TLabelCase {
    double value;
    const char* label;
};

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
    for (const TLabelCase& c : cases)
        EXPECT_EQ(FormatExponentLabel(c.value), QString::fromUtf8(c.label)) << c.value;
}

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
        {1e18, "1E18"},  // too large for the pattern: written as the lists write it
        {-2.5e20, "-2.5E20"},
        {std::numeric_limits<double>::infinity(), "INF"},
    };
    for (const TLabelCase& c : cases)
        EXPECT_EQ(FormatGroupedLabel(c.value), QString::fromUtf8(c.label)) << c.value;
}

TEST(AxisLabels, TickersLabelWithThePatterns)
{
    struct TTickerCase {
        QSharedPointer<QCPAxisTicker> ticker;
        QCPRange range;
        QString (*format)(double);
    };
    const TTickerCase cases[] = {
        {QSharedPointer<TExponentTicker>::create(), QCPRange(0, 1.4e-11), FormatExponentLabel},
        {QSharedPointer<TLogExponentTicker>::create(), QCPRange(1e-20, 1e-11), FormatExponentLabel},
        {QSharedPointer<TGroupedTicker>::create(), QCPRange(-1500, 250000), FormatGroupedLabel},
    };
    for (const TTickerCase& c : cases) {
        QVector<double> ticks;
        QVector<QString> labels;
        c.ticker->generate(c.range, QLocale::c(), u'g', 6, ticks, nullptr, &labels);
        ASSERT_FALSE(ticks.isEmpty());
        ASSERT_EQ(labels.size(), ticks.size());
        for (int i = 0; i < ticks.size(); ++i)
            EXPECT_EQ(labels[i], c.format(ticks[i]));
    }
}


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


}  // namespace
