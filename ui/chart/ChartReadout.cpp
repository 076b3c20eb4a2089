/*
 * Shows the data point nearest the mouse as a circle on the curve and a text label, both on their
 * own buffered layer so moving them redraws only that layer. Mouse moves without buttons pick the
 * point; a wheel zoom is remembered and resolved after the replot it causes; presses, double
 * clicks and leaving the plot hide the readout. SetPoints supplies key-sorted data, and index_
 * tracks the point shown, -1 for none.
 */
#include "ui/chart/ChartReadout.h"

#include <algorithm>
#include <limits>

#include <QEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <qcustomplot.h>

#include "model/NumberText.h"
#include "ui/chart/AxisRanges.h"

namespace ui {

namespace {

const QString kReadoutLayer = QStringLiteral("readout");

// The plot area, with a pixel of slack: the value axis puts its upper end one
// pixel above the area's top row (QRect's bottom() is one short).
bool InPlotArea(const QCPAxis* keyAxis, const QPointF& pixel)
{
    return keyAxis->axisRect()->rect().adjusted(-1, -1, 1, 1).contains(pixel.toPoint());
}

}  // namespace

QString ReadoutLabel(double T, double I)
{
    return QStringLiteral("T = %1 K  I = %2 A")
        .arg(QString::fromStdString(model::NumberToText(T)), QString::fromStdString(model::NumberToText(I)));
}

// Null axes fall back to the plot's default x and y axes.
TChartReadout::TChartReadout(QCustomPlot* plot, QCPAxis* keyAxis, QCPAxis* valueAxis)
    : QObject(plot)
    , plot_(plot)
    , keyAxis_(keyAxis ? keyAxis : plot->xAxis)
    , valueAxis_(valueAxis ? valueAxis : plot->yAxis)
    , labelFunction_(ReadoutLabel)
{
    // The layer is created once per plot, below the overlay, and buffered so Replot can redraw it
    // alone.
    if (!plot_->layer(kReadoutLayer)) {
        plot_->addLayer(kReadoutLayer, plot_->layer(QStringLiteral("overlay")), QCustomPlot::limBelow);
        plot_->layer(kReadoutLayer)->setMode(QCPLayer::lmBuffered);
    }

    tracer_ = new QCPItemTracer(plot_);
    tracer_->setLayer(kReadoutLayer);
    tracer_->setSelectable(false);
    tracer_->position->setAxes(keyAxis_, valueAxis_);
    tracer_->setStyle(QCPItemTracer::tsCircle);
    tracer_->setSize(9);
    tracer_->setPen(QPen(QColor(0, 0, 170), 1.5));
    tracer_->setBrush(Qt::NoBrush);
    tracer_->setVisible(false);
    // Only points inside the plot area are picked; a mark on its edge (the
    // peak) shows whole.
    tracer_->setClipToAxisRect(false);

    label_ = new QCPItemText(plot_);
    label_->setLayer(kReadoutLayer);
    label_->setSelectable(false);
    label_->setFont(keyAxis_->tickLabelFont());
    label_->setColor(Qt::black);
    label_->setBrush(QColor(255, 255, 240, 225));
    label_->setPen(QPen(QColor(150, 150, 150), 0));
    label_->setPadding(QMargins(5, 3, 5, 3));
    label_->position->setAxisRect(keyAxis_->axisRect());
    // Anchored to the tracer, with pixel offsets chosen later in Place.
    label_->position->setParentAnchor(tracer_->position);
    label_->position->setType(QCPItemPosition::ptAbsolute);
    label_->setVisible(false);
    label_->setClipToAxisRect(false);
    // Tracking makes mouseMove arrive with no button held.
    plot_->setMouseTracking(true);

    connect(plot_, &QCustomPlot::mouseMove, this, [this](QMouseEvent* event) {
        // Any move discards a pending wheel point, since the pointer is no longer where the wheel
        // turned.
        wheelPixel_.reset();
        if (event->buttons() == Qt::NoButton)
            Follow(event->position());
    });
    // The wheel is seen before it zooms; the point under the mouse is known
    // once the zoomed plot is drawn.
    connect(plot_, &QCustomPlot::mouseWheel, this, [this](QWheelEvent* event) {
        if (InPlotArea(keyAxis_, event->position()))
            wheelPixel_ = event->position();
        else
            Hide();
    });
    connect(plot_, &QCustomPlot::afterReplot, this, [this] {
        // Until this first runs, Replot queues whole-plot replots instead of redrawing the layer.
        replotted_ = true;
        if (wheelPixel_) {
            const QPointF pixel = *wheelPixel_;
            wheelPixel_.reset();
            Follow(pixel);
        }
    });
    plot_->installEventFilter(this);
}

// Only observes: it hides on press, double click and leave, but passes every event on.
bool TChartReadout::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Leave:
        wheelPixel_.reset();
        Hide();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void TChartReadout::SetPoints(const QVector<double>& keys, const QVector<double>& values)
{
    Hide();
    // Both arrays are cut to the shorter length, so every index kept is valid in each.
    const qsizetype count = qMin(keys.size(), values.size());
    keys_ = keys.size() == count ? keys : keys.mid(0, count);
    values_ = values.size() == count ? values : values.mid(0, count);
}

void TChartReadout::SetLabelFunction(TLabelFunction function)
{
    // An empty function restores ReadoutLabel.
    labelFunction_ = function ? std::move(function) : TLabelFunction(ReadoutLabel);
}

bool TChartReadout::IsDrawn(int index) const
{
    return IsDrawable(keys_[index], values_[index], valueAxis_->scaleType() == QCPAxis::stLogarithmic);
}

int TChartReadout::NearestPointIndex(const QPointF& pixel) const
{
    if (keys_.isEmpty())
        return -1;
    // The search covers only keys in view, starting from the first key not below the pointer's
    // key.
    const TIndexSpan span = VisibleSpan(keys_, keyAxis_->range());
    const QCPRange values = valueAxis_->range();
    const double pointerKey = keyAxis_->pixelToCoord(pixel.x());
    const qsizetype start =
        std::lower_bound(keys_.cbegin() + span.begin, keys_.cbegin() + span.end, pointerKey, KeyLess) - keys_.cbegin();

    // The keys ascend, so the horizontal pixel distance grows in both
    // directions from the pointer's key: each scan stops once that alone
    // exceeds the best distance found.
    int best = -1;
    double bestDistance2 = std::numeric_limits<double>::infinity();
    auto consider = [&](qsizetype i) {
        const double dx = keyAxis_->coordToPixel(keys_[i]) - pixel.x();
        // Returning false ends a scan, as every further key lies farther away in x.
        if (dx * dx >= bestDistance2)
            return false;
        // Points outside the value range or not drawable on this scale are skipped but do not stop
        // the scan.
        if (IsDrawn(int(i)) && values.contains(values_[i])) {
            const double dy = valueAxis_->coordToPixel(values_[i]) - pixel.y();
            if (dx * dx + dy * dy < bestDistance2) {
                bestDistance2 = dx * dx + dy * dy;
                best = int(i);
            }
        }
        return true;
    };
    for (qsizetype i = start; i < span.end; ++i) {
        if (!consider(i))
            break;
    }
    // This scan starts one below start, so no key is considered twice.
    for (qsizetype i = start; i > span.begin; --i) {
        if (!consider(i - 1))
            break;
    }
    // Stays -1 when no drawable point is in view.
    return best;
}

void TChartReadout::ShowAt(int index)
{
    if (index < 0 || index >= PointCount()) {
        Hide();
        return;
    }
    Place(index);
    Replot();
}

void TChartReadout::Place(int index)
{
    index_ = index;
    const double key = keys_[index];
    const double value = values_[index];
    label_->setText(labelFunction_(key, value));
    if (IsDrawn(index)) {
        tracer_->position->setCoords(key, value);
        tracer_->setVisible(true);
        // Beside the point, towards the middle of the plot, so it stays inside.
        const QPointF point = tracer_->position->pixelPosition();
        const QPointF centre = keyAxis_->axisRect()->rect().center();
        // A point right of and above the centre gets offset (-10, 10), aligned right and top, so
        // the label lies to its lower left.
        const bool right = point.x() > centre.x();
        const bool upper = point.y() < centre.y();
        label_->position->setParentAnchor(tracer_->position);
        label_->position->setType(QCPItemPosition::ptAbsolute);
        label_->position->setCoords(right ? -10 : 10, upper ? 10 : -10);
        label_->setPositionAlignment((right ? Qt::AlignRight : Qt::AlignLeft) |
                                     (upper ? Qt::AlignTop : Qt::AlignBottom));
    } else {
        // Not on this scale (a zero current on the logarithmic axis): the
        // label alone, in the plot's top left corner past the wall.
        tracer_->setVisible(false);
        label_->position->setParentAnchor(nullptr);
        label_->position->setType(QCPItemPosition::ptAxisRectRatio);
        label_->position->setCoords(0.08, 0.04);
        label_->setPositionAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    label_->setVisible(true);
}

void TChartReadout::Hide()
{
    // Returns early when nothing is shown, sparing a replot.
    if (index_ < 0 && !label_->visible())
        return;
    index_ = -1;
    tracer_->setVisible(false);
    label_->setVisible(false);
    Replot();
}

void TChartReadout::Follow(const QPointF& pixel)
{
    if (!InPlotArea(keyAxis_, pixel)) {
        Hide();
        return;
    }
    const int index = NearestPointIndex(pixel);
    // Only a change of nearest point redraws, so moves over the same point cost no replot.
    if (index != index_)
        ShowAt(index);
}

QString TChartReadout::Text() const
{
    return label_->visible() ? label_->text() : QString();
}

void TChartReadout::Replot()
{
    // Redrawing the buffered layer alone needs a finished full replot first; until afterReplot has
    // run, the whole plot is queued instead.
    if (replotted_)
        plot_->layer(kReadoutLayer)->replot();
    else
        plot_->replot(QCustomPlot::rpQueuedReplot);
}

}  // namespace ui
