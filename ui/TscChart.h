// Chart1: the I–T chart on the graph tab. A QCustomPlot with the window's
// fixed look (title, axis titles and label patterns, the red line Series1,
// the yellow left wall), mouse zoom and drag, and the analyst's tools on its
// context menu (logarithmic current axis, fit all, picture export, copy data)
// with a readout of the point nearest the mouse.
#pragma once

#include <QVector>

#include <qcustomplot.h>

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

private:
    QCPGraph* series1_ = nullptr;
};
