// Chart1 on its own: the axis label patterns, the chart's fixed look, fitting
// the axes, the logarithmic current axis, picture export and its failures,
// copying the data, the readout, and the mouse (zoom, scroll, menu).
#include "ui/chart/TscChart.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <ostream>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include "model/Errors.h"
#include "model/FloatEnvironment.h"
#include "model/GlowCurve.h"
#include "model/Inputs.h"
#include "ui/chart/AxisLabels.h"
#include "ui/chart/ChartPicture.h"
#include "ui/chart/ChartWalls.h"
#include "support/QtTestSupport.h"
#include "ui/common/ErrorBox.h"
#include "ui/common/Fonts.h"

namespace {

const QRegularExpression kExponentPattern(QStringLiteral(R"(^-?\d(\.\d{0,4}[1-9])?e[+-]\d{2,3}$)"));
const QRegularExpression kGroupedPattern(QStringLiteral(R"(^-?\d{1,3}(,\d{3})*(\.\d{0,2}[1-9])?$)"));

struct TCurve {
    QVector<double> T;
    QVector<double> I;
};

// The window's default run, computed as the compute command does.
TCurve DefaultRun()
{
    TCurve curve;
    TTscParameters p;
    ReadTscInputs(TTscInputTexts(), p);
    ComputeTscCurve(p, [&](const TTscPoint& point) {
        curve.T.append(point.T);
        curve.I.append(point.I);
    });
    return curve;
}



// The point's place in widget pixels.
QPointF PixelOf(const TTscChart& chart, double T, double I)
{
    return QPointF(chart.xAxis->coordToPixel(T), chart.yAxis->coordToPixel(I));
}

// ---------------------------------------------------------------- labels ---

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

// ------------------------------------------------------------ the look ---

class ChartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        chart = std::make_unique<TTscChart>();
        chart->resize(585, 361);
        chart->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(chart.get()));
        chart->replot();
        SetErrorBoxShower([this](QWidget*, const QString&, const QString& text) { boxes.push_back(text); });
    }
    void TearDown() override
    {
        SetErrorBoxShower(nullptr);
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

    std::unique_ptr<TTscChart> chart;
    TCurve run;
    std::vector<QString> boxes;
};

