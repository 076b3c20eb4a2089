// Chart1: the I–T chart on the graph tab. A QCustomPlot with the window's
// fixed look (title, axis titles and label patterns, the red line Series1,
// the yellow left wall), mouse zoom and drag, and the analyst's tools on its
// context menu (logarithmic current axis, fit all, picture export, copy data)
// with a readout of the point nearest the mouse.
//
// Mouse: drag a rectangle with the left button to zoom into it, turn the
// wheel to zoom about the pointer, drag with the right button to scroll,
// double-click to fit the whole curve, right-click (without dragging) for the
// menu. A press while another button is held does nothing. The menu's actions
// are also keyboard shortcuts while the chart has the focus.
#pragma once

#include <functional>
#include <optional>

#include <QVector>

#include <qcustomplot.h>

#include "ui/chart/ChartMouse.h"
#include "ui/chart/ChartPicture.h"

class QAction;
class QMenu;

namespace ui {

class TChartReadout;
class TChartWalls;
class TLogSwitch;

class TTscChart : public QCustomPlot {
    Q_OBJECT
public:
    explicit TTscChart(QWidget* parent = nullptr);

    // Series1's operations. SetSeries replaces all points at once (x = T in
    // ascending order, y = I) and fits the axes to the new curve.
    void ClearSeries();
    void SetSeries(const QVector<double>& T, const QVector<double>& I);
    int PointCount() const;
    QCPGraph* Series1() const { return series1_; }

    // Fits both axes to the whole curve (the double click, 全体表示).
    void FitAll();

    // 対数目盛: the current axis on a logarithmic scale. Steps whose current
    // is 0 or negative are left out of the drawing there (the line has a gap
    // instead), and the current axis fits the positive currents of the shown
    // temperatures. The choice outlives every SetSeries and ClearSeries.
    void SetLogarithmic(bool on);
    bool IsLogarithmic() const;

    // 画像として保存…: the chart as shown into `path` (ExportPicture of
    // ChartPicture.h). Throws core::ETscError.
    void ExportPicture(const QString& path, TPictureFormat format);
    // Asks for the file, then exports; a failure is shown in the error box.
    void SavePicture();

    // データをコピー: all points (SeriesDataText) to the clipboard.
    void CopyData();

    // The readout of the point nearest the mouse, on Series1's points.
    TChartReadout* Readout() const { return readout_; }

    // The context menu's actions.
    QAction* LogarithmicAction() const;
    QAction* FitAllAction() const { return fitAction_; }
    QAction* SavePictureAction() const { return saveAction_; }
    QAction* CopyDataAction() const { return copyAction_; }

    QCPTextElement* Title() const { return title_; }
    TChartWalls* Walls() const { return walls_; }

    // An action of the chart's owner, shown after the chart's own in the
    // context menu (below a separator). The owner keeps it.
    void AddMenuAction(QAction* action);

    // How the context menu is shown (default: QMenu::exec at globalPos) and
    // how the picture's file is chosen (default: RunPictureSaveDialog).
    using TMenuRunner = std::function<void(QMenu& menu, const QPoint& globalPos)>;
    void SetMenuRunner(TMenuRunner runner);
    using TPictureDialogRunner = std::function<std::optional<TPictureTarget>(QWidget* parent)>;
    void SetPictureDialogRunner(TPictureDialogRunner runner);

protected:
    void updateLayout() override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void SetUpLook();
    void SetUpActions();
    void SetUpMouse();
    void UpdateFrame(const QSize& size);
    void ShowData();
    void OnLogarithmicSwitched();
    void OpenContextMenu(const QPoint& globalPos);
    void OnMousePress(QMouseEvent* event);
    void OnMouseMove(QMouseEvent* event);
    void OnMouseRelease(QMouseEvent* event);
    void OnMouseDoubleClick(QMouseEvent* event);

    QCPGraph* series1_ = nullptr;
    QCPTextElement* title_ = nullptr;
    TChartWalls* walls_ = nullptr;
    TLogSwitch* logSwitch_ = nullptr;
    TChartReadout* readout_ = nullptr;

    // Every point as given; Series1 holds what is drawn of them.
    QVector<double> keys_;
    QVector<double> values_;

    TRightDrag rightDrag_;

    QAction* fitAction_ = nullptr;
    QAction* saveAction_ = nullptr;
    QAction* copyAction_ = nullptr;
    QList<QAction*> ownerActions_;
    TMenuRunner menuRunner_;
    TPictureDialogRunner pictureDialog_;
};

// The text データをコピー puts on the clipboard: the header "温度[K]\t電流[A]",
// then one line "<T>\t<I>" per point (numbers by NumberToText), every line
// ended by "\n".
QString SeriesDataText(const QVector<double>& T, const QVector<double>& I);

}  // namespace ui
