/*
 * Draws a measured curve with its fit: a main axis rect with the measured points, the fitted sum,
 * the background and one graph per component, and below it a residual rect whose temperature range
 * is linked to the main one both ways. Show rebuilds the plot for one curve and keeps the sorted
 * measured points in keys_ and values_, which autoscaling, the readout and the log switch read
 * later. Dashed vertical markers stand at each component's starting Tm. The mouse handlers let the
 * user drag a marker, click to add one or right-click to remove one. These actions only emit
 * signals; the setup changes only when the owner changes it and calls Show again.
 */
#include "ui/analysis/FitPlot.h"

#include <algorithm>
#include <numeric>

#include "ui/chart/AxisLabels.h"
#include "ui/chart/AxisRanges.h"
#include "ui/chart/ChartMouse.h"
#include "ui/chart/ChartReadout.h"
#include "ui/chart/LogSwitch.h"

namespace ui {

namespace {

// Pixels within which a press takes hold of a marker.
constexpr int kMarkerGrip = 5;
// Movement that turns a click into a drag.
constexpr int kClickSlack = 3;

QVector<double> ToVector(const std::vector<double>& values)
{
    return QVector<double>(values.begin(), values.end());
}

// (T, y) sorted by T, for a graph.
void SortedPairs(const std::vector<double>& T, const std::vector<double>& y, QVector<double>& keys,
                 QVector<double>& values)
{
    keys = ToVector(T);
    values = ToVector(y);
    // Every key gets a value: y is cut or zero-padded to the length of T. For example, 500
    // temperatures and 498 values gain two zero values at the end.
    values.resize(keys.size());
    // Sorting only when needed spares the work for data that already ascends in T.
    if (!std::is_sorted(keys.cbegin(), keys.cend(), KeyLess))
        SortByKey(keys, values);
}

// A small grey dot, drawn once: a point drawn as a pixmap costs a fraction
// of an ellipse, and a redraw draws thousands of them.
QCPScatterStyle DotStyle()
{
    QPixmap dot(5, 5);
    dot.fill(Qt::transparent);
    QPainter painter(&dot);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(60, 60, 60));
    // The 4-pixel disc is inset half a pixel in the 5×5 pixmap so its antialiased edge stays
    // inside it.
    painter.drawEllipse(QRectF(0.5, 0.5, 4, 4));
    return QCPScatterStyle(dot);
}

}  // namespace

QColor TFitPlot::ComponentColor(std::size_t index)
{
    static const QColor colors[] = {
        QColor(31, 119, 180), QColor(255, 127, 14),  QColor(44, 160, 44),  QColor(214, 39, 40),  QColor(148, 103, 189),
        QColor(140, 86, 75),  QColor(227, 119, 194), QColor(188, 189, 34), QColor(23, 190, 207), QColor(127, 127, 127)};
    // The ten colours repeat: index 10 gets the same colour as index 0, and index 11 the same as
    // index 1.
    return colors[index % std::size(colors)];
}

TFitPlot::TFitPlot(QWidget* parent)
    : QCustomPlot(parent)
{
    SetUpLook();
    readout_ = new TChartReadout(this, xAxis, yAxis);
    connect(this, &QCustomPlot::mousePress, this, &TFitPlot::OnMousePress);
    connect(this, &QCustomPlot::mouseMove, this, &TFitPlot::OnMouseMove);
    connect(this, &QCustomPlot::mouseRelease, this, &TFitPlot::OnMouseRelease);
    // logSwitch_ is created inside SetUpLook, so this connect has to come after it.
    connect(logSwitch_, &TLogSwitch::Switched, this, &TFitPlot::OnLogSwitched);
}

