// The initial-rise plot: ln I against 1/kT of a peak's rising edge, the
// range fitted between two vertical lines the user drags, and the line of
// least squares through the points between them, whose slope is −E.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include <qcustomplot.h>

namespace ui {

// The least-squares line y = intercept + slope·x and the standard error of
// its slope (from the scatter about it; 0 for two points).
struct TLine {
    double slope = 0;
    double intercept = 0;
    double slopeError = 0;
    std::size_t points = 0;
};
// Over the points whose x lies in [from, to]; empty with fewer than two.
std::optional<TLine> FitLine(const std::vector<double>& x, const std::vector<double>& y, double from, double to);

class TInitialRisePlot : public QCustomPlot {
    Q_OBJECT
public:
    explicit TInitialRisePlot(QWidget* parent = nullptr);

    // The points (x = 1/kT in 1/eV, y = ln I) and the range, in x, to fit.
    void SetPoints(const std::vector<double>& x, const std::vector<double>& y, double from, double to);
    void SetRange(double from, double to);
    double From() const { return from_; }
    double To() const { return to_; }
    // The line over the range, empty when it holds fewer than two points.
    const std::optional<TLine>& Line() const { return line_; }

    QCPItemStraightLine* FromLine() const { return fromLine_; }
    QCPItemStraightLine* ToLine() const { return toLine_; }
    // The pixel of x on the plot, at its vertical middle.
    QPoint PixelOf(double x) const;

signals:
    // The range or its line changed (also while dragging).
    void RangeChanged();

private:
    void Refit();
    void OnMousePress(QMouseEvent* event);
    void OnMouseMove(QMouseEvent* event);
    void OnMouseRelease(QMouseEvent* event);

    std::vector<double> x_, y_;
    double from_ = 0, to_ = 0;
    std::optional<TLine> line_;
    QCPGraph* points_ = nullptr;
    QCPGraph* fitted_ = nullptr;
    QCPItemStraightLine* fromLine_ = nullptr;
    QCPItemStraightLine* toLine_ = nullptr;
    int dragged_ = 0;  // 0: none, 1: from, 2: to
};

}  // namespace ui
