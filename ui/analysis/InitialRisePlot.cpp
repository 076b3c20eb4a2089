#include "ui/analysis/InitialRisePlot.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

constexpr int kGrip = 6;  // pixels within which a press takes a range line

void PlaceVertical(QCPItemStraightLine* line, double x)
{
    line->point1->setCoords(x, 0);
    line->point2->setCoords(x, 1);
}

}  // namespace

TInitialRisePlot::TInitialRisePlot(QWidget* parent)
    : QCustomPlot(parent)
{
    setBackground(QBrush(Qt::white));
    setMouseTracking(true);
    xAxis->setLabel(QStringLiteral("1/kT [1/eV]"));
    yAxis->setLabel(QStringLiteral("ln I"));
    points_ = addGraph();
    points_->setLineStyle(QCPGraph::lsNone);
    points_->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, QColor(60, 60, 60), 4));
    fitted_ = addGraph();
    fitted_->setPen(QPen(QColor(214, 39, 40), 1.5));
    fromLine_ = new QCPItemStraightLine(this);
    toLine_ = new QCPItemStraightLine(this);
    for (QCPItemStraightLine* line : {fromLine_, toLine_}) {
        line->setPen(QPen(QColor(31, 119, 180), 1.5, Qt::DashLine));
        line->setSelectable(false);
    }
    connect(this, &QCustomPlot::mousePress, this, &TInitialRisePlot::OnMousePress);
    connect(this, &QCustomPlot::mouseMove, this, &TInitialRisePlot::OnMouseMove);
    connect(this, &QCustomPlot::mouseRelease, this, &TInitialRisePlot::OnMouseRelease);
    setToolTip(QStringLiteral("青い線をドラッグすると直線を当てはめる範囲が変わります"));
}

void TInitialRisePlot::SetPoints(const analysis::TLinePoints& points, double from, double to)
{
    QVector<double> keys(points.x.begin(), points.x.end()), values(points.y.begin(), points.y.end());
    points_->setData(keys, values);
    bool found = false;
    const QCPRange xr = points_->data()->keyRange(found);
    if (found) {
        // 3% padding on each side: x from 38 to 40 gives a pad of 0.06 and a range of 37.94 to
        // 40.06. The 1e-9 floor keeps the pad above zero when all x are equal.
        const double pad = 0.03 * std::max(xr.size(), 1e-9);
        xAxis->setRange(xr.lower - pad, xr.upper + pad);
    }
    const QCPRange yr = points_->data()->valueRange(found);
    if (found) {
        const double pad = 0.05 * std::max(yr.size(), 1e-9);
        yAxis->setRange(yr.lower - pad, yr.upper + pad);
    }
    // The range comes last, so RangeChanged fires only after the new points and axes are in place.
    SetRange(from, to);
}

void TInitialRisePlot::SetRange(double from, double to)
{
    // Ordering here keeps from_ ≤ to_ whichever way the caller passes them.
    from_ = std::min(from, to);
    to_ = std::max(from, to);
    PlaceVertical(fromLine_, from_);
    PlaceVertical(toLine_, to_);
    RangeMoved();
}

void TInitialRisePlot::RangeMoved()
{
    // The line of the old range no longer holds; the owner fits the new one.
    SetLine(std::nullopt);
    emit RangeChanged();
}

void TInitialRisePlot::SetLine(const std::optional<analysis::TPlottedLine>& line)
{
    line_ = line;
    if (line_)
        fitted_->setData({line_->xFrom, line_->xTo}, {line_->YAt(line_->xFrom), line_->YAt(line_->xTo)});
    else
        fitted_->data()->clear();
    replot(rpQueuedReplot);
}

QPoint TInitialRisePlot::PixelOf(double x) const
{
    return QPoint(int(std::lround(xAxis->coordToPixel(x))), axisRect()->center().y());
}

void TInitialRisePlot::OnMousePress(QMouseEvent* event)
{
    dragged_ = 0;
    if (event->button() != Qt::LeftButton)
        return;
    const double px = event->position().x();
    const double dFrom = std::fabs(xAxis->coordToPixel(from_) - px);
    const double dTo = std::fabs(xAxis->coordToPixel(to_) - px);
    // The nearer line is taken, and a tie goes to the from line. For lines at pixels 200 and 204,
    // a press at 203 gives dFrom 3 and dTo 1, so the to line moves.
    if (std::min(dFrom, dTo) <= kGrip)
        dragged_ = dFrom <= dTo ? 1 : 2;
}

void TInitialRisePlot::OnMouseMove(QMouseEvent* event)
{
    if (dragged_ == 0 || !(event->buttons() & Qt::LeftButton))
        return;
    const double x = xAxis->pixelToCoord(event->position().x());
    if (dragged_ == 1)
        from_ = x;
    else
        to_ = x;
    PlaceVertical(fromLine_, from_);
    PlaceVertical(toLine_, to_);
    // Every move emits RangeChanged, so the owner refits while the line is dragged.
    RangeMoved();
}

void TInitialRisePlot::OnMouseRelease(QMouseEvent*)
{
    // A drag may carry one line past the other; swapping restores the order and reports the range
    // once more.
    if (dragged_ != 0 && from_ > to_) {
        std::swap(from_, to_);
        RangeMoved();
    }
    dragged_ = 0;
}

}  // namespace ui
