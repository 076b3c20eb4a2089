// "tscsim 解析", the analysis window: measured curves, their fits and the
// analysis methods. The list of loaded curves and the fit's settings on the
// left; on the right the fit's plot with its residuals and the parameter
// table, and a tab for each method. The fit runs in a worker thread; every
// edit of a curve's model can be undone.
//
// Settings (the window's geometry, the last folder) are kept in
// <configuration folder>/tscsim/analysis.ini, written only by this window.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QMainWindow>
#include <QString>

#include "ui/analysis/AnalysisData.h"
#include "ui/chart/ChartPicture.h"

class QUndoStack;
namespace Ui {
class TAnalysisWindow;
}

namespace ui {

class TCurveList;
class TFitPlot;
class TFitRunner;
class TMethodTabs;
class TParameterTableModel;

class TAnalysisWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit TAnalysisWindow(QWidget* parent = nullptr);
    ~TAnalysisWindow() override;

    // Loads the files, each a new curve; a file that cannot be read is
    // reported in the error box (the others still load). Whether all loaded.
    bool OpenFiles(const QStringList& paths);
    // Adds a curve and shows it.
    void AddCurve(TAnalysisCurve curve);

    // β (K/min, column 1 of the list) or S (m², column 2) of a curve as
    // typed; empty clears it. False, with the reason in the status bar, for
    // anything but a positive number.
    bool SetCurveValue(int index, int column, const QString& text);

    const std::vector<TAnalysisCurve>& Curves() const { return curves_; }
    int CurrentIndex() const { return current_; }
    void SetCurrentIndex(int index);

    // 自動: start values for the shown curve. False (with the reason in the
    // status bar) when there is none.
    bool AutoStartValues();
    // Adds, moves, removes a start peak of the shown curve (undoable).
    bool AddStartPeakAt(double T);
    bool MoveStartPeak(int index, double T);
    bool RemoveStartPeak(int index);

    // フィット: starts the fit of the shown curve in the worker thread;
    // false when refused (one runs already, no curve, no start value).
    bool StartFit();
    void CancelFit();
    // The number of starts of the next fit (開始点の数).
    void SetStartCount(int starts);
    int StartCount() const;
    TFitRunner* Runner() const { return runner_; }

    // The exports and the session; each throws core::ETscError with the reason.
    void ExportTableCsv(const QString& path) const;
    void ExportTableJson(const QString& path) const;
    void ExportComponentsCsv(const QString& path) const;
    void ExportPlot(const QString& path, TPictureFormat format) const;
    void CopyTable() const;
    void SaveSession(const QString& path) const;
    void OpenSession(const QString& path);

    QUndoStack* UndoStack() const { return undo_; }
    TParameterTableModel* ParameterModel() const { return table_; }
    TFitPlot* Plot() const;
    TCurveList* CurveList() const;
    TMethodTabs* MethodTabs() const;
    QString FiguresText() const;
    QString StatusText() const;

    // How a file is chosen: (save?, caption, name filter) → path, empty when
    // the user cancels. Tests put a scripted user here.
    using TFileChooser = std::function<QString(bool save, const QString& caption, const QString& filter)>;
    void SetFileChooser(TFileChooser chooser) { chooseFile_ = std::move(chooser); }

    // Where the settings are kept.
    static QString SettingsPath();

    // Replaces the shown curve's state (model and outcome) as one step of the
    // undo stack, described by `what`.
    void ChangeCurve(const fitting::TFitModel& setup, const std::optional<TFitOutcome>& outcome, const QString& what);
    // What the undo stack's commands call.
    void ApplyCurveState(int index, const fitting::TFitModel& setup, const std::optional<TFitOutcome>& outcome);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void SetUpActions();
    void SetUpFitControls();
    void RestoreSettings();
    void SaveSettings() const;
    QString ChooseFile(bool save, const QString& caption, const QString& filter);
    void ShowCurrent(bool fitRanges);
    void ShowCurveList();
    void ShowFigures();
    void ShowStatus(const QString& text);
    TAnalysisCurve* Current();
    const TAnalysisCurve* Current() const;
    fitting::TComponentModel NewComponentModel() const;
    void OnFitFinished(const fitting::TFitResult& result);
    void OnFitFailed(const QString& message);
    void OnFitProgress(std::size_t done, std::size_t total);
    void RunCommand(const std::function<void()>& handler);
    void ExportWith(const QString& caption, const QString& filter, const QString& suffix,
                    const std::function<void(const QString&)>& write);
    void AboutBox();

    std::unique_ptr<Ui::TAnalysisWindow> ui_;
    std::vector<TAnalysisCurve> curves_;
    int current_ = -1;
    int fitCurve_ = -1;  // the curve the running fit belongs to
    TParameterTableModel* table_ = nullptr;
    TFitRunner* runner_ = nullptr;
    QUndoStack* undo_ = nullptr;
    TFileChooser chooseFile_;
    QString lastFolder_;
};

}  // namespace ui
