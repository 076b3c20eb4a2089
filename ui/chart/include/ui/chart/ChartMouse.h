// The chart's mouse pieces, for any QCustomPlot: the rectangle zoom that
// only the left button draws, and the right button's click-or-drag.
#pragma once

#include <QPoint>

#include <qcustomplot.h>

namespace ui {

// The zoom rectangle (QCP::srmZoom) drawn with the left button alone. The
// plot starts its selection rectangle on any button's press; this one ignores
// every other button and a press while another button is held.
class TLeftButtonZoomRect : public QCPSelectionRect {
public:
    explicit TLeftButtonZoomRect(QCustomPlot* plot);

protected:
    void startSelection(QMouseEvent* event) override;
};

// The right button on a plot: released within a few pixels of its press it is
// a click (which opens the menu); moved further, a drag that scrolls the view
// from the ranges it had at the press.
struct TRightDrag {
    // Movement (Manhattan length, pixels) that turns a click into a drag.
    static constexpr int kThreshold = 3;

    bool pressed = false;
    bool dragging = false;
    QPoint pressPos;
    QCPRange startKeys;
    QCPRange startValues;

    void Press(const QPoint& pos, const QCPRange& keys, const QCPRange& values);
    // Whether the pointer at `pos` drags (from now on, until the release).
    bool Move(const QPoint& pos);
    // Ends the press; whether it was a click.
    bool Release();
};

// Scrolls `axis` from `start` by the mouse movement from pixel `from` to `to`
// along the axis's direction, multiplicatively on a logarithmic axis.
void ScrollAxis(QCPAxis* axis, const QCPRange& start, double from, double to);

}  // namespace ui
