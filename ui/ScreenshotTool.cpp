// tscsim-screenshots DIR: the pictures of the documentation. Builds the real
// Form1, computes with the default inputs and saves the settings tab as
// DIR/settings-tab.png, the graph tab as DIR/graph-tab.png, the graph tab
// with the readout at the peak as DIR/graph-readout.png and the logarithmic
// current axis as DIR/graph-log.png.
#include <cstdio>

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTabWidget>

#include "model/FloatEnvironment.h"
#include "ui/Unit1.h"
#include "ui/chart/ChartReadout.h"
#include "ui/chart/TscChart.h"
#include "ui/common/Application.h"
#include "ui/common/ErrorBox.h"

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

}  // namespace

int main(int argc, char** argv)
{
    TApplication application(argc, argv);
    SetFloatEnvironment();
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
    return saved ? 0 : 1;
}