TEST_F(ChartTest, StartsWithTheWindowsSettings)
{
    ASSERT_NE(chart->Title(), nullptr);
    EXPECT_EQ(chart->Title()->text(), QStringLiteral("I-T 特性"));
    EXPECT_EQ(chart->Title()->textColor(), QColor(Qt::blue));
    EXPECT_EQ(chart->Title()->font().family(), QStringLiteral("ＭＳ Ｐ明朝"));
    EXPECT_EQ(chart->Title()->font().pointSize(), 9);
    EXPECT_EQ(chart->plotLayout()->element(0, 0), chart->Title());  // above the plot

    EXPECT_EQ(chart->xAxis->label(), QStringLiteral("温度[K]"));
    EXPECT_EQ(chart->yAxis->label(), QStringLiteral("電流[A]"));
    for (QCPAxis* axis : {chart->xAxis, chart->yAxis}) {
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

    EXPECT_EQ(chart->Walls()->LeftWallColor(), QColor(Qt::yellow));
    EXPECT_GT(chart->Walls()->Depth(), 0);

    // Zoom by rectangle and wheel; no dragging or selecting with the left button.
    EXPECT_EQ(chart->selectionRectMode(), QCP::srmZoom);
    EXPECT_TRUE(chart->interactions().testFlag(QCP::iRangeZoom));
    EXPECT_FALSE(chart->interactions().testFlag(QCP::iRangeDrag));
    EXPECT_FALSE(chart->interactions().testFlag(QCP::iSelectPlottables));
}

TEST_F(ChartTest, MarginsFollowTheSize)
{
    for (const QSize size : {QSize(585, 361), QSize(1000, 700)}) {
        chart->resize(size);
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
        EXPECT_GE(chart->axisRect()->top() - depth, chart->Title()->outerRect().bottom());
        EXPECT_LE(chart->axisRect()->right() + depth, size.width() - margins.right());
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

// ---------------------------------------------------------- the ranges ---

TEST_F(ChartTest, SetSeriesFitsTheAxesToTheNewCurve)
{
    ShowDefaultRun();
    EXPECT_EQ(chart->PointCount(), 201);
    EXPECT_EQ(chart->Series1()->dataCount(), 201);
    EXPECT_EQ(chart->xAxis->range().lower, 200);
    EXPECT_EQ(chart->xAxis->range().upper, 400);
    EXPECT_EQ(chart->yAxis->range().lower, run.I.first());  // the smallest current, at 200 K
    EXPECT_EQ(chart->yAxis->range().upper, *std::max_element(run.I.cbegin(), run.I.cend()));
    EXPECT_NEAR(chart->yAxis->range().upper, 1.37284766811586e-11, 1e-24);  // the peak

    // A second curve replaces the first and gets its own ranges.
    TTscInputTexts texts;
    texts.T0 = "300";
    texts.Tend = "350";
    TTscParameters p;
    ReadTscInputs(texts, p);
    TCurve second;
    ComputeTscCurve(p, [&](const TTscPoint& point) {
        second.T.append(point.T);
        second.I.append(point.I);
    });
    chart->SetSeries(second.T, second.I);
    EXPECT_EQ(chart->PointCount(), 51);
    EXPECT_EQ(chart->Series1()->dataCount(), 51);
    EXPECT_EQ(chart->xAxis->range(), QCPRange(300, 350));
    EXPECT_EQ(chart->yAxis->range(), QCPRange(second.I.first(), second.I.last()));
}

TEST_F(ChartTest, FitAllUndoesZoomingAndClearEmptiesTheChart)
{
    ShowDefaultRun();
    const QCPRange keys = chart->xAxis->range();
    const QCPRange values = chart->yAxis->range();
    chart->xAxis->setRange(310, 320);
    chart->yAxis->setRange(-5e-12, 1e-13);
    chart->FitAll();
    EXPECT_EQ(chart->xAxis->range(), keys);
    EXPECT_EQ(chart->yAxis->range(), values);

    chart->xAxis->setRange(310, 320);
    chart->FitAllAction()->trigger();
    EXPECT_EQ(chart->xAxis->range(), keys);

    chart->ClearSeries();
    EXPECT_EQ(chart->PointCount(), 0);
    EXPECT_EQ(chart->Series1()->dataCount(), 0);
    EXPECT_EQ(chart->xAxis->range(), QCPRange(0, 1));
    EXPECT_EQ(chart->yAxis->range(), QCPRange(0, 1));
    chart->FitAll();  // nothing to fit: no change, no failure
    EXPECT_EQ(chart->xAxis->range(), QCPRange(0, 1));
}

TEST_F(ChartTest, DegenerateCurvesStillGetUsableRanges)
{
    struct TCase {
        const char* what;
        QVector<double> T;
        QVector<double> I;
    };
    const TCase cases[] = {
        {"one point", {300}, {2e-12}},
        {"constant current", {300, 301, 302}, {5e-13, 5e-13, 5e-13}},
        {"all zero", {300, 301}, {0, 0}},
        {"tiny currents", {300, 301}, {1e-310, 2e-310}},
        {"smallest current", {300, 301}, {4.9406564584124654e-324, 4.9406564584124654e-324}},
    };
    for (const TCase& c : cases) {
        for (bool logarithmic : {false, true}) {
            chart->SetLogarithmic(logarithmic);
            chart->SetSeries(c.T, c.I);
            const QCPRange keys = chart->xAxis->range();
            const QCPRange values = chart->yAxis->range();
            EXPECT_LT(keys.lower, keys.upper) << c.what;
            EXPECT_LT(values.lower, values.upper) << c.what;
            EXPECT_TRUE(keys.contains(c.T.first()) && keys.contains(c.T.last())) << c.what;
            for (double I : c.I) {
                if (!logarithmic || I > 0) {
                    EXPECT_GE(I, values.lower) << c.what << " log " << logarithmic;
                    EXPECT_LE(I, values.upper) << c.what << " log " << logarithmic;
                }
            }
        }
    }
}

TEST_F(ChartTest, UnsortedPointsAreKeptInAscendingTemperature)
{
    chart->SetSeries({302, 300, 301}, {3e-12, 1e-12, 2e-12});
    ASSERT_EQ(chart->Series1()->dataCount(), 3);
    auto it = chart->Series1()->data()->constBegin();
    for (double T : {300.0, 301.0, 302.0}) {
        EXPECT_EQ(it->key, T);
        EXPECT_EQ(it->value, (T - 299) * 1e-12);
        ++it;
    }
    // Lengths that differ: the pairs that exist, nothing read past the end.
    chart->SetSeries({300, 301, 302}, {1e-12});
    EXPECT_EQ(chart->PointCount(), 1);
}

// ------------------------------------------------------ the log axis ---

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

// --------------------------------------------------------- pictures ---

TEST(ChartPicture, ResolvesTheTargetFromNameAndFilter)
{
    struct TCase {
        const char* typed;
        TPictureFormat chosen;
        const char* path;
        TPictureFormat format;
    };
    const TCase cases[] = {
        {"/tmp/curve", TPictureFormat::Png, "/tmp/curve.png", TPictureFormat::Png},
        {"/tmp/curve", TPictureFormat::Svg, "/tmp/curve.svg", TPictureFormat::Svg},
        {"/tmp/curve", TPictureFormat::Pdf, "/tmp/curve.pdf", TPictureFormat::Pdf},
        {"/tmp/curve.", TPictureFormat::Png, "/tmp/curve.png", TPictureFormat::Png},
        {"/tmp/curve.SVG", TPictureFormat::Png, "/tmp/curve.SVG", TPictureFormat::Svg},
        {"/tmp/curve.pdf", TPictureFormat::Svg, "/tmp/curve.pdf", TPictureFormat::Pdf},
        {"/tmp/run.2024", TPictureFormat::Pdf, "/tmp/run.2024", TPictureFormat::Pdf},
        {"/tmp/dir.d/curve", TPictureFormat::Svg, "/tmp/dir.d/curve.svg", TPictureFormat::Svg},
    };
    for (const TCase& c : cases) {
        const TPictureTarget target = ResolvePictureTarget(QString::fromUtf8(c.typed), c.chosen);
        EXPECT_EQ(target.path, QString::fromUtf8(c.path)) << c.typed;
        EXPECT_EQ(target.format, c.format) << c.typed;
    }
    EXPECT_EQ(PictureNameFilters(),
              QStringList({QStringLiteral("PNG 画像 (*.png)"), QStringLiteral("SVG 画像 (*.svg)"),
                           QStringLiteral("PDF 文書 (*.pdf)")}));
}

TEST_F(ChartTest, ExportsPngSvgAndPdf)
{
    ShowDefaultRun();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    const QString png = dir.filePath(QStringLiteral("curve.png"));
    chart->ExportPicture(png, TPictureFormat::Png);
    const QImage image(png);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), 2 * chart->size());
    // The picture shows the chart: the red curve and the yellow wall are in it.
    bool red = false;
    bool yellow = false;
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) {
            const QColor pixel = image.pixelColor(x, y);
            red = red || pixel == QColor(Qt::red);
            yellow = yellow || pixel == QColor(Qt::yellow);
        }
    }
    EXPECT_TRUE(red);
    EXPECT_TRUE(yellow);

    const QString svg = dir.filePath(QStringLiteral("curve.svg"));
    chart->ExportPicture(svg, TPictureFormat::Svg);
    const QByteArray svgBytes = ReadBytes(svg);
    EXPECT_TRUE(svgBytes.startsWith("<?xml")) << svgBytes.left(40).toStdString();
    EXPECT_TRUE(svgBytes.contains("<svg"));
    EXPECT_TRUE(svgBytes.contains(QStringLiteral(">特性</text>").toUtf8()));  // the title, as text
    EXPECT_TRUE(svgBytes.contains(">300</text>"));

    const QString pdf = dir.filePath(QStringLiteral("curve.pdf"));
    chart->ExportPicture(pdf, TPictureFormat::Pdf);
    const QByteArray pdfBytes = ReadBytes(pdf);
    EXPECT_TRUE(pdfBytes.startsWith("%PDF-")) << pdfBytes.left(16).toStdString();
    EXPECT_TRUE(pdfBytes.trimmed().endsWith("%%EOF"));
}

