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
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include "ChartTestSupport.h"
#include "core/Errors.h"

using namespace ui;

namespace {

// Runs a converter of the test machine (scripts/setup.sh installs them);
// its standard output, or a failure.
QByteArray RunTool(const QString& program, const QStringList& arguments)
{
    // findExecutable looks the program up on the search path. An empty result records a failure
    // and returns an empty array, so callers get no output instead of starting a program with an
    // empty path.
    const QString path = QStandardPaths::findExecutable(program);
    EXPECT_FALSE(path.isEmpty()) << program.toStdString() << " is missing (poppler-utils, librsvg2-bin)";
    if (path.isEmpty())
        return {};
    QProcess process;
    process.start(path, arguments);
    // Waits up to 60000 ms. A timeout or a non-zero exit code adds a failure that shows the tool's
    // error output, but whatever the tool printed to standard output is still returned.
    EXPECT_TRUE(process.waitForFinished(60000)) << program.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << program.toStdString() << ": " << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput();
}

// Where the picture holds the title's blue (nothing else of the chart is
// blue while the readout is hidden).
QRect BlueInk(const QImage& image)
{
    // Converting to RGB32 lets pixelColor read the same way whether the image is a saved PNG, a
    // widget grab or a pdftoppm page.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    // A null QRect united with a 1×1 rectangle yields that rectangle, so the box grows to the
    // bounding rectangle of all matching pixels. It stays null when no pixel matches.
    QRect box;
    for (int y = 0; y < rgb.height(); ++y) {
        for (int x = 0; x < rgb.width(); ++x) {
            const QColor pixel = rgb.pixelColor(x, y);
            // Strongly blue with little red or green: (30, 60, 200) counts, while (120, 120, 255)
            // does not because its red is 110 or more.
            if (pixel.blue() > 160 && pixel.red() < 110 && pixel.green() < 110)
                box |= QRect(x, y, 1, 1);
        }
    }
    // The result is in the image's own pixels, so a picture rendered at twice the size gives a box
    // twice as large.
    return box;
}

// The words pdftotext finds in a PDF, each with its box in points.
std::vector<std::pair<QString, QRectF>> PdfWords(const QString& pdf)
{
    // Built once because it is static. Captures 1 to 4 are xMin, yMin, xMax and yMax, where the y
    // values may carry a minus sign; capture 5 is the word's text, which cannot contain '<'.
    static const QRegularExpression kWord(QStringLiteral(
        R"re(<word xMin="([\d.]+)" yMin="(-?[\d.]+)" xMax="([\d.]+)" yMax="(-?[\d.]+)">([^<]*)</word>)re"));
    std::vector<std::pair<QString, QRectF>> words;
    // "-bbox" makes pdftotext print an HTML listing with one <word> element per word and its box;
    // "-" as the output file sends that listing to standard output, which RunTool returns.
    const QString html =
        QString::fromUtf8(RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")}));
    for (const QRegularExpressionMatch& m : kWord.globalMatch(html)) {
        // The box is built from its two corners: xMin=10, yMin=20, xMax=40, yMax=32 gives a 30×12
        // rectangle at (10, 20).
        words.push_back({m.captured(5),
                         QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                                QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()))});
    }
    return words;
}

// ResolvePictureTarget combines the typed name with the format of the chosen filter into the path
// to write and the format to write it in.
TEST(ChartPicture, ResolvesTheTargetFromNameAndFilter)
{
    struct TCase {
        const char* typed;
        TPictureFormat chosen;
        const char* path;
        TPictureFormat format;
    };
    // A name without a suffix gets the chosen format's suffix. A trailing dot gets only the suffix
    // ("curve." becomes "curve.png"). A known suffix in any letter case wins over the filter and
    // is kept as typed (".SVG" with PNG chosen gives Svg). An unknown suffix such as ".2024"
    // leaves the name alone and keeps the chosen format. A dot in a folder name ("dir.d") is not a
    // suffix.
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
    // The order PNG, SVG, PDF matters: the dialog test presses Down once to move from the PNG
    // filter to the SVG filter.
    EXPECT_EQ(PictureNameFilters(),
              QStringList({QStringLiteral("PNG 画像 (*.png)"), QStringLiteral("SVG 画像 (*.svg)"),
                           QStringLiteral("PDF 文書 (*.pdf)")}));
}

