// The window's fonts. Its texts name the Japanese Windows fonts
// "ＭＳ Ｐゴシック" and "ＭＳ Ｐ明朝"; they are drawn with the IPA fonts of
// the same design (proportional gothic and mincho).
#pragma once

#include <QFont>

namespace ui {

// Maps both font names to their IPA counterparts. Idempotent; must run before
// the first widget that uses the names is built.
void InstallFontSubstitutions();

// The family the chart's texts are written in: ＭＳ Ｐ明朝.
QString ChartFontFamily();

// The family a text in `family` is drawn with here (IPAPMincho for
// ＭＳ Ｐ明朝), and the generic family ("serif" for the mincho fonts,
// "sans-serif" for any other) a viewer lacking it should use: what a picture
// that carries its texts as text must name.
QString DrawnFontFamily(const QString& family);
QString GenericFontFamily(const QString& family);

// The font of Form1 and the controls of the settings tab: ＭＳ Ｐゴシック,
// 12 pixels high.
QFont FormFont();

// `font`, condensed just enough (down to a stretch of 80 %) for `text` to
// take at most `width` pixels; `font` itself when the text fits. The stand-in
// fonts are wider than the ones the window was drawn for, and a label that
// keeps its place must not run under its neighbour.
QFont CondensedToFit(const QFont& font, const QString& text, int width);

}  // namespace ui
