/*
 * Opens the analysis window when Form1 asks for it, creating the window on first use and keeping
 * it afterwards, then hands it the form's last computed curve. The launcher is the form's child,
 * so deleting the form deletes it and the window with it.
 */
#include "ui/launcher/AnalysisLauncher.h"

#include <vector>

#include "ui/Unit1.h"
#include "ui/analysis/AnalysisData.h"
#include "ui/analysis/AnalysisWindow.h"
#include "ui/common/ErrorBox.h"

namespace ui {

TAnalysisLauncher::TAnalysisLauncher(TForm1* form)
    : QObject(form)
    , form_(form)
{
    // Open runs guarded, so a failure while building the window or adding the curve shows in the
    // error box.
    connect(form_, &TForm1::AnalysisRequested, this, [this] { RunGuarded(form_, [this] { Open(); }); });
}

TAnalysisLauncher::~TAnalysisLauncher() = default;

void TAnalysisLauncher::Open()
{
    if (!window_)
        window_ = std::make_unique<TAnalysisWindow>();
    // Every Open while the form holds a curve calls AddCurve with it again. The steps are copied
    // from QVector into std::vector first.
    if (const std::optional<TComputedCurve>& computed = form_->ComputedCurve()) {
        const std::vector<double> T(computed->T.cbegin(), computed->T.cend());
        const std::vector<double> I(computed->I.cbegin(), computed->I.cend());
        window_->AddCurve(CurveFromFirstWindow(T, I, computed->params.BetaKPerS, computed->params.S, computed->texts));
    }
    window_->show();
    window_->raise();
    window_->activateWindow();
}

}  // namespace ui
