// The window's fonts. Its texts name the Japanese Windows fonts
// "ＭＳ Ｐゴシック" and "ＭＳ Ｐ明朝"; they are drawn with the IPA fonts of
// the same design (proportional gothic and mincho).
#pragma once

#include <QFont>

// Maps both font names to their IPA counterparts. Idempotent; must run before
// the first widget that uses the names is built.
void InstallFontSubstitutions();

// The family the chart's texts are written in: ＭＳ Ｐ明朝.
QString ChartFontFamily();

// The font of Form1 and the controls of the settings tab: ＭＳ Ｐゴシック,
// 12 pixels high.
QFont FormFont();