TEST_F(ChartTest, ExportsPngSvgAndPdf)
{
    ShowDefaultRun();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    // ExportPicture writes the file named by the path, in the given format; the three exports
    // below share one temporary folder that is removed when `dir` goes out of scope.
    const QString png = dir.filePath(QStringLiteral("curve.png"));
    chart->ExportPicture(png, TPictureFormat::Png);
    const QImage image(png);
    ASSERT_FALSE(image.isNull());
    // The PNG is rendered at twice the widget's size in each direction, so a 400×300 chart would
    // give an 800×600 image.
    EXPECT_EQ(image.size(), 2 * chart->size());
    // The picture shows the chart: the red curve and the yellow wall are in it.
    bool red = false;
    bool yellow = false;
    // Only every second pixel in each direction is checked. Because the colours must match
    // exactly, only pixels painted in pure red or pure yellow count.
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
    // The title is kept as a text element rather than outlines, and so is the tick label 300.
    EXPECT_TRUE(svgBytes.contains(QStringLiteral(">特性</text>").toUtf8()));  // the title, as text
    EXPECT_TRUE(svgBytes.contains(">300</text>"));

    const QString pdf = dir.filePath(QStringLiteral("curve.pdf"));
    chart->ExportPicture(pdf, TPictureFormat::Pdf);
    const QByteArray pdfBytes = ReadBytes(pdf);
    EXPECT_TRUE(pdfBytes.startsWith("%PDF-")) << pdfBytes.left(16).toStdString();
    // trimmed() drops the line break that may follow the final %%EOF marker.
    EXPECT_TRUE(pdfBytes.trimmed().endsWith("%%EOF"));
}

TEST_F(ChartTest, PictureShowsTheZoomAsShown)
{
    ShowDefaultRun();
    // RenderPicture returns the picture's bytes without writing a file, so two renders can be
    // compared directly.
    const QByteArray whole = RenderPicture(*chart, TPictureFormat::Png);
    chart->xAxis->setRange(380, 400);
    chart->replot();
    const QByteArray zoomed = RenderPicture(*chart, TPictureFormat::Png);
    // The bytes differ once the axis is narrowed, so the picture follows the range currently shown
    // rather than refitting the data.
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
    // The runner stands in for the file dialog. It receives the dialog's parent and returns the
    // target to write, or nullopt when the user cancels.
    chart->SetPictureDialogRunner([&](QWidget* parent) -> std::optional<TPictureTarget> {
        ++asked;
        EXPECT_EQ(parent, chart.get());
        return TPictureTarget{path, TPictureFormat::Svg};
    });
    // Triggering the menu action asks the runner once and writes the chosen file. `boxes` holds
    // the texts of error boxes shown meanwhile and stays empty when the save succeeds.
    chart->SavePictureAction()->trigger();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(ReadBytes(path).startsWith("<?xml"));
    EXPECT_TRUE(boxes.empty());

    // Cancelled: nothing written, nothing shown.
    chart->SetPictureDialogRunner([&](QWidget*) -> std::optional<TPictureTarget> { return std::nullopt; });
    chart->SavePictureAction()->trigger();
    EXPECT_TRUE(boxes.empty());
    // The folder still holds only the first file, so the cancelled save created nothing.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("chosen.svg")});
}

