/*
 * Mouse helpers for the chart: a selection rectangle that starts only on a plain left press, a
 * right-button state that tells a click from a drag, and axis scrolling measured on the range a
 * drag began with.
 */
#include "ui/chart/ChartMouse.h"

#include <QMouseEvent>

#include "ui/chart/AxisRanges.h"

namespace ui {

TLeftButtonZoomRect::TLeftButtonZoomRect(QCustomPlot* plot)
    : QCPSelectionRect(plot)
{
}

void TLeftButtonZoomRect::startSelection(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && event->buttons() == Qt::LeftButton)
        QCPSelectionRect::startSelection(event);
}

void TRightDrag::Press(const QPoint& pos, const QCPRange& keys, const QCPRange& values)
{
    pressed = true;
    dragging = false;
    pressPos = pos;
    startKeys = keys;
    startValues = values;
}

bool TRightDrag::Move(const QPoint& pos)
{
    // Once movement passes kThreshold in Manhattan pixels, the press counts as a drag until it is
    // released.
    if (pressed && !dragging && (pos - pressPos).manhattanLength() > kThreshold)
        dragging = true;
    return dragging;
}

bool TRightDrag::Release()
{
    const bool click = pressed && !dragging;
    pressed = false;
    dragging = false;
    return click;
}

void ScrollAxis(QCPAxis* axis, const QCPRange& start, double from, double to)
{
    // The pixels' coordinates on the range the drag started from.
    axis->setRange(start);
    const double a = axis->pixelToCoord(from);
    const double b = axis->pixelToCoord(to);
    axis->setRange(ScrolledRange(start, a, b, axis->scaleType() == QCPAxis::stLogarithmic));
}

}  // namespace ui