void TFitPlot::SetUpLook()
{
    setBackground(QBrush(Qt::white));
    setAutoAddPlottableToLegend(false);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setNoAntialiasingOnDrag(true);

    QCPAxisRect* main = axisRect(0);
    residualRect_ = new QCPAxisRect(this);
    // The residual rect goes in row 1 under the main rect. Stretch factors 3 and 1 give the main
    // plot three quarters of the height.
    plotLayout()->addElement(1, 0, residualRect_);
    plotLayout()->setRowStretchFactor(0, 3);
    plotLayout()->setRowStretchFactor(1, 1);
    // The two plots' left edges line up, so one temperature is one column.
    auto* margins = new QCPMarginGroup(this);
    main->setMarginGroup(QCP::msLeft | QCP::msRight, margins);
    residualRect_->setMarginGroup(QCP::msLeft | QCP::msRight, margins);
    // The new rect's axes and grids go on the same layers as the main rect's, so both draw in the
    // same order.
    for (QCPAxis* axis : residualRect_->axes())
        axis->setLayer(QStringLiteral("axes"));
    for (QCPGrid* grid : residualRect_->findChildren<QCPGrid*>())
        grid->setLayer(QStringLiteral("grid"));

    // One ticker object serves both temperature axes, so their ticks match. Only the residual axis
    // prints the labels.
    const QSharedPointer<QCPAxisTicker> temperatures = QSharedPointer<TGroupedTicker>::create();
    xAxis->setTicker(temperatures);
    xAxis->setTickLabels(false);
    QCPAxis* residualT = residualRect_->axis(QCPAxis::atBottom);
    QCPAxis* residualY = residualRect_->axis(QCPAxis::atLeft);
    residualT->setTicker(temperatures);
    residualT->setLabel(QStringLiteral("温度[K]"));
    residualY->setTicker(QSharedPointer<TExponentTicker>::create());
    residualY->setNumberFormat(QStringLiteral("g"));
    residualY->setLabel(QStringLiteral("残差"));
    yAxis->setLabel(QStringLiteral("電流[A]"));
    yAxis->setNumberFormat(QStringLiteral("g"));
    logSwitch_ = new TLogSwitch(yAxis, this);
    // Either temperature axis, zoomed or set, moves the other.
    connect(xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), residualT,
            qOverload<const QCPRange&>(&QCPAxis::setRange));
    connect(residualT, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), xAxis,
            qOverload<const QCPRange&>(&QCPAxis::setRange));

    measured_ = addGraph(xAxis, yAxis);
    measured_->setName(QStringLiteral("測定"));
    measured_->setLineStyle(QCPGraph::lsNone);
    measured_->setScatterStyle(DotStyle());
    // Adaptive sampling thins thousands of dense points at draw time, so large curves stay
    // responsive.
    measured_->setAdaptiveSampling(true);
    background_ = addGraph(xAxis, yAxis);
    background_->setName(QStringLiteral("背景"));
    background_->setPen(QPen(QColor(120, 120, 120), 1, Qt::DashLine));
    fitted_ = addGraph(xAxis, yAxis);
    fitted_->setName(QStringLiteral("フィット"));
    fitted_->setPen(QPen(Qt::black, 1));
    residuals_ = addGraph(residualT, residualY);
    residuals_->setName(QStringLiteral("残差"));
    residuals_->setLineStyle(QCPGraph::lsNone);
    residuals_->setScatterStyle(DotStyle());
    residuals_->setAdaptiveSampling(true);
    // A straight line through (0,0) and (1,0) in residual coordinates is the horizontal line y =
    // 0. It runs across the whole residual rect and is clipped to it.
    zeroLine_ = new QCPItemStraightLine(this);
    zeroLine_->setClipAxisRect(residualRect_);
    for (QCPItemPosition* position : zeroLine_->positions()) {
        position->setAxes(residualT, residualY);
        position->setAxisRect(residualRect_);
    }
    zeroLine_->point1->setCoords(0, 0);
    zeroLine_->point2->setCoords(1, 0);
    zeroLine_->setPen(QPen(QColor(150, 150, 150), 0));
    zeroLine_->setSelectable(false);

    legend->setVisible(true);
    legend->setFont(QFont(font().family(), 8));
    main->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignRight);

    // Only wheel zoom is enabled, with no range drag. That leaves left drags free for markers and
    // the zoom rectangle.
    setInteractions(QCP::iRangeZoom);
    main->setRangeZoomAxes(xAxis, yAxis);
    residualRect_->setRangeZoomAxes(residualT, residualY);
    auto* zoomRect = new TLeftButtonZoomRect(this);
    zoomRect->setPen(QPen(QColor(0, 0, 160), 0, Qt::DashLine));
    zoomRect->setBrush(QColor(0, 0, 255, 28));
    setSelectionRect(zoomRect);
    setSelectionRectMode(QCP::srmZoom);
}

