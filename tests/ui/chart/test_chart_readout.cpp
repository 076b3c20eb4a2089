// The readout: the nearest point on the screen against a brute-force search,
// following the mouse, and marking a point.
#include "ui/chart/ChartReadout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <QApplication>
#include <QMenu>
#include <QWheelEvent>

#include "ChartTestSupport.h"

using namespace ui;

namespace {

// The label prints the temperature and the current separated by two spaces, with the current in
// upper-case E notation to 15 significant digits. Whole numbers and zero are printed without
// decimals.
TEST(ReadoutLabel, NumbersAsTheListsWriteThem)
{
    EXPECT_EQ(ReadoutLabel(378, 1.37284766811586e-11), QStringLiteral("T = 378 K  I = 1.37284766811586E-11 A"));
    EXPECT_EQ(ReadoutLabel(200.5, 0), QStringLiteral("T = 200.5 K  I = 0 A"));
}

class ReadoutTest : public ChartTest {
protected:
    // The nearest drawn point inside the plot area by trying every point.
    int BruteForceNearest(const QPointF& pixel) const
    {
        // Stays -1 when no point lies in view, which the readout must report as well.
        int best = -1;
        double bestDistance = std::numeric_limits<double>::infinity();
        for (int i = 0; i < points.T.size(); ++i) {
            // Points outside the current axis ranges are not considered, so zooming in changes the
            // answer.
            if (!chart->xAxis->range().contains(points.T[i]) || !chart->yAxis->range().contains(points.I[i]))
                continue;
            // Writing the test as `!(x > 0)` drops zero, negative and NaN currents, which the log
            // scale does not draw.
            if (chart->IsLogarithmic() && !(points.I[i] > 0))
                continue;
            // The distance is measured in screen pixels rather than data units, so the axes'
            // scales, including the log scale, decide which point is nearest.
            const double d = std::hypot(chart->xAxis->coordToPixel(points.T[i]) - pixel.x(),
                                        chart->yAxis->coordToPixel(points.I[i]) - pixel.y());
            // The strict comparison keeps the first of several equally distant points, so callers
            // compare distances rather than indices.
            if (d < bestDistance) {
                bestDistance = d;
                best = i;
            }
        }
        return best;
    }

    // Distance of a point from `pixel`, to compare ties.
    double PixelDistance(int i, const QPointF& pixel) const
    {
        return std::hypot(chart->xAxis->coordToPixel(points.T[i]) - pixel.x(),
                          chart->yAxis->coordToPixel(points.I[i]) - pixel.y());
    }

    void ExpectNearestAcrossThePlot()
    {
        const QRect area = chart->axisRect()->rect();
        // A grid of 13 × 9 = 117 probe pixels covering the plot area, its edges included: for
        // example, gx = 6 gives the horizontal centre.
        for (int gx = 0; gx <= 12; ++gx) {
            for (int gy = 0; gy <= 8; ++gy) {
                const QPointF pixel(area.left() + area.width() * gx / 12.0, area.top() + area.height() * gy / 8.0);
                const int expected = BruteForceNearest(pixel);
                const int found = chart->Readout()->NearestPointIndex(pixel);
                // Where the reference finds nothing in view, the readout must return -1 as well.
                if (expected < 0) {
                    EXPECT_EQ(found, -1);
                    continue;
                }
                ASSERT_GE(found, 0) << pixel.x() << "," << pixel.y();
                // Distances are compared instead of indices, because two points can be equally far
                // from the probe and either is a correct answer.
                EXPECT_DOUBLE_EQ(PixelDistance(found, pixel), PixelDistance(expected, pixel))
                    << pixel.x() << "," << pixel.y();
            }
        }
    }

