// Pictures of the chart: the target's name and format, the three formats,
// the save through the menu and the dialog, and failed saves.
#include "ui/chart/ChartPicture.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include "ChartTestSupport.h"
#include "model/Errors.h"

namespace {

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

TEST_F(ChartTest, APictureThatCannotBeDrawnGetsItsMessageAndNoFile)
{
    // Nothing to draw into: a chart of no size.
    TTscChart empty;
    empty.resize(0, 0);
    ASSERT_EQ(empty.width(), 0);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (TPictureFormat format : {TPictureFormat::Png, TPictureFormat::Svg, TPictureFormat::Pdf}) {
        try {
            RenderPicture(empty, format);
            ADD_FAILURE() << "no error for format " << int(format);
        } catch (const ETscError& error) {
            EXPECT_STREQ(error.what(), "画像を作成できません");
        }
        const QString path = dir.filePath(QStringLiteral("nothing.") + PictureSuffix(format));
        boxes.clear();
        empty.SetPictureDialogRunner([&](QWidget*) -> std::optional<TPictureTarget> {
            return TPictureTarget{path, format};
        });
        empty.SavePictureAction()->trigger();
        EXPECT_EQ(boxes, std::vector<QString>{QStringLiteral("画像を作成できません.")});
        EXPECT_FALSE(QFile::exists(path));
    }
    EXPECT_TRUE(QDir(dir.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

TEST(ChartPictureOfAnyPlot, ExportsAPlainPlot)
{
    QCustomPlot plot;
    plot.resize(300, 200);
    plot.addGraph()->setData({1, 2, 3}, {1, 4, 9});
    plot.rescaleAxes();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("plain.png"));
    ExportPicture(plot, path, TPictureFormat::Png);
    const QImage image(path);
    EXPECT_EQ(image.size(), QSize(600, 400));
}

}  // namespace