TEST_F(ChartTest, PictureShowsTheZoomAsShown)
{
    ShowDefaultRun();
    const QByteArray whole = RenderPicture(*chart, TPictureFormat::Png);
    chart->xAxis->setRange(380, 400);
    chart->replot();
    const QByteArray zoomed = RenderPicture(*chart, TPictureFormat::Png);
    EXPECT_NE(whole, zoomed);
    // Rendering leaves the chart's own ranges and size alone.
    EXPECT_EQ(chart->xAxis->range(), QCPRange(380, 400));
    EXPECT_EQ(chart->viewport(), chart->rect());
}

TEST_F(ChartTest, SaveThroughTheMenuActionUsesTheChosenFile)
{
    ShowDefaultRun();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("chosen.svg"));
    int asked = 0;
    chart->SetPictureDialogRunner([&](QWidget* parent) -> std::optional<TPictureTarget> {
        ++asked;
        EXPECT_EQ(parent, chart.get());
        return TPictureTarget{path, TPictureFormat::Svg};
    });
    chart->SavePictureAction()->trigger();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(ReadBytes(path).startsWith("<?xml"));
    EXPECT_TRUE(boxes.empty());

    // Cancelled: nothing written, nothing shown.
    chart->SetPictureDialogRunner([&](QWidget*) -> std::optional<TPictureTarget> { return std::nullopt; });
    chart->SavePictureAction()->trigger();
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("chosen.svg")});
}