    // The points the reference searches; each test sets them to the curve the chart shows.
    TCurve points;
};

TEST_F(ReadoutTest, NearestPointIsNearestOnTheScreen)
{
    // Before any series is set, there is nothing to find.
    EXPECT_EQ(chart->Readout()->NearestPointIndex(chart->axisRect()->rect().center()), -1);  // no points
    ShowDefaultRun();
    points = run;
    for (int i : {0, 100, 150, 178, 200}) {
        const QPointF pixel = PixelOf(*chart, run.T[i], run.I[i]);
        EXPECT_EQ(chart->Readout()->NearestPointIndex(pixel), i);
        // A shift of less than one pixel keeps the same point the nearest.
        EXPECT_EQ(chart->Readout()->NearestPointIndex(pixel + QPointF(0.4, 0.8)), i);
    }
    // High above the flat start the steep flank is closer than the point
    // straight below.
    const QPointF above(chart->xAxis->coordToPixel(330), chart->yAxis->coordToPixel(1.2e-11));
    const int nearest = chart->Readout()->NearestPointIndex(above);
    EXPECT_GT(run.T[nearest], 340);
    ExpectNearestAcrossThePlot();

    // Zoomed in, so only the points within 360 to 372.5 K may be chosen.
    chart->xAxis->setRange(360, 372.5);  // zoomed: only the points in view
    chart->replot();
    ExpectNearestAcrossThePlot();
    const int inView =
        chart->Readout()->NearestPointIndex(QPointF(chart->axisRect()->left(), chart->axisRect()->top()));
    EXPECT_GE(run.T[inView], 360);

    // Fit everything back into view first, then check the log scale, where the reference skips the
    // undrawn currents.
    chart->FitAll();
    chart->SetLogarithmic(true);
    chart->replot();
    ExpectNearestAcrossThePlot();
}

TEST_F(ReadoutTest, NeverPointsAtAStepLeftOutOfTheLogView)
{
    points.T = {100, 101, 102, 103, 104};
    // The zero currents at steps 0, 2 and 4 are not drawn on the log scale.
    points.I = {0, 2e-14, 0, 1e-13, 0};
    chart->SetSeries(points.T, points.I);
    chart->SetLogarithmic(true);
    chart->replot();
    for (int i = 0; i < points.T.size(); ++i) {
        const QPointF pixel(chart->xAxis->coordToPixel(points.T[i]), chart->axisRect()->rect().center().y());
        const int found = chart->Readout()->NearestPointIndex(pixel);
        // Even straight above a step that is not drawn, the readout picks one of the drawn steps,
        // 1 or 3.
        EXPECT_TRUE(found == 1 || found == 3) << i;
    }
    ExpectNearestAcrossThePlot();
}

TEST_F(ReadoutTest, FollowsTheMouseAndLeavesWithIt)
{
    ShowDefaultRun();
    ShowAndActivate();
    EXPECT_EQ(chart->Readout()->Text(), QString());

    // Two pixels below step 178 still selects step 178.
    QTest::mouseMove(chart.get(), PixelOf(*chart, run.T[178], run.I[178]).toPoint() + QPoint(0, 2));
    EXPECT_EQ(chart->Readout()->Index(), 178);
    EXPECT_EQ(chart->Readout()->Text(), QStringLiteral("T = 378 K  I = 1.37284766811586E-11 A"));

    QTest::mouseMove(chart.get(), PixelOf(*chart, run.T[0], run.I[0]).toPoint() + QPoint(0, -2));
    EXPECT_EQ(chart->Readout()->Index(), 0);
    EXPECT_EQ(chart->Readout()->Text(), QStringLiteral("T = 200 K  I = 1.12952379978759E-20 A"));

    // Over the margin, outside the plot area: nothing.
    QTest::mouseMove(chart.get(), QPoint(3, 3));
    EXPECT_EQ(chart->Readout()->Index(), -1);
    EXPECT_EQ(chart->Readout()->Text(), QString());

    QTest::mouseMove(chart.get(), PixelOf(*chart, run.T[100], run.I[100]).toPoint());
    EXPECT_EQ(chart->Readout()->Index(), 100);
    // A Leave event, as sent when the pointer leaves the widget, clears the readout text.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(chart.get(), &leave);
    EXPECT_EQ(chart->Readout()->Text(), QString());

    // A new curve or Clear takes the readout away with the old points.
    chart->Readout()->ShowAt(100);
    EXPECT_FALSE(chart->Readout()->Text().isEmpty());
    chart->ClearSeries();
    EXPECT_EQ(chart->Readout()->Text(), QString());
    QTest::mouseMove(chart.get(), chart->axisRect()->rect().center());
    EXPECT_EQ(chart->Readout()->Text(), QString());
}

TEST_F(ReadoutTest, ANewCurveTakesTheOldCurvesReadoutAway)
{
    ShowDefaultRun();
    ShowAndActivate();
    QTest::mouseMove(chart.get(), PixelOf(*chart, run.T[178], run.I[178]).toPoint());
    ASSERT_EQ(chart->Readout()->Index(), 178);

    // The 300–350 K curve: other steps under other pixels.
    model::TTscInputTexts texts;
    texts.T0 = "300";
    texts.Tend = "350";
    points = ComputedCurve(texts);
    // 300 to 350 K in 51 steps, one step per kelvin with both ends included.
    ASSERT_EQ(points.T.size(), 51);
    chart->SetSeries(points.T, points.I);
    // SetSeries alone resets the index, clears the text and hides the tracer, before any replot.
    EXPECT_EQ(chart->Readout()->Index(), -1);
    EXPECT_EQ(chart->Readout()->Text(), QString());
    EXPECT_FALSE(chart->Readout()->Tracer()->visible());
    chart->replot();

    // What it shows next is a step of the new curve.
    for (int i : {0, 25, 50}) {
        QTest::mouseMove(chart.get(), PixelOf(*chart, points.T[i], points.I[i]).toPoint());
        EXPECT_EQ(chart->Readout()->Index(), i);
        EXPECT_EQ(chart->Readout()->Text(), ReadoutLabel(points.T[i], points.I[i]));
    }
    // Index 178 existed only in the old curve of 201 steps; the new curve has 51, so nothing is
    // shown.
    chart->Readout()->ShowAt(178);  // a step of the old curve only
    EXPECT_EQ(chart->Readout()->Text(), QString());
}

TEST_F(ReadoutTest, ShowAtMarksThePoint)
{
    ShowDefaultRun();
    chart->Readout()->ShowAt(178);
    EXPECT_EQ(chart->Readout()->Text(), QStringLiteral("T = 378 K  I = 1.37284766811586E-11 A"));
    QCPItemTracer* tracer = chart->Readout()->Tracer();
    ASSERT_NE(tracer, nullptr);
    EXPECT_TRUE(tracer->visible());
    EXPECT_EQ(tracer->position->coords(), QPointF(378, run.I[178]));

    // -1, 201 (one past the last of the 201 steps) and 100000 all clear the text and hide the
    // tracer.
    for (int outside : {-1, 201, 100000}) {
        chart->Readout()->ShowAt(outside);
        EXPECT_EQ(chart->Readout()->Text(), QString());
        EXPECT_FALSE(tracer->visible());
    }

    // A step the log view leaves out still gets its numbers, but no mark.
    chart->SetSeries({300, 301}, {0, 1e-12});
    chart->SetLogarithmic(true);
    chart->Readout()->ShowAt(0);
    EXPECT_EQ(chart->Readout()->Text(), QStringLiteral("T = 300 K  I = 0 A"));
    EXPECT_FALSE(tracer->visible());
}

TEST_F(ReadoutTest, PicksAgainAfterAWheelZoomAndHidesOnAPress)
{
    // The pointer between two steps, nearer the one by the left edge; zooming
    // in about the pointer takes that one out of view.
    points.T = {0, 0.1, 1.0, 10};
    points.I = {0, 5, 5, 10};
    chart->SetSeries(points.T, points.I);
    ShowAndActivate();
    const QPoint at = PixelOf(*chart, 0.4, 5).toPoint();
    QTest::mouseMove(chart.get(), at);
    ASSERT_EQ(chart->Readout()->Index(), 1);

    for (int step = 0; step < 3; ++step) {
        // An angle delta of 120 is one wheel notch; three notches zoom in about the pointer.
        QWheelEvent wheel(at, chart->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(chart.get(), &wheel);
    }
    ASSERT_FALSE(chart->xAxis->range().contains(0.1)) << "zoomed past the step";
    // The readout picks again after the zoom without any mouse move: step 1 is out of view, so
    // step 2 is chosen.
    EXPECT_EQ(chart->Readout()->Index(), 2);
    EXPECT_EQ(chart->Readout()->Index(), BruteForceNearest(at));
    EXPECT_EQ(chart->Readout()->Text(), QStringLiteral("T = 1 K  I = 5 A"));
    EXPECT_EQ(chart->Readout()->Tracer()->position->coords(), QPointF(1.0, 5));

    // The wheel over the margin: nothing to read out there.
    const QPoint margin(3, 3);
    // A wheel event over the margin clears the readout.
    QWheelEvent outside(margin, chart->mapToGlobal(margin), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                        Qt::NoScrollPhase, false);
    QApplication::sendEvent(chart.get(), &outside);
    EXPECT_EQ(chart->Readout()->Text(), QString());

    // Any button's press takes it away, whoever handles the press.
    chart->SetMenuRunner([](QMenu&, const QPoint&) {});  // the right click's menu
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
        // Moving away and back makes the readout show again before each press.
        QTest::mouseMove(chart.get(), at + QPoint(1, 0));
        QTest::mouseMove(chart.get(), at);
        ASSERT_FALSE(chart->Readout()->Text().isEmpty());
        QTest::mousePress(chart.get(), button, Qt::NoModifier, at);
        EXPECT_EQ(chart->Readout()->Text(), QString()) << button;
        QTest::mouseRelease(chart.get(), button, Qt::NoModifier, at);
    }
}

TEST(ChartReadoutOnAnyPlot, FollowsTheMouseOverAPlainPlotWithItsOwnLabels)
{
    QCustomPlot plot;
    plot.resize(400, 300);
    plot.xAxis->setRange(0, 10);
    plot.yAxis->setRange(0, 100);
    // The plot is its parent, so the readout is not deleted here.
    auto* readout = new TChartReadout(&plot);  // owned by the plot
    readout->SetPoints({1, 2, 3, 4, 5, 6, 7, 8, 9}, {1, 4, 9, 16, 25, 36, 49, 64, 81});
    plot.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&plot));
    plot.replot();

    // The pixel of (3, 9) is index 2 in the points; moving one pixel off still selects it, with
    // the default T/I label.
    QTest::mouseMove(&plot, PixelOf(plot, 3, 9).toPoint() + QPoint(1, 1));
    EXPECT_EQ(readout->Index(), 2);
    EXPECT_EQ(readout->Text(), QStringLiteral("T = 3 K  I = 9 A"));

    // The label function replaces the default format for every text shown afterwards.
    readout->SetLabelFunction([](double key, double value) { return QStringLiteral("%1 | %2").arg(key).arg(value); });
    readout->ShowAt(4);
    EXPECT_EQ(readout->Text(), QStringLiteral("5 | 25"));
    EXPECT_EQ(readout->Tracer()->position->coords(), QPointF(5, 25));

    // New points: the readout of the old ones goes.
    readout->SetPoints({1, 2}, {50, 60});
    EXPECT_EQ(readout->Index(), -1);
    EXPECT_EQ(readout->Text(), QString());
    EXPECT_FALSE(readout->Tracer()->visible());
}

}  // namespace
