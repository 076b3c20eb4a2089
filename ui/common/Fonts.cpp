#include "ui/common/Fonts.h"

#include <QStringList>

namespace {

const QString kGothic = QStringLiteral("ＭＳ Ｐゴシック");
const QString kMincho = QStringLiteral("ＭＳ Ｐ明朝");

}  // namespace

void InstallFontSubstitutions()
{
    // The plain (monospaced) IPA fonts follow as a second choice, then
    // whatever Japanese font the system prefers.
    QFont::insertSubstitutions(kGothic, {QStringLiteral("IPAPGothic"), QStringLiteral("IPAGothic")});
    QFont::insertSubstitutions(kMincho, {QStringLiteral("IPAPMincho"), QStringLiteral("IPAMincho")});
}

QString ChartFontFamily() { return kMincho; }

QFont FormFont()
{
    QFont font(kGothic);
    font.setPixelSize(12);
    return font;
}