TEST_F(ChartTest, SaveDialogTakesTheSuffixFromTheChosenFilter)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    bool scripted = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("画像として保存"));
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_EQ(dialog->nameFilters(), PictureNameFilters());
        auto* filters = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(filters, nullptr);
        ASSERT_NE(name, nullptr);
        dialog->setDirectory(dir.path());
        QTest::keyClick(filters, Qt::Key_Down);  // PNG → SVG, as the user picks it
        EXPECT_EQ(dialog->selectedNameFilter(), PictureNameFilter(TPictureFormat::Svg));
        name->setText(QStringLiteral("curve"));
        scripted = true;
        QTest::keyClick(name, Qt::Key_Return);
    });
    const std::optional<TPictureTarget> target = RunPictureSaveDialog(chart.get());
    ASSERT_TRUE(scripted);
    ASSERT_TRUE(target.has_value());
    EXPECT_EQ(target->path, QDir(dir.path()).filePath(QStringLiteral("curve.svg")));
    EXPECT_EQ(target->format, TPictureFormat::Svg);

    QTimer::singleShot(0, [] {
        if (QWidget* dialog = QApplication::activeModalWidget())
            dialog->close();
    });
    EXPECT_FALSE(RunPictureSaveDialog(chart.get()).has_value());
}

TEST_F(ChartTest, FailedSaveShowsTheMessageAndKeepsTheOldFile)
{
    ShowDefaultRun();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    // A folder that is a regular file: nothing can be created under it.
    const QString notAFolder = dir.filePath(QStringLiteral("plain.txt"));
    WriteBytes(notAFolder, "just text");
    const QString impossible = notAFolder + QStringLiteral("/curve.png");

    // A file the user marked read-only (every write bit off).
    const QString readOnly = dir.filePath(QStringLiteral("kept.pdf"));
    WriteBytes(readOnly, "old picture");
    ASSERT_TRUE(QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));

    for (const QString& path : {impossible, readOnly}) {
        boxes.clear();
        chart->SetPictureDialogRunner([&](QWidget*) -> std::optional<TPictureTarget> {
            return TPictureTarget{path, TPictureFormat::Pdf};
        });
        chart->SavePictureAction()->trigger();
        ASSERT_EQ(boxes.size(), 1u) << path.toStdString();
        EXPECT_EQ(boxes[0], QStringLiteral("ファイル %1 を作成できません.").arg(path));
        EXPECT_THROW(chart->ExportPicture(path, TPictureFormat::Png), ETscError);
    }
    EXPECT_EQ(ReadBytes(notAFolder), QByteArray("just text"));
    EXPECT_EQ(ReadBytes(readOnly), QByteArray("old picture"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);  // no leftovers
}

// ------------------------------------------------------------ copying ---

TEST(ChartText, SeriesDataTextLayout)
{
    EXPECT_EQ(SeriesDataText({}, {}), QStringLiteral("温度[K]\t電流[A]\n"));
    EXPECT_EQ(SeriesDataText({200, 200.5}, {1e-5, -0.0001}),
              QStringLiteral("温度[K]\t電流[A]\n200\t1E-5\n200.5\t-0.0001\n"));
    EXPECT_EQ(ReadoutLabel(378, 1.37284766811586e-11), QStringLiteral("T = 378 K  I = 1.37284766811586E-11 A"));
}