TEST_F(ChartTest, SaveDialogTakesTheSuffixFromTheChosenFilter)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    bool scripted = false;
    // RunPictureSaveDialog blocks in the dialog's modal loop, so this zero-delay timer fires
    // inside that loop and drives the open dialog. `scripted` lets the test see afterwards that
    // the script reached its end.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("画像として保存"));
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_EQ(dialog->nameFilters(), PictureNameFilters());
        // These object names belong to the child widgets of Qt's widget-based file dialog, so the
        // lookups succeed only when that dialog is the one shown.
        auto* filters = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(filters, nullptr);
        ASSERT_NE(name, nullptr);
        dialog->setDirectory(dir.path());
        // Down in the filter combo box selects the next filter; given the order of
        // PictureNameFilters, that is the SVG filter.
        QTest::keyClick(filters, Qt::Key_Down);  // PNG → SVG, as the user picks it
        EXPECT_EQ(dialog->selectedNameFilter(), PictureNameFilter(TPictureFormat::Svg));
        // The name is typed without a suffix. Pressing Return accepts the dialog, and the expected
        // path gains ".svg" from the selected filter.
        name->setText(QStringLiteral("curve"));
        scripted = true;
        QTest::keyClick(name, Qt::Key_Return);
    });
    const std::optional<TPictureTarget> target = RunPictureSaveDialog(chart.get());
    ASSERT_TRUE(scripted);
    ASSERT_TRUE(target.has_value());
    EXPECT_EQ(target->path, QDir(dir.path()).filePath(QStringLiteral("curve.svg")));
    EXPECT_EQ(target->format, TPictureFormat::Svg);

    // On the second run the dialog is closed instead of accepted, which counts as a cancel and
    // yields nullopt.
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
    // The parent of this path is a regular file, so the file cannot be created.
    const QString impossible = notAFolder + QStringLiteral("/curve.png");

    // A file the user marked read-only (every write bit off).
    const QString readOnly = dir.filePath(QStringLiteral("kept.pdf"));
    WriteBytes(readOnly, "old picture");
    // Clears every write bit, leaving read permission for owner, group and others.
    ASSERT_TRUE(
        QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));

    // Each path is tried both ways: through the menu action, which shows exactly one box, and
    // through ExportPicture directly, which throws ETscError.
    for (const QString& path : {impossible, readOnly}) {
        boxes.clear();
        chart->SetPictureDialogRunner([&](QWidget*) -> std::optional<TPictureTarget> {
            return TPictureTarget{path, TPictureFormat::Pdf};
        });
        chart->SavePictureAction()->trigger();
        ASSERT_EQ(boxes.size(), 1u) << path.toStdString();
        // The box names the path it failed on and ends with a full stop.
        EXPECT_EQ(boxes[0], QStringLiteral("ファイル %1 を作成できません.").arg(path));
        EXPECT_THROW(chart->ExportPicture(path, TPictureFormat::Png), core::ETscError);
    }
    EXPECT_EQ(ReadBytes(notAFolder), QByteArray("just text"));
    EXPECT_EQ(ReadBytes(readOnly), QByteArray("old picture"));
    // Hidden entries are counted as well, so exactly the two files the test wrote are left and no
    // partial or temporary file remains.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);  // no leftovers
}

TEST_F(ChartTest, APictureThatCannotBeDrawnGetsItsMessageAndNoFile)
{
    // Nothing to draw into: a chart of no size.
    TTscChart empty;
    // A chart of zero size gives nothing to draw into.
    empty.resize(0, 0);
    ASSERT_EQ(empty.width(), 0);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // For each format, RenderPicture must throw with the bare message, and the menu save must show
    // that message with a full stop added and must not leave a file.
    for (TPictureFormat format : {TPictureFormat::Png, TPictureFormat::Svg, TPictureFormat::Pdf}) {
        try {
            RenderPicture(empty, format);
            ADD_FAILURE() << "no error for format " << int(format);
        } catch (const core::ETscError& error) {
            EXPECT_STREQ(error.what(), "画像を作成できません");
        }
        // PictureSuffix returns the suffix without its dot, which is why the dot is added here.
        const QString path = dir.filePath(QStringLiteral("nothing.") + PictureSuffix(format));
        boxes.clear();
        empty.SetPictureDialogRunner([&](QWidget*) -> std::optional<TPictureTarget> {
            return TPictureTarget{path, format};
        });
        empty.SavePictureAction()->trigger();
        EXPECT_EQ(boxes, std::vector<QString>{QStringLiteral("画像を作成できません.")});
        EXPECT_FALSE(QFile::exists(path));
    }
    // The folder must be empty, hidden entries included, after all three formats.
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
    // The free ExportPicture also works on a plain QCustomPlot; the 300×200 plot becoming 600×400
    // shows the same doubling.
    ExportPicture(plot, path, TPictureFormat::Png);
    const QImage image(path);
    EXPECT_EQ(image.size(), QSize(600, 400));
}

