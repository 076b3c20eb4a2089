// The fit's plot: the measured points, the fitted curve, each component in
// its own colour and the background above; the residuals below, on the same
// temperature axis. The start values of the next fit are dashed vertical
// markers at their Tm.
//
// Mouse on the upper plot: a left click adds a start peak at that
// temperature, a left drag of a marker moves it, a right click on a marker
// removes it; a left drag elsewhere zooms into the rectangle, the wheel
// zooms (全体表示 of the window's menu shows everything again). The plot only reports what the
// user asked for; the window changes the model and draws it again.
#pragma once

#include <vector>

#include <QVector>

#include <qcustomplot.h>

#include "ui/analysis/AnalysisData.h"

namespace ui {

class TChartReadout;
class TLogSwitch;

class TFitPlot : public QCustomPlot {
    Q_OBJECT
public:
    explicit TFitPlot(QWidget* parent = nullptr);

    // Draws the curve, its outcome and its start markers (nullptr: nothing).
    // The ranges are fitted to the curve when `fit` is set.
    void Show(const TAnalysisCurve* curve, bool fit);
    void FitAll();

    QCPAxisRect* MainRect() const { return axisRect(0); }
    QCPAxisRect* ResidualRect() const { return residualRect_; }
    QCPGraph* Measured() const { return measured_; }
    QCPGraph* Fitted() const { return fitted_; }
    QCPGraph* Residuals() const { return residuals_; }
    QCPGraph* Background() const { return background_; }
    const std::vector<QCPGraph*>& Components() const { return components_; }
    const std::vector<QCPItemStraightLine*>& Markers() const { return markers_; }
    TLogSwitch* LogSwitch() const { return logSwitch_; }
    TChartReadout* Readout() const { return readout_; }

    // The pixel (widget coordinates) of temperature T on the upper plot, at
    // its vertical middle: where a click there lands.
    QPoint PixelOf(double T) const;
    // The marker within a few pixels of `pixel`, -1 when none.
    int MarkerAt(const QPoint& pixel) const;

    // Colour of component `index` (from 0).
    static QColor ComponentColor(std::size_t index);

signals:
    void StartPeakAdded(double T);
    void StartPeakMoved(int index, double T);
    void StartPeakRemoved(int index);

private:
    void SetUpLook();
    void OnMousePress(QMouseEvent* event);
    void OnMouseMove(QMouseEvent* event);
    void OnMouseRelease(QMouseEvent* event);
    void OnLogSwitched();
    void ShowMeasured();
    void FitResidualAxis();

    QCPAxisRect* residualRect_ = nullptr;
    QCPGraph* measured_ = nullptr;
    QCPGraph* fitted_ = nullptr;
    QCPGraph* background_ = nullptr;
    QCPGraph* residuals_ = nullptr;
    QCPItemStraightLine* zeroLine_ = nullptr;
    std::vector<QCPGraph*> components_;
    std::vector<QCPItemStraightLine*> markers_;
    TLogSwitch* logSwitch_ = nullptr;
    TChartReadout* readout_ = nullptr;

    QVector<double> keys_, values_;  // measured, by temperature
    int dragged_ = -1;
    bool pressedOnPlot_ = false;
    QPoint pressPos_;
};

}  // namespace ui
