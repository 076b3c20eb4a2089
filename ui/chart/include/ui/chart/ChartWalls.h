// The chart's three-dimensional frame: a box whose front face is the plot
// area and whose back face lies `depth` pixels up and to the right. It draws
// the back wall (white, with the grid), the floor and the yellow left wall,
// with the grid lines running over floor and wall to the front axes. It sits
// below the curve and takes no mouse input.
#pragma once

#include <qcustomplot.h>

namespace ui {

class TChartWalls : public QCPLayerable {
public:
    // Draws around `axisRect` on the plot's "background" layer.
    explicit TChartWalls(QCPAxisRect* axisRect);

    void SetDepth(int pixels);
    int Depth() const { return depth_; }

    static QColor LeftWallColor() { return QColor(255, 255, 0); }

protected:
    void applyDefaultAntialiasingHint(QCPPainter* painter) const override;
    void draw(QCPPainter* painter) override;

private:
    QCPAxisRect* axisRect_;
    int depth_ = 12;
};

}  // namespace ui
