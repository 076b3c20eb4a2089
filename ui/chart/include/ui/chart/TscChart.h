// Chart1: the I–T chart on the graph tab. A QCustomPlot with the window's
// fixed look (title, axis titles and label patterns, the red line Series1,
// the yellow left wall), mouse zoom and drag, and the analyst's tools on its
// context menu (logarithmic current axis, fit all, picture export, copy data)
// with a readout of the point nearest the mouse.
//
// Mouse: drag a rectangle with the left button to zoom into it, turn the
// wheel to zoom about the pointer, drag with the right button to scroll,
// double-click to fit the whole curve, right-click (without dragging) for the
// menu. The menu's actions are also keyboard shortcuts while the chart has
// the focus.
#pragma once

#include <functional>
#include <optional>

#include <QVector>

#include <qcustomplot.h>

#include "ui/chart/ChartPicture.h"

class QAction;
class QMenu;
class TChartWalls;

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
    bool IsLogarithmic() const { return logarithmic_; }

    // 画像として保存…: the chart as shown into `path`, replacing the file only
    // once the picture is complete. Throws ETscError ("ファイル <path> を作成
    // できません", "ストリームへの書き込みエラー", "画像を作成できません").
    void ExportPicture(const QString& path, TPictureFormat format);
    // Asks for the file, then exports; a failure is shown in the error box.
    void SavePicture();

    // データをコピー: all points (SeriesDataText) to the clipboard.
    void CopyData();

    // The readout. NearestPointIndex is the point nearest to `pixel` (widget
    // coordinates) in screen distance among the points drawn inside the plot
    // area, -1 when none is. ShowReadoutAt marks point `index` and labels it
    // with ReadoutLabel; an index outside the series hides the readout.
    int NearestPointIndex(const QPointF& pixel) const;
    void ShowReadoutAt(int index);
    void HideReadout();
    int ReadoutIndex() const { return readoutIndex_; }
    QString ReadoutText() const;  // empty while hidden

    // The context menu's actions.
    QAction* LogarithmicAction() const { return logAction_; }
    QAction* FitAllAction() const { return fitAction_; }
    QAction* SavePictureAction() const { return saveAction_; }
    QAction* CopyDataAction() const { return copyAction_; }

    QCPTextElement* Title() const { return title_; }
    TChartWalls* Walls() const { return walls_; }

    // How the context menu is shown (default: QMenu::exec at globalPos) and
    // how the picture's file is chosen (default: RunPictureSaveDialog).
    using TMenuRunner = std::function<void(QMenu& menu, const QPoint& globalPos)>;
    void SetMenuRunner(TMenuRunner runner);
    using TPictureDialogRunner = std::function<std::optional<TPictureTarget>(QWidget* parent)>;
    void SetPictureDialogRunner(TPictureDialogRunner runner);

protected:
    void updateLayout() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void SetUpLook();
    void SetUpActions();
    void SetUpReadout();
    void UpdateFrame(const QSize& size);
    void ShowData();
    bool IsDrawn(int index) const;
    QCPRange FittedKeyRange() const;
    QCPRange FittedValueRange(const QCPRange& keys) const;
    void FitValueAxis();
    void OpenContextMenu(const QPoint& globalPos);
    void StartRightDrag(const QPoint& pos);
    void ScrollBy(const QPoint& from, const QPoint& to);
    void UpdateReadout(const QPointF& pixel);
    void ReplotReadout();

    QCPGraph* series1_ = nullptr;
    QCPTextElement* title_ = nullptr;
    TChartWalls* walls_ = nullptr;
    QSharedPointer<QCPAxisTicker> linearTicker_;
    QSharedPointer<QCPAxisTicker> logTicker_;

    // Every point as given; Series1 holds what is drawn of them.
    QVector<double> keys_;
    QVector<double> values_;
    bool logarithmic_ = false;

    QCPItemTracer* tracer_ = nullptr;
    QCPItemText* readout_ = nullptr;
    int readoutIndex_ = -1;
    bool replotted_ = false;

    // The right button: a click opens the menu, a drag scrolls.
    bool rightPressed_ = false;
    bool rightDragging_ = false;
    QPoint rightPressPos_;
    QCPRange dragStartKeys_;
    QCPRange dragStartValues_;

    QAction* logAction_ = nullptr;
    QAction* fitAction_ = nullptr;
    QAction* saveAction_ = nullptr;
    QAction* copyAction_ = nullptr;
    TMenuRunner menuRunner_;
    TPictureDialogRunner pictureDialog_;
};

// The text データをコピー puts on the clipboard: the header "温度[K]\t電流[A]",
// then one line "<T>\t<I>" per point (numbers by NumberToText), every line
// ended by "\n".
QString SeriesDataText(const QVector<double>& T, const QVector<double>& I);

// "T = 378 K  I = 1.37284766811586E-11 A" (numbers by NumberToText).
QString ReadoutLabel(double T, double I);