TEST_F(ChartTest, CopiesTheDefaultRunAsTheListShowsIt)
{
    EXPECT_FALSE(chart->CopyDataAction()->isEnabled());  // nothing to copy yet
    ShowDefaultRun();
    ASSERT_TRUE(chart->CopyDataAction()->isEnabled());
    QGuiApplication::clipboard()->clear();
    chart->CopyDataAction()->trigger();
    const QString text = QGuiApplication::clipboard()->text();
    ASSERT_TRUE(text.endsWith(u'\n'));
    const QStringList lines = text.chopped(1).split(u'\n');
    ASSERT_EQ(lines.size(), 202);
    EXPECT_EQ(lines[0], QStringLiteral("温度[K]\t電流[A]"));
    EXPECT_EQ(lines[1], QStringLiteral("200\t1.12952379978759E-20"));
    EXPECT_EQ(lines[2], QStringLiteral("201\t1.4228297395304E-20"));
    EXPECT_EQ(lines[201], QStringLiteral("400\t2.4387440312561E-12"));

    // Every line carries the numbers of the golden results file.
    const QStringList golden = QString::fromUtf8(ReadBytes(QStringLiteral(TSCSIM_REFERENCE_DIR "/default-run.txt")))
                                   .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(golden.size(), 201);
    for (int i = 0; i < golden.size(); ++i)
        EXPECT_EQ(lines[i + 1], golden[i].simplified().replace(u' ', u'\t')) << i;

    // The log view copies every step as well, zero or not.
    chart->SetLogarithmic(true);
    chart->CopyData();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), text);
}

// ------------------------------------------------------------ readout ---

