// The tabs of the analysis methods beside the fit's tab: peak shape (τ, δ,
// ω, μg and Chen's energies of each peak), initial rise (ln I against 1/kT
// over a range dragged on the plot, its line and E), Bucci (ln τ against
// 1/kT), heating rate (ln(Tm²/β) against 1/kTm over the loaded curves with
// their β, E and ν) and, for a curve from the first window, the legacy walk
// against the exact curve. A tab is worked out when it is shown.
#pragma once

#include <optional>
#include <vector>

#include <QTabWidget>

#include "analysis/Curve.h"
#include "analysis/Peaks.h"
#include "ui/analysis/AnalysisData.h"

class QCustomPlot;
class QLabel;
class QTableWidget;

namespace ui {

class TInitialRisePlot;

class TMethodTabs : public QTabWidget {
    Q_OBJECT
public:
    explicit TMethodTabs(QWidget* parent = nullptr);

    // After the form has added the fit's tab.
    void AddMethodPages();
    // The curves and the one shown; the visible tab is worked out again.
    void ShowCurves(const std::vector<TAnalysisCurve>* curves, int current);

    QWidget* PeakShapePage() const { return peakShapePage_; }
    QWidget* InitialRisePage() const { return initialRisePage_; }
    QWidget* BucciPage() const { return bucciPage_; }
    QWidget* HeatingRatePage() const { return heatingRatePage_; }
    QWidget* LegacyPage() const { return legacyPage_; }
    QTableWidget* PeakTable() const { return peakTable_; }
    TInitialRisePlot* InitialRisePlot() const { return risePlot_; }
    QCustomPlot* BucciPlot() const { return bucciPlot_; }
    QCustomPlot* HeatingRatePlot() const { return ratePlot_; }
    QCustomPlot* LegacyPlot() const { return legacyPlot_; }
    QLabel* PeakShapeText() const { return peakText_; }
    QLabel* InitialRiseText() const { return riseText_; }
    QLabel* BucciText() const { return bucciText_; }
    QLabel* HeatingRateText() const { return rateText_; }
    QLabel* LegacyText() const { return legacyText_; }

    // The plot of the visible method tab; nullptr on the fit's tab and the
    // peak table's.
    QCustomPlot* VisiblePlot() const;

private:
    void Update();
    void UpdatePeakShape(const TAnalysisCurve& curve);
    void UpdateInitialRise(const TAnalysisCurve& curve);
    void UpdateBucci(const TAnalysisCurve& curve);
    void UpdateHeatingRate();
    void UpdateLegacy(const TAnalysisCurve& curve);
    void ShowRiseLine();

    const std::vector<TAnalysisCurve>* curves_ = nullptr;
    int current_ = -1;
    QWidget* peakShapePage_ = nullptr;
    QWidget* initialRisePage_ = nullptr;
    QWidget* bucciPage_ = nullptr;
    QWidget* heatingRatePage_ = nullptr;
    QWidget* legacyPage_ = nullptr;
    QTableWidget* peakTable_ = nullptr;
    TInitialRisePlot* risePlot_ = nullptr;
    QCustomPlot* bucciPlot_ = nullptr;
    QCustomPlot* ratePlot_ = nullptr;
    QCustomPlot* legacyPlot_ = nullptr;
    QLabel* peakText_ = nullptr;
    QLabel* riseText_ = nullptr;
    QString riseAutomatic_;  // the library's own range and E
    // The curve and peak whose rising edge the plot shows, for the dragged range.
    std::optional<analysis::TPreparedCurve> riseCurve_;
    analysis::TPeak risePeak_;
    QLabel* bucciText_ = nullptr;
    QLabel* rateText_ = nullptr;
    QLabel* legacyText_ = nullptr;
};

}  // namespace ui