void TFitPlot::Show(const TAnalysisCurve* curve, bool fit)
{
    // Component graphs, markers and legend entries belong to the previous curve and are removed.
    // The four fixed graphs are kept and refilled.
    readout_->Hide();
    for (QCPGraph* graph : components_)
        removeGraph(graph);
    components_.clear();
    for (QCPItemStraightLine* marker : markers_)
        removeItem(marker);
    markers_.clear();
    legend->clearItems();

    // With no curve, every graph is emptied and the axes fall back to the empty ranges.
    if (!curve) {
        keys_.clear();
        values_.clear();
        for (QCPGraph* graph : {measured_, fitted_, background_, residuals_})
            graph->data()->clear();
        readout_->SetPoints(keys_, values_);
        FitAll();
        return;
    }
    SortedPairs(curve->T, curve->I, keys_, values_);
    readout_->SetPoints(keys_, values_);
    ShowMeasured();
    measured_->addToLegend();

    QVector<double> keys, values;
    // The fit is drawn only when it has one value per measured temperature; otherwise the fit,
    // background and residual graphs are cleared.
    if (const auto& outcome = curve->outcome; outcome && outcome->fitted_curve.size() == curve->T.size()) {
        SortedPairs(curve->T, outcome->fitted_curve, keys, values);
        // Fitted, component and background values go through DrawnValues with the log state, like
        // the measured points. Residuals do not, since their axis stays linear.
        fitted_->setData(keys, DrawnValues(keys, values, logSwitch_->IsOn()), true);
        fitted_->addToLegend();
        SortedPairs(curve->T, outcome->residuals, keys, values);
        residuals_->setData(keys, values, true);
        for (std::size_t c = 0; c < outcome->components.size(); ++c) {
            QCPGraph* graph = addGraph(xAxis, yAxis);
            graph->setName(QStringLiteral("成分 %1").arg(c + 1));
            graph->setPen(QPen(ComponentColor(c), 1));
            SortedPairs(curve->T, outcome->components[c], keys, values);
            graph->setData(keys, DrawnValues(keys, values, logSwitch_->IsOn()), true);
            graph->addToLegend();
            components_.push_back(graph);
        }
        // An empty background means the fit has none, and the graph is cleared.
        if (!outcome->background.empty()) {
            SortedPairs(curve->T, outcome->background, keys, values);
            background_->setData(keys, DrawnValues(keys, values, logSwitch_->IsOn()), true);
            background_->addToLegend();
        } else {
            background_->data()->clear();
        }
    } else {
        for (QCPGraph* graph : {fitted_, background_, residuals_})
            graph->data()->clear();
    }
    // Markers come from the setup, not the outcome, so they show even before a fit. Marker index c
    // is the component index used in the peak signals. Points at (Tm, 0) and (Tm, 1) make a
    // vertical line through the whole main rect.
    for (std::size_t c = 0; c < curve->setup.components.size(); ++c) {
        auto* marker = new QCPItemStraightLine(this);
        marker->setClipAxisRect(MainRect());
        const double Tm = curve->setup.components[c].Tm.value;
        marker->point1->setCoords(Tm, 0);
        marker->point2->setCoords(Tm, 1);
        marker->setPen(QPen(ComponentColor(c), 1, Qt::DashLine));
        marker->setSelectable(false);
        markers_.push_back(marker);
    }
    // With fit set, both axes are rescaled. Otherwise the user's zoom on the main rect is kept and
    // only the residual axis is refitted.
    if (fit) {
        FitAll();
    } else {
        FitResidualAxis();
        replot(rpQueuedReplot);
    }
}

void TFitPlot::ShowMeasured()
{
    measured_->setData(keys_, DrawnValues(keys_, values_, logSwitch_->IsOn()), true);
}

void TFitPlot::FitAll()
{
    const QCPRange keys = FittedKeyRange(keys_);
    xAxis->setRange(keys);
    yAxis->setRange(FittedValueRange(keys_, values_, keys, logSwitch_->IsOn()));
    FitResidualAxis();
    replot(rpQueuedReplot);
}

void TFitPlot::FitResidualAxis()
{
    // Symmetric about zero, so the eye sees at once which way the fit errs.
    bool found = false;
    // The range is made symmetric about zero: residuals from -2e-12 to 5e-12 give the range -5e-12
    // to 5e-12. With no residuals, kEmptyLinearRange is used.
    const QCPRange residuals = residuals_->data()->valueRange(found);
    residualRect_->axis(QCPAxis::atLeft)
        ->setRange(found ? UsableLinearRange(std::min(residuals.lower, -residuals.upper),
                                             std::max(residuals.upper, -residuals.lower))
                         : kEmptyLinearRange);
}

