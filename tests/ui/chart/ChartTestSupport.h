// What the chart's tests share: curves computed as the compute command
// computes them, the label patterns, and a shown chart at its window size
// whose error boxes are recorded instead of shown.
#pragma once

#include <memory>
#include <vector>

#include <QRegularExpression>
#include <QTest>
#include <QVector>
#include <gtest/gtest.h>

#include "model/GlowCurve.h"
#include "model/Inputs.h"
#include "support/QtTestSupport.h"
#include "ui/chart/TscChart.h"
#include "ui/common/ErrorBox.h"

// "0.#####e+00" and "#,##0.###" as the tick labels write them.
inline const QRegularExpression kExponentPattern(QStringLiteral(R"(^-?\d(\.\d{0,4}[1-9])?e[+-]\d{2,3}$)"));
inline const QRegularExpression kGroupedPattern(QStringLiteral(R"(^-?\d{1,3}(,\d{3})*(\.\d{0,2}[1-9])?$)"));

struct TCurve {
    QVector<double> T;
    QVector<double> I;
};

// The curve of the window's inputs (the defaults when none are given),
// computed as the compute command does.
inline TCurve ComputedCurve(const model::TTscInputTexts& texts = model::TTscInputTexts())
{
    TCurve curve;
    model::TTscParameters p;
    model::ReadTscInputs(texts, p);
    model::ComputeTscCurve(p, [&](const model::TTscPoint& point) {
        curve.T.append(point.T);
        curve.I.append(point.I);
    });
    return curve;
}

// The window's default run: 201 steps from 200 K, the peak at 378 K.
inline TCurve DefaultRun()
{
    return ComputedCurve();
}

// The point's place in widget pixels.
inline QPointF PixelOf(const QCustomPlot& plot, double T, double I)
{
    return QPointF(plot.xAxis->coordToPixel(T), plot.yAxis->coordToPixel(I));
}

class ChartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        chart = std::make_unique<ui::TTscChart>();
        chart->resize(585, 361);
        chart->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(chart.get()));
        chart->replot();
        ui::SetErrorBoxShower([this](QWidget*, const QString&, const QString& text) { boxes.push_back(text); });
    }
    void TearDown() override
    {
        ui::SetErrorBoxShower(nullptr);
        chart.reset();
    }

    void ShowDefaultRun()
    {
        run = DefaultRun();
        ASSERT_EQ(run.T.size(), 201);
        chart->SetSeries(run.T, run.I);
        chart->replot();
    }

    void ShowAndActivate()
    {
        chart->show();
        chart->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(chart.get()));
        chart->replot();
    }

    // The drawn values of Series1.
    std::vector<double> SeriesValues() const
    {
        std::vector<double> values;
        for (auto it = chart->Series1()->data()->constBegin(); it != chart->Series1()->data()->constEnd(); ++it)
            values.push_back(it->value);
        return values;
    }

    std::unique_ptr<ui::TTscChart> chart;
    TCurve run;
    std::vector<QString> boxes;
};
