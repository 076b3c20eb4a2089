// The initial-rise plot: ln I against 1/kT of a peak's rising edge, the
// range to fit between two vertical lines the user drags, and the line the
// initial-rise method fitted over that range (its slope is −E), which the
// owner works out and hands back on each RangeChanged.
#pragma once

#include <optional>
#include <vector>

#include <qcustomplot.h>

#include "analysis/LineFit.h"

namespace ui {

class TInitialRisePlot : public QCustomPlot {
    Q_OBJECT
public:
    explicit TInitialRisePlot(QWidget* parent = nullptr);

    // The points (x = 1/kT in 1/eV, y = ln I) and the range, in x, to fit.
    void SetPoints(const analysis::TLinePoints& points, double from, double to);
    void SetRange(double from, double to);
    double From() const { return from_; }
    double To() const { return to_; }
    // The method's line over the range, drawn until the range changes again.
    void SetLine(const std::optional<analysis::TPlottedLine>& line);
    const std::optional<analysis::TPlottedLine>& Line() const { return line_; }

    QCPItemStraightLine* FromLine() const { return fromLine_; }
    QCPItemStraightLine* ToLine() const { return toLine_; }
    // The pixel of x on the plot, at its vertical middle.
    QPoint PixelOf(double x) const;

signals:
    // The range or its line changed (also while dragging).
    void RangeChanged();

private:
    void RangeMoved();
    void OnMousePress(QMouseEvent* event);
    void OnMouseMove(QMouseEvent* event);
    void OnMouseRelease(QMouseEvent* event);

    double from_ = 0, to_ = 0;
    std::optional<analysis::TPlottedLine> line_;
    QCPGraph* points_ = nullptr;
    QCPGraph* fitted_ = nullptr;
    QCPItemStraightLine* fromLine_ = nullptr;
    QCPItemStraightLine* toLine_ = nullptr;
    int dragged_ = 0;  // 0: none, 1: from, 2: to
};

}  // namespace ui
