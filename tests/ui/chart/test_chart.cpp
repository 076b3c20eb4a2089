// Chart1's fixed look and frame, and copying its data.
#include "ui/chart/TscChart.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>

#include "ChartTestSupport.h"
#include "ui/chart/ChartWalls.h"

using namespace ui;

namespace {

// The chart starts with a fixed title, axis labels, fonts, colours, pen and interaction mode.
TEST_F(ChartTest, StartsWithTheWindowsSettings)
{
    ASSERT_NE(chart->Title(), nullptr);
    EXPECT_EQ(chart->Title()->text(), QStringLiteral("I-T 特性"));
    EXPECT_EQ(chart->Title()->textColor(), QColor(Qt::blue));
    EXPECT_EQ(chart->Title()->font().family(), QStringLiteral("ＭＳ Ｐ明朝"));
    EXPECT_EQ(chart->Title()->font().pointSize(), 9);
    // Cell (0, 0) of the plot layout is the first row, so the title sits above the axis rect.
    EXPECT_EQ(chart->plotLayout()->element(0, 0), chart->Title());  // above the plot

    EXPECT_EQ(chart->xAxis->label(), QStringLiteral("温度[K]"));
    EXPECT_EQ(chart->yAxis->label(), QStringLiteral("電流[A]"));
    for (QCPAxis* axis : {chart->xAxis, chart->yAxis}) {
        // The axis labels and tick labels use a pixel size of 12, while the title uses a point
        // size of 9.
        for (const QFont& font : {axis->labelFont(), axis->tickLabelFont()}) {
            EXPECT_EQ(font.family(), QStringLiteral("ＭＳ Ｐ明朝"));
            EXPECT_EQ(font.pixelSize(), 12);
        }
        EXPECT_EQ(axis->labelColor(), QColor(Qt::black));
        EXPECT_EQ(axis->tickLabelColor(), QColor(Qt::black));
    }
    EXPECT_FALSE(chart->legend->visible());
    EXPECT_EQ(chart->legend->itemCount(), 0);

    QCPGraph* series = chart->Series1();
    ASSERT_NE(series, nullptr);
    EXPECT_EQ(series->pen().color(), QColor(Qt::red));
    EXPECT_EQ(series->lineStyle(), QCPGraph::lsLine);
    EXPECT_EQ(series->scatterStyle().shape(), QCPScatterStyle::ssNone);
    EXPECT_TRUE(series->adaptiveSampling());
    EXPECT_EQ(series->dataCount(), 0);
    EXPECT_EQ(chart->PointCount(), 0);

    // The walls are drawn with a yellow left wall and a depth greater than zero.
    EXPECT_EQ(chart->Walls()->LeftWallColor(), QColor(Qt::yellow));
    EXPECT_GT(chart->Walls()->Depth(), 0);

    // Zoom by rectangle and wheel; no dragging or selecting with the left button.
    EXPECT_EQ(chart->selectionRectMode(), QCP::srmZoom);
    // Zoom by range is on, but dragging and selecting plottables are off, so the left button is
    // free for the zoom rectangle.
    EXPECT_TRUE(chart->interactions().testFlag(QCP::iRangeZoom));
    EXPECT_FALSE(chart->interactions().testFlag(QCP::iRangeDrag));
    EXPECT_FALSE(chart->interactions().testFlag(QCP::iSelectPlottables));
}

// The margins are fractions of the widget size. For 585 by 361, the left margin is qRound(29.25) =
// 29, the right qRound(17.55) = 18, and the top and bottom qRound(14.44) = 14.
TEST_F(ChartTest, MarginsFollowTheSize)
{
    for (const QSize size : {QSize(585, 361), QSize(1000, 700)}) {
        chart->resize(size);
        // Pending events are processed so that the resize has taken effect before the replot lays
        // the chart out.
        QApplication::processEvents();
        chart->replot();
        const QMargins margins = chart->plotLayout()->margins();
        EXPECT_EQ(margins.left(), qRound(size.width() * 0.05));
        EXPECT_EQ(margins.right(), qRound(size.width() * 0.03));
        EXPECT_EQ(margins.top(), qRound(size.height() * 0.04));
        EXPECT_EQ(margins.bottom(), qRound(size.height() * 0.04));
        // The axis labels and titles take their room inside that margin.
        EXPECT_GT(chart->axisRect()->left(), margins.left() + 20);
        // The back wall fits above and right of the plot area.
        const int depth = chart->Walls()->Depth();
        // The back wall's depth must fit between the title and the top of the axis rect, and
        // inside the right margin.
        EXPECT_GE(chart->axisRect()->top() - depth, chart->Title()->outerRect().bottom());
        EXPECT_LE(chart->axisRect()->right() + depth, size.width() - margins.right());
    }
}

// SeriesDataText writes a header row and then one tab-separated row per point, each ending in a
// newline. Empty input gives only the header. 1e-5 prints as 1E-5, while -0.0001 stays in plain
// decimal form.
TEST(ChartText, SeriesDataTextLayout)
{
    EXPECT_EQ(SeriesDataText({}, {}), QStringLiteral("温度[K]\t電流[A]\n"));
    EXPECT_EQ(SeriesDataText({200, 200.5}, {1e-5, -0.0001}),
              QStringLiteral("温度[K]\t電流[A]\n200\t1E-5\n200.5\t-0.0001\n"));
}

TEST_F(ChartTest, CopiesTheDefaultRunAsTheListShowsIt)
{
    // The copy action is disabled until there is data to copy.
    EXPECT_FALSE(chart->CopyDataAction()->isEnabled());  // nothing to copy yet
    ShowDefaultRun();
    ASSERT_TRUE(chart->CopyDataAction()->isEnabled());
    QGuiApplication::clipboard()->clear();
    chart->CopyDataAction()->trigger();
    const QString text = QGuiApplication::clipboard()->text();
    ASSERT_TRUE(text.endsWith(u'\n'));
    // The final newline is chopped before splitting so that no empty last line appears. The result
    // is the header plus 201 rows.
    const QStringList lines = text.chopped(1).split(u'\n');
    ASSERT_EQ(lines.size(), 202);
    EXPECT_EQ(lines[0], QStringLiteral("温度[K]\t電流[A]"));
    // Currents are printed with up to 15 significant digits and a capital E.
    EXPECT_EQ(lines[1], QStringLiteral("200\t1.12952379978759E-20"));
    EXPECT_EQ(lines[2], QStringLiteral("201\t1.4228297395304E-20"));
    EXPECT_EQ(lines[201], QStringLiteral("400\t2.4387440312561E-12"));

    // Every line carries the numbers of the golden results file.
    const QStringList golden = QString::fromUtf8(ReadBytes(QStringLiteral(TSCSIM_REFERENCE_DIR "/default-run.txt")))
                                   .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // The golden file uses CRLF line ends, and SkipEmptyParts drops the empty piece after the last
    // one.
    ASSERT_EQ(golden.size(), 201);
    // simplified() folds each run of whitespace into one space, which then becomes a tab, so the
    // file's column spacing does not matter.
    for (int i = 0; i < golden.size(); ++i)
        EXPECT_EQ(lines[i + 1], golden[i].simplified().replace(u' ', u'\t')) << i;

    // The log view copies every step as well, zero or not.
    chart->SetLogarithmic(true);
    // The copied text on the log scale matches the linear one exactly, including currents the log
    // axis cannot draw.
    chart->CopyData();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), text);
}

}  // namespace
