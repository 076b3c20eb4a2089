/*
 * Draws a pseudo-3D box behind an axis rect on the background layer: a back wall offset up and
 * right by the depth, a floor and a left wall joining it to the plot area, and dotted grid lines
 * for each tick of the bottom and left axes running across them. SetDepth sets the offset, and
 * draw reads the axes' current ranges and ticks each time.
 */
#include "ui/chart/ChartWalls.h"

#include <QPolygonF>

namespace ui {

namespace {

const QColor kEdgeColor(128, 128, 128);
const QColor kLeftWallEdgeColor(150, 130, 0);
const QColor kFloorColor(236, 236, 236);
const QColor kGridColor(176, 176, 176);

}  // namespace

TChartWalls::TChartWalls(QCPAxisRect* axisRect)
    : QCPLayerable(axisRect->parentPlot(), QStringLiteral("background"))
    , axisRect_(axisRect)
{
}

void TChartWalls::SetDepth(int pixels)
{
    // A negative depth is drawn as 0, putting the back wall on the plot rect with a flat floor and
    // wall.
    depth_ = qMax(0, pixels);
}

void TChartWalls::applyDefaultAntialiasingHint(QCPPainter* painter) const
{
    applyAntialiasingHint(painter, mAntialiased, QCP::aeOther);
}

void TChartWalls::draw(QCPPainter* painter)
{
    const double left = axisRect_->left();
    const double right = axisRect_->right();
    const double top = axisRect_->top();
    const double bottom = axisRect_->bottom();
    // A collapsed axis rect draws nothing.
    if (right <= left || bottom <= top)
        return;
    const double d = depth_;
    // Every back corner is its front corner moved by this offset: with depth 20, (100, 300)
    // becomes (120, 280).
    const QPointF back(d, -d);
    const QPointF frontTopLeft(left, top);
    const QPointF frontBottomLeft(left, bottom);
    const QPointF frontBottomRight(right, bottom);

    // Axis-parallel edges stay crisp; the slanted ones are smoothed.
    painter->setAntialiasing(false);
    painter->setPen(QPen(kEdgeColor, 0));
    painter->setBrush(Qt::white);
    // The back wall first, so the floor and left wall drawn next overlap its edges.
    painter->drawRect(QRectF(frontTopLeft + back, frontBottomRight + back));

    painter->setAntialiasing(true);
    painter->setBrush(kFloorColor);
    painter->drawPolygon(QPolygonF{frontBottomLeft, frontBottomRight, frontBottomRight + back, frontBottomLeft + back});

    painter->setPen(QPen(kLeftWallEdgeColor, 0));
    painter->setBrush(LeftWallColor());
    painter->drawPolygon(QPolygonF{frontTopLeft, frontBottomLeft, frontBottomLeft + back, frontTopLeft + back});

    // The grid of the ticks: over the floor or the left wall to the back
    // wall, then across it.
    painter->setPen(QPen(kGridColor, 0, Qt::DotLine));
    painter->setBrush(Qt::NoBrush);
    if (QCPAxis* bottomAxis = axisRect_->axis(QCPAxis::atBottom)) {
        for (double tick : bottomAxis->tickVector()) {
            // Ticks outside the range are skipped so no line runs beyond the walls.
            if (!bottomAxis->range().contains(tick))
                continue;
            const double x = bottomAxis->coordToPixel(tick);
            painter->setAntialiasing(true);
            painter->drawLine(QPointF(x, bottom), QPointF(x + d, bottom - d));
            painter->setAntialiasing(false);
            painter->drawLine(QPointF(x + d, bottom - d), QPointF(x + d, top - d));
        }
    }
    if (QCPAxis* leftAxis = axisRect_->axis(QCPAxis::atLeft)) {
        for (double tick : leftAxis->tickVector()) {
            if (!leftAxis->range().contains(tick))
                continue;
            const double y = leftAxis->coordToPixel(tick);
            painter->setAntialiasing(true);
            painter->drawLine(QPointF(left, y), QPointF(left + d, y - d));
            painter->setAntialiasing(false);
            painter->drawLine(QPointF(left + d, y - d), QPointF(right + d, y - d));
        }
    }
}

}  // namespace ui
