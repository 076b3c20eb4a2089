// The chart under the mouse and the keyboard: the menu on a right click,
// scrolling by a right drag, zooming by a left drag and the wheel, fitting by
// a double click, and the menu's shortcuts.
#include "ui/chart/ChartMouse.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QWheelEvent>

#include "ChartTestSupport.h"

using namespace ui;

namespace {

// The fixture shows the default run and records each menu the chart would open instead of opening
// it. The texts of the menu's non-separator actions and its global position are recorded.
class MouseTest : public ChartTest {
protected:
    void SetUp() override
    {
        ChartTest::SetUp();
        ShowDefaultRun();
        // The chart is shown and activated before any mouse or key event is sent to it.
        ShowAndActivate();
        chart->SetMenuRunner([this](QMenu& menu, const QPoint& globalPos) {
            QStringList texts;
            for (QAction* action : menu.actions()) {
                if (!action->isSeparator())
                    texts << action->text();
            }
            menus.push_back({texts, globalPos});
        });
    }

    struct TShownMenu {
        QStringList texts;
        QPoint globalPos;
    };
    // This holds one entry for each menu the chart asked to show, in order.
    std::vector<TShownMenu> menus;
};

TEST_F(MouseTest, RightClickOpensTheMenu)
{
    const QPoint at = chart->axisRect()->rect().center();
    QTest::mouseClick(chart.get(), Qt::RightButton, Qt::NoModifier, at);
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(menus[0].texts,
              QStringList({QStringLiteral("対数目盛"), QStringLiteral("全体表示"), QStringLiteral("画像として保存…"),
                           QStringLiteral("データをコピー")}));
    // The menu opens at the click point mapped to global coordinates.
    EXPECT_EQ(menus[0].globalPos, chart->mapToGlobal(at));

    // A shaky click (within a few pixels) is still a click, and scrolls nothing.
    const QCPRange keys = chart->xAxis->range();
    // A move of 2 and 1 pixels stays within the drag threshold that TRightDrag checks below.
    QTest::mousePress(chart.get(), Qt::RightButton, Qt::NoModifier, at);
    QTest::mouseMove(chart.get(), at + QPoint(2, 1));
    QTest::mouseRelease(chart.get(), Qt::RightButton, Qt::NoModifier, at + QPoint(2, 1));
    EXPECT_EQ(menus.size(), 2u);
    EXPECT_EQ(chart->xAxis->range(), keys);

    // The platform's own mouse menu event opens nothing more; the keyboard's does.
    QContextMenuEvent byMouse(QContextMenuEvent::Mouse, at, chart->mapToGlobal(at));
    // A context-menu event from the mouse adds no second menu after the right click. One from the
    // keyboard opens the menu.
    QApplication::sendEvent(chart.get(), &byMouse);
    EXPECT_EQ(menus.size(), 2u);
    QContextMenuEvent byKeyboard(QContextMenuEvent::Keyboard, at, chart->mapToGlobal(at));
    QApplication::sendEvent(chart.get(), &byKeyboard);
    EXPECT_EQ(menus.size(), 3u);
}

TEST_F(MouseTest, RightDragScrollsWithoutMenu)
{
    const QCPRange keys = chart->xAxis->range();
    const QCPRange values = chart->yAxis->range();
    // These per-pixel sizes turn the drag distance into axis units.
    const double kelvinPerPixel = keys.size() / chart->axisRect()->width();
    const double amperePerPixel = values.size() / chart->axisRect()->height();
    const QPoint from = chart->axisRect()->rect().center();
    const QPoint to = from + QPoint(40, -20);

    QTest::mousePress(chart.get(), Qt::RightButton, Qt::NoModifier, from);
    // The first move already passes the threshold, so the gesture counts as a drag and the release
    // opens no menu.
    QTest::mouseMove(chart.get(), from + QPoint(20, -10));
    QTest::mouseMove(chart.get(), to);
    QTest::mouseRelease(chart.get(), Qt::RightButton, Qt::NoModifier, to);

    EXPECT_TRUE(menus.empty());
    // The curve follows the mouse: right and up, so the ranges move left and down.
    EXPECT_NEAR(chart->xAxis->range().lower, keys.lower - 40 * kelvinPerPixel, 1e-9);
    EXPECT_NEAR(chart->xAxis->range().upper, keys.upper - 40 * kelvinPerPixel, 1e-9);
    EXPECT_NEAR(chart->yAxis->range().lower, values.lower - 20 * amperePerPixel, 1e-24);
    // Scrolling keeps the size of the value range; it only shifts it.
    EXPECT_NEAR(chart->yAxis->range().size(), values.size(), 1e-24);

    // On the log axis the drag scrolls by factors.
    chart->FitAll();
    chart->SetLogarithmic(true);
    chart->replot();
    const QCPRange logValues = chart->yAxis->range();
    QTest::mousePress(chart.get(), Qt::RightButton, Qt::NoModifier, from);
    QTest::mouseMove(chart.get(), from + QPoint(0, 30));
    QTest::mouseRelease(chart.get(), Qt::RightButton, Qt::NoModifier, from + QPoint(0, 30));
    EXPECT_TRUE(menus.empty());
    // A drag down moves the log range up. The ratio between its bounds, the number of decades
    // shown, stays the same to within one part in a million.
    EXPECT_GT(chart->yAxis->range().lower, logValues.lower);
    EXPECT_NEAR(chart->yAxis->range().upper / chart->yAxis->range().lower, logValues.upper / logValues.lower,
                1e-6 * logValues.upper / logValues.lower);
}

TEST_F(MouseTest, LeftDragZoomsAndDoubleClickFitsAll)
{
    const QCPRange keys = chart->xAxis->range();
    const QCPRange values = chart->yAxis->range();
    const QRect area = chart->axisRect()->rect();
    // The rectangle runs from the middle of the top quarter to three quarters across and three
    // quarters down. That covers a quarter of the width and half of the height.
    const QPoint from = area.topLeft() + QPoint(area.width() / 2, area.height() / 4);
    const QPoint to = from + QPoint(area.width() / 4, area.height() / 2);
    // These are the key coordinates at the rectangle's sides before the zoom. The new key range
    // must match them to within one and a half pixels.
    const double expectedLeft = chart->xAxis->pixelToCoord(from.x());
    const double expectedRight = chart->xAxis->pixelToCoord(to.x());

    QTest::mousePress(chart.get(), Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(chart.get(), from + QPoint(10, 10));
    QTest::mouseMove(chart.get(), to);
    QTest::mouseRelease(chart.get(), Qt::LeftButton, Qt::NoModifier, to);
    const double kelvinPerPixel = keys.size() / area.width();
    EXPECT_NEAR(chart->xAxis->range().lower, expectedLeft, 1.5 * kelvinPerPixel);
    EXPECT_NEAR(chart->xAxis->range().upper, expectedRight, 1.5 * kelvinPerPixel);
    // The rectangle spans half the height, so the value range must shrink below 0.6 of its size.
    EXPECT_LT(chart->yAxis->range().size(), values.size() * 0.6);
    EXPECT_TRUE(menus.empty());

    chart->replot();
    // The double click restores exactly the fitted ranges saved before the zoom.
    QTest::mouseDClick(chart.get(), Qt::LeftButton, Qt::NoModifier, area.center());
    EXPECT_EQ(chart->xAxis->range(), keys);
    EXPECT_EQ(chart->yAxis->range(), values);
}

TEST_F(MouseTest, WheelZoomsAboutThePointer)
{
    const QCPRange keys = chart->xAxis->range();
    const QPoint at = chart->axisRect()->rect().center();
    const double keyAtPointer = chart->xAxis->pixelToCoord(at.x());
    // An angle delta of 120 is one notch of a standard wheel. A positive delta zooms in.
    QWheelEvent wheel(at, chart->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(chart.get(), &wheel);
    EXPECT_LT(chart->xAxis->range().size(), keys.size());
    EXPECT_TRUE(chart->xAxis->range().contains(keyAtPointer));
    // The key under the pointer stays at the same pixel, so the zoom is centred on the pointer.
    EXPECT_NEAR(chart->xAxis->pixelToCoord(at.x()), keyAtPointer, 1e-9);
}

// While the chart has focus, Ctrl+L toggles the log scale, Home and Ctrl+0 fit all, Ctrl+C copies
// the data, and Ctrl+Shift+S asks for a picture target.
TEST_F(MouseTest, ShortcutsWorkWhileTheChartHasFocus)
{
    chart->setFocus();
    ASSERT_TRUE(chart->hasFocus());
    QTest::keyClick(chart.get(), Qt::Key_L, Qt::ControlModifier);
    EXPECT_TRUE(chart->IsLogarithmic());
    QTest::keyClick(chart.get(), Qt::Key_L, Qt::ControlModifier);
    EXPECT_FALSE(chart->IsLogarithmic());

    const QCPRange keys = chart->xAxis->range();
    chart->xAxis->setRange(390, 395);
    QTest::keyClick(chart.get(), Qt::Key_Home);
    EXPECT_EQ(chart->xAxis->range(), keys);
    chart->xAxis->setRange(390, 395);
    QTest::keyClick(chart.get(), Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(chart->xAxis->range(), keys);

    QGuiApplication::clipboard()->clear();
    QTest::keyClick(chart.get(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith(QStringLiteral("温度[K]\t電流[A]\n200\t")));

    int asked = 0;
    // The runner returns no target, so nothing is saved; the test only counts how often it is
    // asked.
    chart->SetPictureDialogRunner([&](QWidget*) -> std::optional<TPictureTarget> {
        ++asked;
        return std::nullopt;
    });
    QTest::keyClick(chart.get(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(asked, 1);
}

TEST_F(MouseTest, APressWhileAnotherButtonIsHeldDoesNothing)
{
    const QCPRange keys = chart->xAxis->range();
    const QCPRange values = chart->yAxis->range();
    const QRect area = chart->axisRect()->rect();
    const QPoint from = area.center();
    const QPoint to = from + QPoint(60, 40);

    // The left button pressed during a right drag draws no zoom rectangle.
    QTest::mousePress(chart.get(), Qt::RightButton, Qt::NoModifier, from);
    QTest::mouseMove(chart.get(), from + QPoint(20, 0));
    // Pressing the left button while the right one is held starts no zoom rectangle, and the
    // gesture stays a scroll.
    QTest::mousePress(chart.get(), Qt::LeftButton, Qt::NoModifier, from + QPoint(20, 0));
    EXPECT_FALSE(chart->selectionRect()->isActive());
    QTest::mouseMove(chart.get(), to);
    QTest::mouseRelease(chart.get(), Qt::LeftButton, Qt::NoModifier, to);
    QTest::mouseRelease(chart.get(), Qt::RightButton, Qt::NoModifier, to);
    // The size of the key range is unchanged, so the drag scrolled the chart and did not zoom it.
    EXPECT_NEAR(chart->xAxis->range().size(), keys.size(), 1e-9) << "scrolled, not zoomed";
    EXPECT_NEAR(chart->yAxis->range().size(), values.size(), 1e-24);
    EXPECT_TRUE(menus.empty());

    // The right button pressed during a left drag neither scrolls nor opens the menu.
    chart->FitAll();
    chart->replot();
    QTest::mousePress(chart.get(), Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(chart.get(), from + QPoint(10, 10));
    // Pressing and releasing the right button during a left drag counts neither as a click nor as
    // a scroll.
    QTest::mousePress(chart.get(), Qt::RightButton, Qt::NoModifier, from + QPoint(10, 10));
    QTest::mouseRelease(chart.get(), Qt::RightButton, Qt::NoModifier, from + QPoint(10, 10));
    EXPECT_TRUE(menus.empty());
    // The range is checked while the left button is still held, before its release ends the drag.
    EXPECT_EQ(chart->xAxis->range(), keys);
    QTest::mouseRelease(chart.get(), Qt::LeftButton, Qt::NoModifier, from + QPoint(10, 10));

    // The middle button draws no rectangle either.
    chart->FitAll();
    chart->replot();
    // A middle-button drag changes neither range and opens no menu.
    QTest::mousePress(chart.get(), Qt::MiddleButton, Qt::NoModifier, from);
    QTest::mouseMove(chart.get(), to);
    QTest::mouseRelease(chart.get(), Qt::MiddleButton, Qt::NoModifier, to);
    EXPECT_EQ(chart->xAxis->range(), keys);
    EXPECT_EQ(chart->yAxis->range(), values);
    EXPECT_TRUE(menus.empty());
}

// TRightDrag tracks one right-button gesture. Move returns true once the pointer has gone past the
// threshold, and Release returns true only when the gesture stayed a click.
TEST(RightDrag, AClickUntilThePointerMovesMoreThanThreePixels)
{
    TRightDrag drag;
    // Without a press, neither Move nor Release reports anything.
    EXPECT_FALSE(drag.Move(QPoint(50, 50))) << "no press, no drag";
    EXPECT_FALSE(drag.Release()) << "no press, no click";

    drag.Press(QPoint(10, 10), QCPRange(0, 1), QCPRange(2, 3));
    EXPECT_FALSE(drag.Move(QPoint(12, 11)));  // three pixels: still a click
    EXPECT_TRUE(drag.Release());

    drag.Press(QPoint(10, 10), QCPRange(0, 1), QCPRange(2, 3));
    // Press stores both ranges as they stood at the press, so that scrolling can work from them.
    EXPECT_EQ(drag.startKeys, QCPRange(0, 1));
    EXPECT_EQ(drag.startValues, QCPRange(2, 3));
    // A move of 4 pixels down is past the threshold.
    EXPECT_TRUE(drag.Move(QPoint(10, 14)));
    // Once the gesture is a drag, it stays a drag even when the pointer comes back to the start.
    EXPECT_TRUE(drag.Move(QPoint(10, 10))) << "back where it started: still a drag";
    EXPECT_FALSE(drag.Release());
    // Release clears the pressed state, so a following Move reports nothing.
    EXPECT_FALSE(drag.pressed);
}

// ScrollAxis works on any QCustomPlot axis, using the range at the start of the drag and two pixel
// positions.
TEST(ChartMouseOnAnyPlot, ScrollAxisMovesTheRangeWithThePointer)
{
    QCustomPlot plot;
    plot.resize(400, 300);
    plot.xAxis->setRange(100, 200);
    plot.replot();
    const QCPRange start = plot.xAxis->range();
    const double from = plot.xAxis->coordToPixel(150);
    const double to = plot.xAxis->coordToPixel(140);
    // The current range is changed on purpose here, to show that the result is based on the start
    // range and not on where the axis is now.
    plot.xAxis->setRange(0, 1);  // wherever the drag has got to
    ScrollAxis(plot.xAxis, start, from, to);
    // Moving what lay at 150 to where 140 was shifts the start range up by 10, giving 110 to 210.
    EXPECT_NEAR(plot.xAxis->range().lower, 110, 1e-9);
    EXPECT_NEAR(plot.xAxis->range().upper, 210, 1e-9);
}

}  // namespace
