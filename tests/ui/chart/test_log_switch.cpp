// The logarithmic current axis: what it draws, its range, and the switch
// that outlives curves.
#include "ui/chart/LogSwitch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include <QAction>

#include "ui/chart/AxisLabels.h"

#include "ChartTestSupport.h"

using namespace ui;

namespace {

TEST_F(ChartTest, LogAxisLeavesOutZeroAndNegativeCurrents)
{
    const QVector<double> T = {100, 101, 102, 103, 104, 105, 106, 107};
    const QVector<double> I = {0, 0, 1e-15, 5e-15, 0, 2e-14, -3e-15, 1e-13};
    chart->SetSeries(T, I);
    chart->SetLogarithmic(true);
    chart->replot();

    EXPECT_TRUE(chart->IsLogarithmic());
    EXPECT_TRUE(chart->LogarithmicAction()->isChecked());
    EXPECT_EQ(chart->yAxis->scaleType(), QCPAxis::stLogarithmic);
    const std::vector<double> shown = SeriesValues();
    ASSERT_EQ(shown.size(), 8u);  // same steps; the missing ones are gaps
    int drawn = 0;
    for (double value : shown) {
        EXPECT_TRUE(std::isnan(value) || value > 0) << value;
        drawn += value > 0;
    }
    EXPECT_EQ(drawn, 4);
    EXPECT_EQ(chart->yAxis->range().lower, 1e-15);
    EXPECT_EQ(chart->yAxis->range().upper, 1e-13);
    for (const QString& label : chart->yAxis->tickVectorLabels())
        EXPECT_TRUE(kExponentPattern.match(label).hasMatch()) << label.toStdString();
    EXPECT_EQ(chart->PointCount(), 8);  // the copy and the readout still know all steps
}

TEST_F(ChartTest, LogChoiceOutlivesNewCurvesAndSwitchesBackCompletely)
{
    ShowDefaultRun();
    chart->LogarithmicAction()->trigger();
    ASSERT_TRUE(chart->IsLogarithmic());

    // A new curve with a zero current, then Clear: still logarithmic.
    chart->SetSeries({200, 201, 202}, {0, 1e-20, 4e-20});
    EXPECT_EQ(chart->yAxis->scaleType(), QCPAxis::stLogarithmic);
    EXPECT_EQ(chart->yAxis->range(), QCPRange(1e-20, 4e-20));
    chart->ClearSeries();
    EXPECT_TRUE(chart->IsLogarithmic());
    EXPECT_GT(chart->yAxis->range().lower, 0);
    chart->SetSeries({200, 201, 202}, {-1e-20, 0, 3e-20});
    EXPECT_EQ(chart->yAxis->scaleType(), QCPAxis::stLogarithmic);
    EXPECT_GT(chart->yAxis->range().lower, 0);
    for (double value : SeriesValues())
        EXPECT_TRUE(std::isnan(value) || value > 0);

    // Back to linear: every current drawn again, the range covers them all.
    chart->LogarithmicAction()->trigger();
    EXPECT_FALSE(chart->IsLogarithmic());
    EXPECT_EQ(chart->yAxis->scaleType(), QCPAxis::stLinear);
    EXPECT_EQ(SeriesValues(), (std::vector<double>{-1e-20, 0, 3e-20}));
    EXPECT_EQ(chart->yAxis->range(), QCPRange(-1e-20, 3e-20));
    for (const QString& label : chart->yAxis->tickVectorLabels())
        EXPECT_TRUE(kExponentPattern.match(label).hasMatch()) << label.toStdString();

    // The programmatic switch keeps the menu's check mark in step.
    chart->SetLogarithmic(true);
    EXPECT_TRUE(chart->LogarithmicAction()->isChecked());
    chart->SetLogarithmic(false);
    EXPECT_FALSE(chart->LogarithmicAction()->isChecked());
}

TEST_F(ChartTest, LogSwitchKeepsTheTemperatureZoom)
{
    ShowDefaultRun();
    chart->xAxis->setRange(350, 400);
    chart->SetLogarithmic(true);
    EXPECT_EQ(chart->xAxis->range(), QCPRange(350, 400));
    // The currents of 350..400 K only (index 150 is 350 K).
    EXPECT_EQ(chart->yAxis->range().lower, *std::min_element(run.I.cbegin() + 150, run.I.cend()));
    EXPECT_GT(chart->yAxis->range().lower, run.I[0]);
    EXPECT_NEAR(chart->yAxis->range().upper, 1.37284766811586e-11, 1e-24);
}

TEST(LogSwitchOnAnyPlot, SwitchesTheAxisTheTickerAndTheCheckMark)
{
    QCustomPlot plot;
    TLogSwitch logSwitch(plot.yAxis, &plot);
    std::vector<bool> switched;
    QObject::connect(&logSwitch, &TLogSwitch::Switched, [&](bool on) {
        // The axis is on its new scale by the time the owner hears of it.
        EXPECT_EQ(plot.yAxis->scaleType() == QCPAxis::stLogarithmic, on);
        switched.push_back(on);
    });
    EXPECT_FALSE(logSwitch.IsOn());
    EXPECT_EQ(plot.yAxis->scaleType(), QCPAxis::stLinear);
    EXPECT_NE(dynamic_cast<TExponentTicker*>(plot.yAxis->ticker().data()), nullptr);
    EXPECT_EQ(logSwitch.Action()->text(), QStringLiteral("対数目盛"));
    EXPECT_TRUE(logSwitch.Action()->isCheckable());
    EXPECT_EQ(logSwitch.Action()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_L));

    logSwitch.Set(true);
    EXPECT_EQ(plot.yAxis->scaleType(), QCPAxis::stLogarithmic);
    EXPECT_NE(dynamic_cast<TLogExponentTicker*>(plot.yAxis->ticker().data()), nullptr);
    EXPECT_TRUE(logSwitch.Action()->isChecked());
    logSwitch.Set(true);  // no change, no signal
    logSwitch.Action()->trigger();
    EXPECT_FALSE(logSwitch.IsOn());
    EXPECT_FALSE(logSwitch.Action()->isChecked());
    EXPECT_NE(dynamic_cast<TExponentTicker*>(plot.yAxis->ticker().data()), nullptr);
    EXPECT_EQ(switched, (std::vector<bool>{true, false}));
}

}  // namespace
