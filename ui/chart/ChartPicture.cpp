#include "ui/chart/ChartPicture.h"

#include <string_view>

#include <QBuffer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QPixmap>
#include <QRegularExpression>
#include <QSvgGenerator>

#include <qcustomplot.h>

#include "core/Errors.h"
#include "fileio/AtomicFile.h"
#include "ui/common/Fonts.h"

namespace ui {

namespace {

// Each format with the filter the dialog shows for it and its file suffix.
struct TFormatInfo {
    TPictureFormat format;
    const char* filter;
    const char* suffix;
};
const TFormatInfo kFormats[] = {
    {TPictureFormat::Png, "PNG 画像 (*.png)", "png"},
    {TPictureFormat::Svg, "SVG 画像 (*.svg)", "svg"},
    {TPictureFormat::Pdf, "PDF 文書 (*.pdf)", "pdf"},
};

const TFormatInfo& InfoOf(TPictureFormat format)
{
    for (const TFormatInfo& info : kFormats)
        if (info.format == format)
            return info;
    return kFormats[0];
}

// A PNG twice the shown size, to print at the shown size.
constexpr double kPngScale = 2.0;

// The resolution the plot is shown at: fonts sized in points become as many
// pixels of the picture as of the screen, so every format keeps the
// proportions of the texts to each other and to the plot.
int ShownDpi(const QCustomPlot& plot)
{
    return plot.logicalDpiY();
}

[[noreturn]] void ThrowRenderError()
{
    throw core::ETscError("画像を作成できません");
}

TPictureFormat FormatOfFilter(const QString& filter)
{
    for (const TFormatInfo& info : kFormats) {
        if (filter == QString::fromUtf8(info.filter))
            return info.format;
    }
    return TPictureFormat::Png;
}

QByteArray RenderPng(QCustomPlot& plot, int width, int height)
{
    QImage image = plot.toPixmap(width, height, kPngScale).toImage();
    if (image.isNull())
        ThrowRenderError();
    const int dotsPerMeter = qRound(kPngScale * ShownDpi(plot) / 0.0254);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        ThrowRenderError();
    return bytes;
}

// A family name as a CSS font-family list item inside an XML attribute.
QString CssFamilyName(const QString& family)
{
    QString name = family.toHtmlEscaped();
    if (name.contains(u' ') || name.contains(u'\''))
        name = u'\'' + name.replace(u'\'', QStringLiteral("\\'")) + u'\'';
    return name;
}

// The generator names the fonts as the plot asked for them; a viewer that
// lacks those (the window's ＭＳ Ｐ明朝 exists only on Japanese Windows) drops
// the texts it cannot draw. Each name becomes the family actually drawn with,
// then the generic family of its kind.
QByteArray WithDrawnFontFamilies(const QByteArray& svg)
{
    static const QRegularExpression kFamily(QStringLiteral("font-family=\"([^\"]*)\""));
    const QString text = QString::fromUtf8(svg);
    QString out;
    out.reserve(text.size() + text.size() / 8);
    qsizetype copied = 0;
    QHash<QString, QString> lists;
    for (const QRegularExpressionMatch& match : kFamily.globalMatch(text)) {
        const QString family = match.captured(1);
        auto list = lists.find(family);
        if (list == lists.end()) {
            list = lists.insert(
                family, CssFamilyName(DrawnFontFamily(family)) + QStringLiteral(", ") + GenericFontFamily(family));
        }
        out += QStringView(text).mid(copied, match.capturedStart(1) - copied);
        out += *list;
        copied = match.capturedEnd(1);
    }
    out += QStringView(text).mid(copied);
    return out.toUtf8();
}

QByteArray RenderSvg(QCustomPlot& plot, int width, int height)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    generator.setSize(QSize(width, height));
    generator.setViewBox(QRect(0, 0, width, height));
    generator.setResolution(ShownDpi(plot));
    QCPPainter painter;
    if (!painter.begin(&generator))
        ThrowRenderError();
    painter.setMode(QCPPainter::pmVectorized);
    plot.toPainter(&painter, width, height);
    painter.end();
    return WithDrawnFontFamilies(bytes);
}

QByteArray RenderPdf(QCustomPlot& plot, int width, int height)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setCreator(QStringLiteral("tscsim"));
        // At the writer's own 1200 dpi a title sized in points would come
        // out twelve times its share of the picture.
        writer.setResolution(ShownDpi(plot));
        // One point of the page for each pixel of the chart.
        writer.setPageLayout(
            QPageLayout(QPageSize(QSizeF(width, height), QPageSize::Point, QString(), QPageSize::ExactMatch),
                        QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
        QCPPainter painter;
        if (!painter.begin(&writer))
            ThrowRenderError();
        painter.setMode(QCPPainter::pmVectorized);
        painter.setWindow(0, 0, width, height);
        plot.toPainter(&painter, width, height);
        painter.end();
    }
    return bytes;
}

}  // namespace

QString PictureNameFilter(TPictureFormat format)
{
    return QString::fromUtf8(InfoOf(format).filter);
}

QStringList PictureNameFilters()
{
    QStringList filters;
    for (const TFormatInfo& info : kFormats)
        filters << QString::fromUtf8(info.filter);
    return filters;
}

QString PictureSuffix(TPictureFormat format)
{
    return QString::fromUtf8(InfoOf(format).suffix);
}

TPictureTarget ResolvePictureTarget(const QString& path, TPictureFormat chosen)
{
    const QString suffix = QFileInfo(path).suffix();
    for (const TFormatInfo& info : kFormats) {
        if (suffix.compare(QString::fromUtf8(info.suffix), Qt::CaseInsensitive) == 0)
            return {path, info.format};
    }
    if (suffix.isEmpty() && !path.isEmpty())
        return {path + (path.endsWith(u'.') ? QString() : QStringLiteral(".")) + PictureSuffix(chosen), chosen};
    return {path, chosen};
}

QByteArray RenderPicture(QCustomPlot& plot, TPictureFormat format)
{
    const int width = plot.width();
    const int height = plot.height();
    if (width <= 0 || height <= 0)
        ThrowRenderError();
    switch (format) {
    case TPictureFormat::Png:
        return RenderPng(plot, width, height);
    case TPictureFormat::Svg:
        return RenderSvg(plot, width, height);
    case TPictureFormat::Pdf:
        return RenderPdf(plot, width, height);
    }
    ThrowRenderError();
}

void ExportPicture(QCustomPlot& plot, const QString& path, TPictureFormat format)
{
    const QByteArray bytes = RenderPicture(plot, format);
    fileio::WriteFileAtomically(QFile::encodeName(path).toStdString(),
                                std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

std::optional<TPictureTarget> RunPictureSaveDialog(QWidget* parent)
{
    QFileDialog dialog(parent, QStringLiteral("画像として保存"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(PictureNameFilters());
    // The dialog itself appends the suffix, so its overwrite question asks
    // about the file that will really be written.
    dialog.setDefaultSuffix(PictureSuffix(TPictureFormat::Png));
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& filter) {
        dialog.setDefaultSuffix(PictureSuffix(FormatOfFilter(filter)));
    });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return ResolvePictureTarget(dialog.selectedFiles().constFirst(), FormatOfFilter(dialog.selectedNameFilter()));
}

}  // namespace ui
