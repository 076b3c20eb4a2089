// Pictures of a plot as it is shown: PNG at twice the shown size, SVG and
// PDF, rendered into bytes so that the file is then written in one atomic
// step; and the save dialog that chooses the file and the format. Any
// QCustomPlot can be pictured.
#pragma once

#include <optional>

#include <QByteArray>
#include <QString>
#include <QStringList>

class QCustomPlot;
class QWidget;

namespace ui {

enum class TPictureFormat { Png, Svg, Pdf };

struct TPictureTarget {
    QString path;
    TPictureFormat format = TPictureFormat::Png;
};

// "PNG 画像 (*.png)", "SVG 画像 (*.svg)", "PDF 文書 (*.pdf)".
QString PictureNameFilter(TPictureFormat format);
QStringList PictureNameFilters();
// "png", "svg", "pdf".
QString PictureSuffix(TPictureFormat format);

// The file and format for a name chosen in the dialog under the filter of
// `chosen`: a name ending in .png, .svg or .pdf (any case) is written in that
// format; any other name in the chosen one, with its suffix appended when the
// name has no suffix at all.
TPictureTarget ResolvePictureTarget(const QString& path, TPictureFormat chosen);

// The plot at its shown size, ranges and items. Throws core::ETscError
// "画像を作成できません" when the picture cannot be rendered.
QByteArray RenderPicture(QCustomPlot& plot, TPictureFormat format);

// The picture into `path`, replacing the file only once the picture is
// complete. Throws core::ETscError ("ファイル <path> を作成できません",
// "ストリームへの書き込みエラー", "画像を作成できません").
void ExportPicture(QCustomPlot& plot, const QString& path, TPictureFormat format);

// The save dialog ("画像として保存"); nullopt when the user cancels.
std::optional<TPictureTarget> RunPictureSaveDialog(QWidget* parent);

}  // namespace ui
