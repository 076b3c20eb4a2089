// tscsim-screenshots DIR: the pictures of the documentation. Builds the real
// Form1, computes with the default inputs and saves the settings tab as
// DIR/settings-tab.png, the graph tab as DIR/graph-tab.png, the graph tab
// with the readout at the peak as DIR/graph-readout.png and the logarithmic
// current axis as DIR/graph-log.png. Then the analysis window: after the
// four-peak fit of the reference curve x002 (DIR/analysis-fit.png), its
// peak-shape, initial-rise and Bucci tabs, and with four curves handed over
// from Form1 at different heating rates its heating-rate and legacy tabs
// (DIR/analysis-<tab>.png).
#include <cstdio>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPixmap>
#include <QTabWidget>

#include "model/FloatEnvironment.h"
#include "ui/Unit1.h"
#include "ui/analysis/AnalysisData.h"
#include "ui/analysis/AnalysisWindow.h"
#include "ui/analysis/FitRunner.h"
#include "ui/analysis/MethodTabs.h"
#include "ui/chart/ChartReadout.h"
#include "ui/chart/TscChart.h"
#include "ui/common/Application.h"
#include "ui/common/ErrorBox.h"

namespace ui {
namespace {

bool SaveTab(TForm1& form, int tab, const QDir& dir, const QString& name)
{
    form.PageControl1->setCurrentIndex(tab);
    const QString path = dir.filePath(name);
    if (!form.grab().save(path, "PNG")) {
        std::fprintf(stderr, "tscsim-screenshots: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

bool SaveWindow(QWidget& window, const QDir& dir, const QString& name)
{
    QApplication::processEvents();
    const QString path = dir.filePath(name);
    if (!window.grab().save(path, "PNG")) {
        std::fprintf(stderr, "tscsim-screenshots: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

bool SaveAnalysisWindow(TForm1& form, const QDir& dir)
{
    TAnalysisWindow window;
    window.resize(1280, 860);
    window.show();
    QApplication::processEvents();
    if (!window.OpenFiles({QStringLiteral(TSCSIM_GLOW_CURVES_DIR "/glocanin-x002.csv")}) || !window.AutoStartValues() ||
        !window.StartFit())
        return false;
    window.Runner()->Wait();
    TMethodTabs& tabs = *window.MethodTabs();
    bool saved = SaveWindow(window, dir, QStringLiteral("analysis-fit.png"));
    tabs.setCurrentWidget(tabs.PeakShapePage());
    saved = saved && SaveWindow(window, dir, QStringLiteral("analysis-peak-shape.png"));
    tabs.setCurrentWidget(tabs.InitialRisePage());
    saved = saved && SaveWindow(window, dir, QStringLiteral("analysis-initial-rise.png"));
    tabs.setCurrentWidget(tabs.BucciPage());
    saved = saved && SaveWindow(window, dir, QStringLiteral("analysis-bucci.png"));
    // One trap heated at four rates, each curve handed over as Ctrl+Shift+A does.
    form.Edit6->setText(QStringLiteral("500"));
    for (const char* beta : {"1", "2", "5", "10"}) {
        form.Edit3->setText(QString::fromUtf8(beta));
        form.Button1Click();
        const TComputedCurve& computed = *form.ComputedCurve();
        window.AddCurve(CurveFromFirstWindow(std::vector<double>(computed.T.begin(), computed.T.end()),
                                             std::vector<double>(computed.I.begin(), computed.I.end()),
                                             computed.params.BetaKPerS, computed.params.S, computed.texts));
    }
    tabs.setCurrentWidget(tabs.HeatingRatePage());
    saved = saved && SaveWindow(window, dir, QStringLiteral("analysis-heating-rate.png"));
    tabs.setCurrentWidget(tabs.LegacyPage());
    saved = saved && SaveWindow(window, dir, QStringLiteral("analysis-legacy.png"));
    return saved;
}

int Main(int argc, char** argv)
{
    TApplication application(argc, argv);
    model::SetFloatEnvironment();
    if (argc != 2) {
        std::fprintf(stderr, "usage: tscsim-screenshots DIR\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!dir.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "tscsim-screenshots: cannot create %s\n", argv[1]);
        return 1;
    }
    // No one is there to close a box: an error ends the run.
    bool failed = false;
    SetErrorBoxShower([&](QWidget*, const QString& caption, const QString& text) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(text));
        failed = true;
    });

    TForm1 form;
    form.show();
    QApplication::processEvents();
    form.Button1Click();
    if (failed)
        return 1;
    bool saved = SaveTab(form, 0, dir, QStringLiteral("settings-tab.png")) &&
        SaveTab(form, 1, dir, QStringLiteral("graph-tab.png"));
    // The readout is placed from laid-out pixels, so the tab is shown first.
    const int peakIndex = 178;  // 378 K, the default run's peak
    form.Chart1->replot();
    form.Chart1->Readout()->ShowAt(peakIndex);
    saved = saved && SaveTab(form, 1, dir, QStringLiteral("graph-readout.png"));
    form.Chart1->Readout()->Hide();
    form.Chart1->SetLogarithmic(true);
    form.Chart1->replot();
    saved = saved && SaveTab(form, 1, dir, QStringLiteral("graph-log.png"));
    form.Chart1->SetLogarithmic(false);
    saved = saved && SaveAnalysisWindow(form, dir) && !failed;
    return saved ? 0 : 1;
}

}  // namespace
}  // namespace ui

int main(int argc, char** argv)
{
    return ui::Main(argc, argv);
}
