// The way from the first window to the analysis window: この曲線を解析…
// (Ctrl+Shift+A, or the chart's menu) opens the analysis window, once, and
// hands it the curve just computed with its β and S.
#pragma once

#include <memory>

#include <QObject>

namespace ui {

class TAnalysisWindow;
class TForm1;

class TAnalysisLauncher : public QObject {
    Q_OBJECT
public:
    explicit TAnalysisLauncher(TForm1* form);
    ~TAnalysisLauncher() override;

    // Opens (or raises) the analysis window with the form's computed curve,
    // when it has one.
    void Open();
    // nullptr until the first Open.
    TAnalysisWindow* Window() const { return window_.get(); }

private:
    TForm1* form_;
    std::unique_ptr<TAnalysisWindow> window_;
};

}  // namespace ui
