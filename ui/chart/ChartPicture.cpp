#include "ui/chart/ChartPicture.h"

#include <QBuffer>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QPixmap>
#include <QSvgGenerator>

#include <qcustomplot.h>

#include "model/Errors.h"
#include "resultfiles/ResultFiles.h"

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

// A PNG twice the shown size prints at the shown size at this resolution.
constexpr double kPngScale = 2.0;
constexpr double kScreenDpi = 96.0;

[[noreturn]] void ThrowRenderError() { throw ETscError("画像を作成できません"); }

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
    const int dotsPerMeter = qRound(kPngScale * kScreenDpi / 0.0254);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        ThrowRenderError();
    return bytes;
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
    generator.setResolution(qRound(kScreenDpi));
    QCPPainter painter;
    if (!painter.begin(&generator))
        ThrowRenderError();
    painter.setMode(QCPPainter::pmVectorized);
    plot.toPainter(&painter, width, height);
    painter.end();
    return bytes;
}

QByteArray RenderPdf(QCustomPlot& plot, int width, int height)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setCreator(QStringLiteral("tscsim"));
        // One point of the page for each pixel of the chart.
        writer.setPageLayout(QPageLayout(QPageSize(QSizeF(width, height), QPageSize::Point, QString(),
                                                   QPageSize::ExactMatch),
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

QString PictureNameFilter(TPictureFormat format) { return QString::fromUtf8(InfoOf(format).filter); }

QStringList PictureNameFilters()
{
    QStringList filters;
    for (const TFormatInfo& info : kFormats)
        filters << QString::fromUtf8(info.filter);
    return filters;
}

QString PictureSuffix(TPictureFormat format) { return QString::fromUtf8(InfoOf(format).suffix); }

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
    WriteFileAtomically(path, RenderPicture(plot, format));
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
