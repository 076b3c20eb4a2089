// The readout of a chart: a ring on the point nearest the mouse and a label
// with its numbers beside it, on a buffered layer of its own so that following
// the mouse repaints only the readout, never a million-point curve.
//
// It attaches to any QCustomPlot: it follows the mouse moving over the plot
// area with no button held, picks again after a wheel zoom, and hides when a
// button is pressed or the mouse leaves. The points it reads out are given to
// it; a point that the value axis's scale cannot draw (NaN, or not above 0 on
// a logarithmic axis) is never picked, but can still be shown by index.
#pragma once

#include <functional>
#include <optional>

#include <QObject>
#include <QPointF>
#include <QString>
#include <QVector>

class QCPAxis;
class QCPItemText;
class QCPItemTracer;
class QCustomPlot;

namespace ui {

class TChartReadout : public QObject {
    Q_OBJECT
public:
    // On the plot's axes xAxis (keys) and yAxis (values) when none are given.
    explicit TChartReadout(QCustomPlot* plot, QCPAxis* keyAxis = nullptr, QCPAxis* valueAxis = nullptr);

    // The points read out, keys ascending by KeyLess (the vectors are shared,
    // not copied). Hides the readout: its point belonged to the old ones.
    void SetPoints(const QVector<double>& keys, const QVector<double>& values);
    qsizetype PointCount() const { return keys_.size(); }

    // The point nearest to `pixel` (widget coordinates) in screen distance
    // among the points drawn inside the plot area; -1 when there is none.
    int NearestPointIndex(const QPointF& pixel) const;

    // Marks point `index` and labels it; an index outside the points hides
    // the readout. A point the scale cannot draw gets its label alone, in the
    // plot area's top left corner.
    void ShowAt(int index);
    void Hide();
    // The mouse at `pixel`: the nearest point, or nothing outside the plot area.
    void Follow(const QPointF& pixel);

    int Index() const { return index_; }  // -1 while hidden
    QString Text() const;                 // empty while hidden
    QCPItemTracer* Tracer() const { return tracer_; }

    // The label's text for a point (default: ReadoutLabel).
    using TLabelFunction = std::function<QString(double key, double value)>;
    void SetLabelFunction(TLabelFunction function);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool IsDrawn(int index) const;
    void Place(int index);
    void Replot();

    QCustomPlot* plot_;
    QCPAxis* keyAxis_;
    QCPAxis* valueAxis_;
    QCPItemTracer* tracer_ = nullptr;
    QCPItemText* label_ = nullptr;
    TLabelFunction labelFunction_;

    QVector<double> keys_;
    QVector<double> values_;
    int index_ = -1;
    bool replotted_ = false;             // the layer has a paint buffer to redraw
    std::optional<QPointF> wheelPixel_;  // to pick again once the zoom is drawn
};

// "T = 378 K  I = 1.37284766811586E-11 A" (numbers by NumberToText).
QString ReadoutLabel(double T, double I);

}  // namespace ui