class ReadoutTest : public ChartTest {
protected:
    // The nearest drawn point inside the plot area by trying every point.
    int BruteForceNearest(const QPointF& pixel) const
    {
        int best = -1;
        double bestDistance = std::numeric_limits<double>::infinity();
        for (int i = 0; i < points.T.size(); ++i) {
            if (!chart->xAxis->range().contains(points.T[i]) || !chart->yAxis->range().contains(points.I[i]))
                continue;
            if (chart->IsLogarithmic() && !(points.I[i] > 0))
                continue;
            const double d = std::hypot(chart->xAxis->coordToPixel(points.T[i]) - pixel.x(),
                                        chart->yAxis->coordToPixel(points.I[i]) - pixel.y());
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
        for (int gx = 0; gx <= 12; ++gx) {
            for (int gy = 0; gy <= 8; ++gy) {
                const QPointF pixel(area.left() + area.width() * gx / 12.0, area.top() + area.height() * gy / 8.0);
                const int expected = BruteForceNearest(pixel);
                const int found = chart->NearestPointIndex(pixel);
                if (expected < 0) {
                    EXPECT_EQ(found, -1);
                    continue;
                }
                ASSERT_GE(found, 0) << pixel.x() << "," << pixel.y();
                EXPECT_DOUBLE_EQ(PixelDistance(found, pixel), PixelDistance(expected, pixel))
                    << pixel.x() << "," << pixel.y();
            }
        }
    }

    TCurve points;
};

TEST_F(ReadoutTest, NearestPointIsNearestOnTheScreen)
{
    EXPECT_EQ(chart->NearestPointIndex(chart->axisRect()->rect().center()), -1);  // no points
    ShowDefaultRun();
    points = run;
    for (int i : {0, 100, 150, 178, 200}) {
        const QPointF pixel = PixelOf(*chart, run.T[i], run.I[i]);
        EXPECT_EQ(chart->NearestPointIndex(pixel), i);
        EXPECT_EQ(chart->NearestPointIndex(pixel + QPointF(0.4, 0.8)), i);
    }
    // High above the flat start the steep flank is closer than the point
    // straight below.
    const QPointF above(chart->xAxis->coordToPixel(330), chart->yAxis->coordToPixel(1.2e-11));
    const int nearest = chart->NearestPointIndex(above);
    EXPECT_GT(run.T[nearest], 340);
    ExpectNearestAcrossThePlot();

    chart->xAxis->setRange(360, 372.5);  // zoomed: only the points in view
    chart->replot();
    ExpectNearestAcrossThePlot();
    const int inView = chart->NearestPointIndex(QPointF(chart->axisRect()->left(), chart->axisRect()->top()));
    EXPECT_GE(run.T[inView], 360);

    chart->FitAll();
    chart->SetLogarithmic(true);
    chart->replot();
    ExpectNearestAcrossThePlot();
}

TEST_F(ReadoutTest, NeverPointsAtAStepLeftOutOfTheLogView)
{
    points.T = {100, 101, 102, 103, 104};
    points.I = {0, 2e-14, 0, 1e-13, 0};
    chart->SetSeries(points.T, points.I);
    chart->SetLogarithmic(true);
    chart->replot();
    for (int i = 0; i < points.T.size(); ++i) {
        const QPointF pixel(chart->xAxis->coordToPixel(points.T[i]), chart->axisRect()->rect().center().y());
        const int found = chart->NearestPointIndex(pixel);
        EXPECT_TRUE(found == 1 || found == 3) << i;
    }
    ExpectNearestAcrossThePlot();
}

TEST_F(ReadoutTest, FollowsTheMouseAndLeavesWithIt)
{
    ShowDefaultRun();
    ShowAndActivate();
    EXPECT_EQ(chart->ReadoutText(), QString());

    QTest::mouseMove(chart.get(), PixelOf(*chart, run.T[178], run.I[178]).toPoint() + QPoint(0, 2));
    EXPECT_EQ(chart->ReadoutIndex(), 178);
    EXPECT_EQ(chart->ReadoutText(), QStringLiteral("T = 378 K  I = 1.37284766811586E-11 A"));

    QTest::mouseMove(chart.get(), PixelOf(*chart, run.T[0], run.I[0]).toPoint() + QPoint(0, -2));
    EXPECT_EQ(chart->ReadoutIndex(), 0);
    EXPECT_EQ(chart->ReadoutText(), QStringLiteral("T = 200 K  I = 1.12952379978759E-20 A"));

    // Over the margin, outside the plot area: nothing.
    QTest::mouseMove(chart.get(), QPoint(3, 3));
    EXPECT_EQ(chart->ReadoutIndex(), -1);
    EXPECT_EQ(chart->ReadoutText(), QString());

    QTest::mouseMove(chart.get(), PixelOf(*chart, run.T[100], run.I[100]).toPoint());
    EXPECT_EQ(chart->ReadoutIndex(), 100);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(chart.get(), &leave);
    EXPECT_EQ(chart->ReadoutText(), QString());

    // A new curve or Clear takes the readout away with the old points.
    chart->ShowReadoutAt(100);
    EXPECT_FALSE(chart->ReadoutText().isEmpty());
    chart->ClearSeries();
    EXPECT_EQ(chart->ReadoutText(), QString());
    QTest::mouseMove(chart.get(), chart->axisRect()->rect().center());
    EXPECT_EQ(chart->ReadoutText(), QString());
}

TEST_F(ReadoutTest, ShowReadoutAtMarksThePoint)
{
    ShowDefaultRun();
    chart->ShowReadoutAt(178);
    EXPECT_EQ(chart->ReadoutText(), QStringLiteral("T = 378 K  I = 1.37284766811586E-11 A"));
    QCPItemTracer* tracer = chart->findChild<QCPItemTracer*>();
    ASSERT_NE(tracer, nullptr);
    EXPECT_TRUE(tracer->visible());
    EXPECT_EQ(tracer->position->coords(), QPointF(378, run.I[178]));

    for (int outside : {-1, 201, 100000}) {
        chart->ShowReadoutAt(outside);
        EXPECT_EQ(chart->ReadoutText(), QString());
        EXPECT_FALSE(tracer->visible());
    }

    // A step the log view leaves out still gets its numbers, but no mark.
    chart->SetSeries({300, 301}, {0, 1e-12});
    chart->SetLogarithmic(true);
    chart->ShowReadoutAt(0);
    EXPECT_EQ(chart->ReadoutText(), QStringLiteral("T = 300 K  I = 0 A"));
    EXPECT_FALSE(tracer->visible());
}

// -------------------------------------------------------------- mouse ---

class MouseTest : public ChartTest {
protected:
    void SetUp() override
    {
        ChartTest::SetUp();
        ShowDefaultRun();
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
    std::vector<TShownMenu> menus;
};

TEST_F(MouseTest, RightClickOpensTheMenu)
{
    const QPoint at = chart->axisRect()->rect().center();
    QTest::mouseClick(chart.get(), Qt::RightButton, Qt::NoModifier, at);
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(menus[0].texts, QStringList({QStringLiteral("対数目盛"), QStringLiteral("全体表示"),
                                           QStringLiteral("画像として保存…"), QStringLiteral("データをコピー")}));
    EXPECT_EQ(menus[0].globalPos, chart->mapToGlobal(at));

    // A shaky click (within a few pixels) is still a click, and scrolls nothing.
    const QCPRange keys = chart->xAxis->range();
    QTest::mousePress(chart.get(), Qt::RightButton, Qt::NoModifier, at);
    QTest::mouseMove(chart.get(), at + QPoint(2, 1));
    QTest::mouseRelease(chart.get(), Qt::RightButton, Qt::NoModifier, at + QPoint(2, 1));
    EXPECT_EQ(menus.size(), 2u);
    EXPECT_EQ(chart->xAxis->range(), keys);

    // The platform's own mouse menu event opens nothing more; the keyboard's does.
    QContextMenuEvent byMouse(QContextMenuEvent::Mouse, at, chart->mapToGlobal(at));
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
    const double kelvinPerPixel = keys.size() / chart->axisRect()->width();
    const double amperePerPixel = values.size() / chart->axisRect()->height();
    const QPoint from = chart->axisRect()->rect().center();
    const QPoint to = from + QPoint(40, -20);

    QTest::mousePress(chart.get(), Qt::RightButton, Qt::NoModifier, from);
    QTest::mouseMove(chart.get(), from + QPoint(20, -10));
    QTest::mouseMove(chart.get(), to);
    QTest::mouseRelease(chart.get(), Qt::RightButton, Qt::NoModifier, to);

    EXPECT_TRUE(menus.empty());
    // The curve follows the mouse: right and up, so the ranges move left and down.
    EXPECT_NEAR(chart->xAxis->range().lower, keys.lower - 40 * kelvinPerPixel, 1e-9);
    EXPECT_NEAR(chart->xAxis->range().upper, keys.upper - 40 * kelvinPerPixel, 1e-9);
    EXPECT_NEAR(chart->yAxis->range().lower, values.lower - 20 * amperePerPixel, 1e-24);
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
    EXPECT_GT(chart->yAxis->range().lower, logValues.lower);
    EXPECT_NEAR(chart->yAxis->range().upper / chart->yAxis->range().lower, logValues.upper / logValues.lower,
                1e-6 * logValues.upper / logValues.lower);
}

TEST_F(MouseTest, LeftDragZoomsAndDoubleClickFitsAll)
{
    const QCPRange keys = chart->xAxis->range();
    const QCPRange values = chart->yAxis->range();
    const QRect area = chart->axisRect()->rect();
    const QPoint from = area.topLeft() + QPoint(area.width() / 2, area.height() / 4);
    const QPoint to = from + QPoint(area.width() / 4, area.height() / 2);
    const double expectedLeft = chart->xAxis->pixelToCoord(from.x());
    const double expectedRight = chart->xAxis->pixelToCoord(to.x());

    QTest::mousePress(chart.get(), Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(chart.get(), from + QPoint(10, 10));
    QTest::mouseMove(chart.get(), to);
    QTest::mouseRelease(chart.get(), Qt::LeftButton, Qt::NoModifier, to);
    const double kelvinPerPixel = keys.size() / area.width();
    EXPECT_NEAR(chart->xAxis->range().lower, expectedLeft, 1.5 * kelvinPerPixel);
    EXPECT_NEAR(chart->xAxis->range().upper, expectedRight, 1.5 * kelvinPerPixel);
    EXPECT_LT(chart->yAxis->range().size(), values.size() * 0.6);
    EXPECT_TRUE(menus.empty());

    chart->replot();
    QTest::mouseDClick(chart.get(), Qt::LeftButton, Qt::NoModifier, area.center());
    EXPECT_EQ(chart->xAxis->range(), keys);
    EXPECT_EQ(chart->yAxis->range(), values);
}

TEST_F(MouseTest, WheelZoomsAboutThePointer)
{
    const QCPRange keys = chart->xAxis->range();
    const QPoint at = chart->axisRect()->rect().center();
    const double keyAtPointer = chart->xAxis->pixelToCoord(at.x());
    QWheelEvent wheel(at, chart->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(chart.get(), &wheel);
    EXPECT_LT(chart->xAxis->range().size(), keys.size());
    EXPECT_TRUE(chart->xAxis->range().contains(keyAtPointer));
    EXPECT_NEAR(chart->xAxis->pixelToCoord(at.x()), keyAtPointer, 1e-9);
}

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
    chart->SetPictureDialogRunner([&](QWidget*) -> std::optional<TPictureTarget> {
        ++asked;
        return std::nullopt;
    });
    QTest::keyClick(chart.get(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(asked, 1);
}

}  // namespace
