// Form1, the first window (the program's window when it starts without
// --analysis): the settings-and-results tab with the seven inputs, the
// results list Memo1 and the peak list Memo2; the graph tab with Chart1. Its
// four buttons compute, clear, save and open.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QString>
#include <QVector>
#include <QWidget>

#include "model/GlowCurve.h"
#include "model/Inputs.h"

class QAction;
class QFileDialog;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QTabWidget;
namespace Ui {
class TForm1;
}

namespace ui {

class TTscChart;

// A curve the window computed, for the analysis window: the inputs as typed,
// the same in SI units (BetaKPerS, S in m²), and the steps.
struct TComputedCurve {
    model::TTscInputTexts texts;
    model::TTscParameters params;
    QVector<double> T;
    QVector<double> I;
};

class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // The controls, built from the form Unit1.ui and owned by the window.
    QScrollArea* ClientArea;
    QWidget* ClientContents;
    QTabWidget* PageControl1;
    QWidget* TabSheet1;
    QWidget* TabSheet2;
    QLineEdit *Edit1, *Edit2, *Edit3, *Edit4, *Edit5, *Edit6, *Edit7;
    QLabel *Label1, *Label2, *Label3, *Label4, *Label5, *Label6, *Label7, *Label8, *Label9, *Label10, *Label11,
        *Label12, *Label13, *Label14, *Label17, *Label18;
    QPushButton *Button1, *Button2, *Button3, *Button4;
    QPlainTextEdit *Memo1, *Memo2;
    TTscChart* Chart1;

    // The inputs of the last computation in SI units (Et, Vt, Beta, Nt, T0,
    // Tend, S; T0 and Tend exchanged when To was above Tend) and the current
    // of its last step.
    model::TTscParameters Params;
    double I = 0;

    // Carries the name chosen in a file dialog to the file operation; it is
    // emptied when the operation succeeds and kept when it fails, so the next
    // dialog offers the name again.
    QString FileName;

    QFileDialog* SaveDialog1 = nullptr;
    QFileDialog* OpenDialog1 = nullptr;

    // この曲線を解析… (Ctrl+Shift+A, and on the chart's menu): asks for the
    // analysis window, which takes ComputedCurve() when there is one.
    QAction* AnalyzeAction = nullptr;
    // The curve of the last computation that completed; empty after a
    // failed one and after Clear.
    const std::optional<TComputedCurve>& ComputedCurve() const { return computed_; }

    // Runs a file dialog modally and tells whether the user confirmed it.
    // Tests put a scripted user here.
    std::function<bool(QFileDialog& dialog)> RunFileDialog;

signals:
    void AnalysisRequested();

public slots:
    void Button1Click();  // 演算: compute the curve from the inputs
    void Button2Click();  // Clear: empty the results, the peak and the chart
    void Button3Click();  // 保存: save the results list to a file
    void Button4Click();  // 開く: load a file into the results list

protected:
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    std::unique_ptr<Ui::TForm1> ui_;

    void ClearViews();
    bool ChooseFile(QFileDialog& dialog, QString& rememberedFilter);
    void FitFrameToDesign();

    QString saveFilter_;  // the filter of the last confirmed run of each dialog
    QString openFilter_;
    bool frameFitted_ = false;
    std::optional<TComputedCurve> computed_;
};

}  // namespace ui