void TFitPlot::OnLogSwitched()
{
    readout_->Hide();
    ShowMeasured();
    for (QCPGraph* graph : components_) {
        // Components and fit were drawn from their own points; on a log axis
        // a point at or below zero becomes a gap.
        QVector<double> keys, values;
        for (auto it = graph->data()->constBegin(); it != graph->data()->constEnd(); ++it) {
            keys.append(it->key);
            values.append(it->value);
        }
        // Each component is read back from its graph and redrawn through DrawnValues under the new
        // log state.
        graph->setData(keys, DrawnValues(keys, values, logSwitch_->IsOn()), true);
    }
    // The value range is recomputed for the current temperature view, so the T zoom survives the
    // switch.
    yAxis->setRange(ValueRangeForView(keys_, values_, xAxis->range(), logSwitch_->IsOn()));
    replot(rpQueuedReplot);
}

QPoint TFitPlot::PixelOf(double T) const
{
    // The x pixel follows T; the y pixel is the main rect's vertical centre.
    return QPoint(int(std::lround(xAxis->coordToPixel(T))), MainRect()->center().y());
}

int TFitPlot::MarkerAt(const QPoint& pixel) const
{
    if (!MainRect()->rect().contains(pixel))
        return -1;
    int best = -1;
    // Starting at 5.5 accepts distances up to 5 pixels: a marker at pixel 100 is taken by a press
    // at 105, not at 106. Ties go to the lower index because the comparison is strict.
    double bestDistance = kMarkerGrip + 0.5;
    for (std::size_t i = 0; i < markers_.size(); ++i) {
        const double distance = std::fabs(xAxis->coordToPixel(markers_[i]->point1->key()) - pixel.x());
        if (distance < bestDistance) {
            bestDistance = distance;
            best = int(i);
        }
    }
    return best;
}

void TFitPlot::OnMousePress(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    pressPos_ = pos;
    // The release acts only on presses inside the main rect while data is shown.
    pressedOnPlot_ = MainRect()->rect().contains(pos) && !keys_.isEmpty();
    dragged_ = -1;
    // Only a pure left press, with no other button held, may grab a marker.
    if (event->button() == Qt::LeftButton && event->buttons() == Qt::LeftButton) {
        dragged_ = MarkerAt(pos);
        // Dragging a marker is no zoom.
        setSelectionRectMode(dragged_ >= 0 ? QCP::srmNone : QCP::srmZoom);
    }
}

void TFitPlot::OnMouseMove(QMouseEvent* event)
{
    // The markers may have been drawn anew meanwhile (an undo by keyboard).
    if (dragged_ < 0 || std::size_t(dragged_) >= markers_.size() || !(event->buttons() & Qt::LeftButton))
        return;
    // The marker follows the cursor on screen only. The new Tm is reported once, on release.
    const double T = xAxis->pixelToCoord(event->position().x());
    markers_[std::size_t(dragged_)]->point1->setCoords(T, 0);
    markers_[std::size_t(dragged_)]->point2->setCoords(T, 1);
    replot(rpQueuedReplot);
}

void TFitPlot::OnMouseRelease(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    // At most 3 pixels in Manhattan distance counts as a click: a press at (100,50) and release at
    // (102,51) is a distance of 3, so it is a click.
    const bool click = (pos - pressPos_).manhattanLength() <= kClickSlack;
    const int dragged = dragged_;
    dragged_ = -1;
    // Zoom mode is restored on every release, since a marker press turned it off.
    setSelectionRectMode(QCP::srmZoom);
    if (!pressedOnPlot_)
        return;
    if (event->button() == Qt::LeftButton) {
        if (dragged >= 0) {
            // A marker pressed and released within the slack emits nothing, neither a move nor an
            // add.
            if (!click)
                emit StartPeakMoved(dragged, xAxis->pixelToCoord(pos.x()));
        } else if (click && MainRect()->rect().contains(pos)) {
            emit StartPeakAdded(xAxis->pixelToCoord(pos.x()));
        }
    } else if (event->button() == Qt::RightButton && click) {
        // A right click removes the marker under the cursor, if one is within the grip.
        const int marker = MarkerAt(pos);
        if (marker >= 0)
            emit StartPeakRemoved(marker);
    }
}

}  // namespace ui
