/*
 * Maps the two Japanese font names the texts use onto installed IPA fonts, and reports which
 * family a text is actually drawn with and which generic family stands for it.
 * InstallFontSubstitutions must run before widgets resolve the names. After that, DrawnFontFamily
 * and GenericFontFamily see the substituted family. CondensedToFit narrows a font one stretch step
 * at a time until a text fits.
 */
#include "ui/common/Fonts.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QStringList>

namespace ui {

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

QString ChartFontFamily()
{
    return kMincho;
}

QString DrawnFontFamily(const QString& family)
{
    // Qt resolves the family through the installed substitutions, so ＭＳ Ｐ明朝 reports whichever IPA
    // font was actually found.
    return QFontInfo(QFont(family)).family();
}

QString GenericFontFamily(const QString& family)
{
    // A family counts as mincho by its own name or by the name it resolves to, so both IPAMincho
    // and a substituted ＭＳ Ｐ明朝 give serif.
    const bool mincho = family == kMincho || family.contains(QStringLiteral("Mincho"), Qt::CaseInsensitive) ||
        DrawnFontFamily(family).contains(QStringLiteral("Mincho"), Qt::CaseInsensitive);
    return mincho ? QStringLiteral("serif") : QStringLiteral("sans-serif");
}

QFont FormFont()
{
    QFont font(kGothic);
    font.setPixelSize(12);
    return font;
}

QFont CondensedToFit(const QFont& font, const QString& text, int width)
{
    constexpr int kNarrowest = 80;  // per cent of the normal width
    if (QFontMetrics(font).horizontalAdvance(text) <= width)
        return font;
    QFont condensed = font;
    // Tries stretches 99, 98, … down to 80 and stops at the first that fits. If none fits, the
    // loop ends at 80 and the text still overflows.
    for (int stretch = 99; stretch >= kNarrowest; --stretch) {
        condensed.setStretch(stretch);
        if (QFontMetrics(condensed).horizontalAdvance(text) <= width)
            break;
    }
    return condensed;
}

}  // namespace ui