TEST_F(ChartTest, EveryFormatKeepsTheTitlesShareOfThePicture)
{
    ShowDefaultRun();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The title as the chart shows it: its blue ink, in the chart's pixels.
    const QRect shown = BlueInk(chart->grab().toImage());
    ASSERT_GT(shown.height(), 5);
    const QSize size = chart->size();

    const QString png = dir.filePath(QStringLiteral("c.png"));
    chart->ExportPicture(png, TPictureFormat::Png);
    const QRect inPng = BlueInk(QImage(png));

    const QString pdf = dir.filePath(QStringLiteral("c.pdf"));
    chart->ExportPicture(pdf, TPictureFormat::Pdf);
    // At 72 dpi one point of the page becomes one pixel, so a page sized in points like the chart
    // comes out at the chart's pixel size. -singlefile names the output "pdf.png", without a page
    // number.
    RunTool(QStringLiteral("pdftoppm"),
            {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-png"), QStringLiteral("-singlefile"), pdf,
             dir.filePath(QStringLiteral("pdf"))});
    const QImage pdfImage(dir.filePath(QStringLiteral("pdf.png")));
    ASSERT_EQ(pdfImage.size(), size) << "one point of the page for each pixel";
    const QRect inPdf = BlueInk(pdfImage);

    const QString svg = dir.filePath(QStringLiteral("c.svg"));
    chart->ExportPicture(svg, TPictureFormat::Svg);
    // rsvg-convert is given the chart's width and height, so the SVG is rasterized at the chart's
    // own size.
    RunTool(QStringLiteral("rsvg-convert"),
            {QStringLiteral("-w"), QString::number(size.width()), QStringLiteral("-h"), QString::number(size.height()),
             QStringLiteral("-o"), dir.filePath(QStringLiteral("svg.png")), svg});
    const QRect inSvg = BlueInk(QImage(dir.filePath(QStringLiteral("svg.png"))));

    // The same place and height in each, within the rasterizers' rounding.
    EXPECT_NEAR(inPng.height(), 2 * shown.height(), 3);
    EXPECT_NEAR(inPng.center().y(), 2 * shown.center().y(), 3);
    for (const auto& [format, ink] : {std::pair{"pdf", inPdf}, std::pair{"svg", inSvg}}) {
        EXPECT_NEAR(ink.height(), shown.height(), 2) << format;
        EXPECT_NEAR(ink.width(), shown.width(), 4) << format;
        EXPECT_NEAR(ink.center().y(), shown.center().y(), 2) << format;
        EXPECT_NEAR(ink.center().x(), shown.center().x(), 3) << format;
    }
}

TEST_F(ChartTest, ThePdfTitleIsAsHighAsTheAxisLabelsAreOnScreen)
{
    ShowDefaultRun();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pdf = dir.filePath(QStringLiteral("c.pdf"));
    chart->ExportPicture(pdf, TPictureFormat::Pdf);
    QRectF title;
    QRectF tickLabel;
    // If the title or the label 300 appears more than once, the last box found is kept.
    for (const auto& [word, box] : PdfWords(pdf)) {
        if (word == QStringLiteral("特性"))
            title = box;
        if (word == QStringLiteral("300"))
            tickLabel = box;
    }
    ASSERT_FALSE(title.isNull());
    ASSERT_FALSE(tickLabel.isNull());
    // The on-screen ratio of the title's pixel size to the tick labels' pixel size. For example,
    // 18 px against 12 px gives 1.5, so the PDF boxes' height ratio must lie between 1.35 and
    // 1.65.
    const double onScreen =
        double(QFontInfo(chart->Title()->font()).pixelSize()) / QFontInfo(chart->xAxis->tickLabelFont()).pixelSize();
    EXPECT_NEAR(title.height() / tickLabel.height(), onScreen, 0.1 * onScreen);
    // Inside the page, and above the plot.
    EXPECT_GE(title.top(), 0);
    // Compares PDF points with the axis rectangle's pixels. This works because the page uses one
    // point per chart pixel, as the 72 dpi check above expects.
    EXPECT_LT(title.bottom(), chart->axisRect()->top());
}

TEST_F(ChartTest, TheSvgNamesTheFontsItIsDrawnWithAndAGenericFamily)
{
    ShowDefaultRun();
    const QString svg = QString::fromUtf8(RenderPicture(*chart, TPictureFormat::Svg));
    // Captures the font-family attribute and the text of each <text> element.
    static const QRegularExpression kText(
        QStringLiteral(R"re(<text [^>]*font-family="([^"]*)"[^>]*>([^<]*)</text>)re"));
    const QString drawn = QFontInfo(chart->xAxis->labelFont()).family();
    ASSERT_TRUE(QFontDatabase::families().contains(drawn));
    int texts = 0;
    bool axisTitle = false;
    for (const QRegularExpressionMatch& m : kText.globalMatch(svg)) {
        ++texts;
        // Every text element must name the drawn family followed by the generic family "serif".
        EXPECT_EQ(m.captured(1), drawn + QStringLiteral(", serif")) << m.captured(2).toStdString();
        axisTitle = axisTitle || m.captured(2).contains(QStringLiteral("電流"));
    }
    // Requiring more than 10 text elements keeps the loop from passing on an SVG that has almost
    // no text.
    EXPECT_GT(texts, 10);
    EXPECT_TRUE(axisTitle) << "the current axis's title is there as text";
    EXPECT_FALSE(svg.contains(QStringLiteral("ＭＳ"))) << "no font name the viewer cannot have";
}

}  // namespace
