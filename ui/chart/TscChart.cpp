#include "ui/chart/TscChart.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <string_view>

#include <QAction>
#include <QFile>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QWheelEvent>

#include "model/NumberText.h"
#include "fileio/AtomicFile.h"
#include "ui/chart/AxisLabels.h"
#include "ui/chart/ChartWalls.h"
#include "ui/common/ErrorBox.h"
#include "ui/common/Fonts.h"

namespace {

const QString kReadoutLayer = QStringLiteral("readout");

// Movement (Manhattan length, pixels) that turns a right click into a drag.
constexpr int kDragThreshold = 3;

// What the axes show while there is nothing to fit.
const QCPRange kEmptyLinearRange(0, 1);
const QCPRange kEmptyLogRange(0.1, 10);

void ExecMenu(QMenu& menu, const QPoint& globalPos) { menu.exec(globalPos); }

QFont ChartFont()
{
    QFont font(ChartFontFamily());
    font.setPixelSize(12);
    return font;
}

// Ascending, with NaN after everything, so sorting never meets an
// inconsistent comparison.
bool KeyLess(double a, double b) { return a < b || (!std::isnan(a) && std::isnan(b)); }

void SortByKey(QVector<double>& keys, QVector<double>& values)
{
    QVector<int> order(keys.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return KeyLess(keys[a], keys[b]); });
    QVector<double> sortedKeys;
    QVector<double> sortedValues;
    sortedKeys.reserve(keys.size());
    sortedValues.reserve(values.size());
    for (int i : order) {
        sortedKeys.append(keys[i]);
        sortedValues.append(values[i]);
    }
    keys.swap(sortedKeys);
    values.swap(sortedValues);
}

// A range QCustomPlot accepts for the span [lower, upper] found in the data
// (a single value, or one too narrow for the axis, is widened around itself).
QCPRange UsableLinearRange(double lower, double upper)
{
    if (QCPRange::validRange(lower, upper))
        return QCPRange(lower, upper);
    const double centre = lower / 2 + upper / 2;
    const double half = std::max(std::abs(centre) / 2, 1e-270);
    if (QCPRange::validRange(centre - half, centre + half))
        return QCPRange(centre - half, centre + half);
    return kEmptyLinearRange;  // beyond what the axis can show
}

QCPRange UsableLogRange(double lower, double upper)
{
    if (lower == upper) {
        lower /= 10;
        upper *= 10;
    }
    // The axis wants a span above 1e-280 however small the currents, and a
    // finite ratio of its ends.
    upper = std::max(upper, lower + 1e-279);
    if (!(lower > 0))
        lower = std::numeric_limits<double>::denorm_min();
    if (std::isinf(upper / lower))
        lower = upper / 1e300;
    if (QCPRange::validRange(lower, upper))
        return QCPRange(lower, upper);
    return kEmptyLogRange;
}

// Scrolls `axis` from `start` by the mouse movement from pixel `from` to `to`
// (along the axis's direction), multiplicatively on a logarithmic axis.
void ScrollAxis(QCPAxis* axis, const QCPRange& start, double from, double to)
{
    axis->setRange(start);
    const double a = axis->pixelToCoord(from);
    const double b = axis->pixelToCoord(to);
    if (axis->scaleType() == QCPAxis::stLogarithmic) {
        if (a > 0 && b > 0)
            axis->setRange(start.lower * (a / b), start.upper * (a / b));
    } else {
        axis->setRange(start.lower + (a - b), start.upper + (a - b));
    }
}

}  // namespace

TTscChart::TTscChart(QWidget* parent) : QCustomPlot(parent)
{
    SetUpLook();
    SetUpReadout();
    SetUpActions();
    menuRunner_ = ExecMenu;
    pictureDialog_ = RunPictureSaveDialog;
    connect(this, &QCustomPlot::afterReplot, this, [this] { replotted_ = true; });
    FitAll();
}

void TTscChart::SetUpLook()
{
    setBackground(QBrush(Qt::white));
    setAutoAddPlottableToLegend(false);
    legend->setVisible(false);

    title_ = new QCPTextElement(this, QStringLiteral("I-T 特性"), QFont(ChartFontFamily(), 9));
    title_->setTextColor(Qt::blue);
    title_->setTextFlags(Qt::AlignCenter);
    plotLayout()->insertRow(0);
    plotLayout()->addElement(0, 0, title_);
    // The outer margins are set by UpdateFrame as parts of the chart's size.
    plotLayout()->setAutoMargins(QCP::msNone);

    const QFont font = ChartFont();
    for (QCPAxis* axis : {xAxis, yAxis}) {
        axis->setLabelFont(font);
        axis->setTickLabelFont(font);
        axis->setLabelColor(Qt::black);
        axis->setTickLabelColor(Qt::black);
        // Our tickers write the labels; no "·10ⁿ" typesetting of exponents.
        axis->setNumberFormat(QStringLiteral("g"));
        axis->setBasePen(QPen(Qt::black, 0));
        axis->setTickPen(QPen(Qt::black, 0));
        axis->setSubTickPen(QPen(Qt::black, 0));
        // The walls draw the grid, on the back wall where it belongs.
        axis->grid()->setVisible(false);
    }
    xAxis->setLabel(QStringLiteral("温度[K]"));
    yAxis->setLabel(QStringLiteral("電流[A]"));
    xAxis->setTicker(QSharedPointer<TGroupedTicker>::create());
    linearTicker_ = QSharedPointer<TExponentTicker>::create();
    auto logTicker = QSharedPointer<TLogExponentTicker>::create();
    logTicker->setTickCount(9);  // a label at every decade of a typical curve
    logTicker_ = logTicker;
    yAxis->setTicker(linearTicker_);

    walls_ = new TChartWalls(axisRect());

    series1_ = addGraph();
    series1_->setName(QStringLiteral("Series1"));
    series1_->setPen(QPen(Qt::red, 1));
    series1_->setLineStyle(QCPGraph::lsLine);
    series1_->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssNone));
    series1_->setSelectable(QCP::stNone);
    series1_->setAdaptiveSampling(true);

    // Left drag zooms into the dragged rectangle, the wheel zooms about the
    // pointer; the right-button drag is ours (see mouseMoveEvent).
    setInteractions(QCP::iRangeZoom);
    setSelectionRectMode(QCP::srmZoom);
    selectionRect()->setPen(QPen(QColor(0, 0, 160), 0, Qt::DashLine));
    selectionRect()->setBrush(QColor(0, 0, 255, 28));

    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
}

void TTscChart::SetUpReadout()
{
    // Its own buffered layer, so following the mouse repaints only the
    // readout and never the (possibly million-point) curve.
    addLayer(kReadoutLayer, layer(QStringLiteral("overlay")), QCustomPlot::limBelow);
    layer(kReadoutLayer)->setMode(QCPLayer::lmBuffered);

    tracer_ = new QCPItemTracer(this);
    tracer_->setLayer(kReadoutLayer);
    tracer_->setSelectable(false);
    tracer_->setStyle(QCPItemTracer::tsCircle);
    tracer_->setSize(9);
    tracer_->setPen(QPen(QColor(0, 0, 170), 1.5));
    tracer_->setBrush(Qt::NoBrush);
    tracer_->setVisible(false);
    // The lookup only picks points inside the plot area; a mark on its edge
    // (the peak) shows whole.
    tracer_->setClipToAxisRect(false);

    readout_ = new QCPItemText(this);
    readout_->setLayer(kReadoutLayer);
    readout_->setSelectable(false);
    readout_->setFont(ChartFont());
    readout_->setColor(Qt::black);
    readout_->setBrush(QColor(255, 255, 240, 225));
    readout_->setPen(QPen(QColor(150, 150, 150), 0));
    readout_->setPadding(QMargins(5, 3, 5, 3));
    readout_->position->setParentAnchor(tracer_->position);
    readout_->position->setType(QCPItemPosition::ptAbsolute);
    readout_->setVisible(false);
    readout_->setClipToAxisRect(false);
}

void TTscChart::SetUpActions()
{
    logAction_ = new QAction(QStringLiteral("対数目盛"), this);
    logAction_->setCheckable(true);
    logAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    connect(logAction_, &QAction::toggled, this, [this](bool on) { SetLogarithmic(on); });

    fitAction_ = new QAction(QStringLiteral("全体表示"), this);
    fitAction_->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_0), QKeySequence(Qt::Key_Home)});
    connect(fitAction_, &QAction::triggered, this, [this] { FitAll(); });

    saveAction_ = new QAction(QStringLiteral("画像として保存…"), this);
    saveAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    connect(saveAction_, &QAction::triggered, this, [this] { SavePicture(); });

    copyAction_ = new QAction(QStringLiteral("データをコピー"), this);
    copyAction_->setShortcut(QKeySequence::Copy);
    copyAction_->setEnabled(false);
    connect(copyAction_, &QAction::triggered, this, [this] { RunGuarded(this, [this] { CopyData(); }); });

    for (QAction* action : {logAction_, fitAction_, saveAction_, copyAction_}) {
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(action);
    }
}

void TTscChart::UpdateFrame(const QSize& size)
{
    // Left 5 % and right 3 % of the width, top and bottom 4 % of the height
    // around everything; the axis labels and titles take their room inside.
    plotLayout()->setMargins(QMargins(qRound(size.width() * 0.05), qRound(size.height() * 0.04),
                                      qRound(size.width() * 0.03), qRound(size.height() * 0.04)));
    const int depth = qBound(6, qRound(0.05 * qMin(size.width(), size.height())), 30);
    walls_->SetDepth(depth);
    // The back wall stands out above and to the right of the plot area.
    axisRect()->setMinimumMargins(QMargins(0, depth + 2, depth + 8, 0));
}

void TTscChart::updateLayout()
{
    // Every layout, on screen or into a picture, frames the size drawn.
    UpdateFrame(viewport().size());
    QCustomPlot::updateLayout();
}

// --- Series1 ---------------------------------------------------------------

void TTscChart::ClearSeries()
{
    keys_.clear();
    values_.clear();
    HideReadout();
    series1_->data()->clear();
    copyAction_->setEnabled(false);
    FitAll();
}

void TTscChart::SetSeries(const QVector<double>& T, const QVector<double>& I)
{
    const int count = static_cast<int>(qMin(T.size(), I.size()));
    keys_ = T.mid(0, count);
    values_ = I.mid(0, count);
    if (!std::is_sorted(keys_.cbegin(), keys_.cend(), KeyLess))
        SortByKey(keys_, values_);
    HideReadout();
    ShowData();
    copyAction_->setEnabled(!keys_.isEmpty());
    FitAll();
}

int TTscChart::PointCount() const { return static_cast<int>(keys_.size()); }

bool TTscChart::IsDrawn(int index) const
{
    const double key = keys_[index];
    const double value = values_[index];
    return std::isfinite(key) && std::isfinite(value) && (!logarithmic_ || value > 0);
}

void TTscChart::ShowData()
{
    // A point that cannot be drawn becomes NaN, which QCPGraph draws as a gap
    // in the line rather than a plunge towards it.
    QVector<double> shown = values_;
    for (int i = 0; i < shown.size(); ++i) {
        if (!IsDrawn(i))
            shown[i] = qQNaN();
    }
    series1_->setData(keys_, shown, true);
}

// --- Axis ranges -----------------------------------------------------------

QCPRange TTscChart::FittedKeyRange() const
{
    int first = 0;
    int last = PointCount() - 1;
    while (first <= last && !std::isfinite(keys_[first]))
        ++first;
    while (last >= first && !std::isfinite(keys_[last]))
        --last;
    if (first > last)
        return kEmptyLinearRange;
    return UsableLinearRange(keys_[first], keys_[last]);
}

QCPRange TTscChart::FittedValueRange(const QCPRange& keys) const
{
    const auto begin = std::lower_bound(keys_.cbegin(), keys_.cend(), keys.lower, KeyLess);
    const auto end = std::upper_bound(keys_.cbegin(), keys_.cend(), keys.upper, KeyLess);
    bool found = false;
    double lower = 0;
    double upper = 0;
    for (auto it = begin; it < end; ++it) {
        const int i = static_cast<int>(it - keys_.cbegin());
        if (!IsDrawn(i))
            continue;
        const double value = values_[i];
        if (!found || value < lower)
            lower = value;
        if (!found || value > upper)
            upper = value;
        found = true;
    }
    if (!found)
        return logarithmic_ ? kEmptyLogRange : kEmptyLinearRange;
    return logarithmic_ ? UsableLogRange(lower, upper) : UsableLinearRange(lower, upper);
}

void TTscChart::FitAll()
{
    const QCPRange keys = FittedKeyRange();
    xAxis->setRange(keys);
    yAxis->setRange(FittedValueRange(keys));
    replot(rpQueuedReplot);
}

void TTscChart::FitValueAxis()
{
    // The currents of the temperatures in view; all of them when none of
    // those can be drawn on this scale.
    const QCPRange keys = xAxis->range();
    const auto begin = std::lower_bound(keys_.cbegin(), keys_.cend(), keys.lower, KeyLess);
    const auto end = std::upper_bound(keys_.cbegin(), keys_.cend(), keys.upper, KeyLess);
    bool anyDrawn = false;
    for (auto it = begin; it < end && !anyDrawn; ++it)
        anyDrawn = IsDrawn(static_cast<int>(it - keys_.cbegin()));
    yAxis->setRange(FittedValueRange(anyDrawn ? keys : FittedKeyRange()));
}

void TTscChart::SetLogarithmic(bool on)
{
    if (logAction_->isChecked() != on) {
        const QSignalBlocker blocker(logAction_);
        logAction_->setChecked(on);
    }
    if (on == logarithmic_)
        return;
    logarithmic_ = on;
    HideReadout();
    yAxis->setScaleType(on ? QCPAxis::stLogarithmic : QCPAxis::stLinear);
    yAxis->setTicker(on ? logTicker_ : linearTicker_);
    ShowData();
    FitValueAxis();
    replot(rpQueuedReplot);
}

// --- Pictures and data -----------------------------------------------------

void TTscChart::ExportPicture(const QString& path, TPictureFormat format)
{
    const QByteArray bytes = RenderPicture(*this, format);
    WriteFileAtomically(QFile::encodeName(path).toStdString(),
                        std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

void TTscChart::SavePicture()
{
    RunGuarded(this, [this] {
        const std::optional<TPictureTarget> target = pictureDialog_(this);
        if (target)
            ExportPicture(target->path, target->format);
    });
}

void TTscChart::CopyData() { QGuiApplication::clipboard()->setText(SeriesDataText(keys_, values_)); }

QString SeriesDataText(const QVector<double>& T, const QVector<double>& I)
{
    QString text = QStringLiteral("温度[K]\t電流[A]\n");
    const qsizetype count = qMin(T.size(), I.size());
    text.reserve(text.size() + count * 40);
    for (qsizetype i = 0; i < count; ++i) {
        text += QString::fromStdString(NumberToText(T[i]));
        text += u'\t';
        text += QString::fromStdString(NumberToText(I[i]));
        text += u'\n';
    }
    return text;
}

// --- Readout ---------------------------------------------------------------

QString ReadoutLabel(double T, double I)
{
    return QStringLiteral("T = %1 K  I = %2 A")
        .arg(QString::fromStdString(NumberToText(T)), QString::fromStdString(NumberToText(I)));
}

int TTscChart::NearestPointIndex(const QPointF& pixel) const
{
    if (keys_.isEmpty())
        return -1;
    const QCPRange keys = xAxis->range();
    const QCPRange values = yAxis->range();
    const auto begin = std::lower_bound(keys_.cbegin(), keys_.cend(), keys.lower, KeyLess);
    const auto end = std::upper_bound(keys_.cbegin(), keys_.cend(), keys.upper, KeyLess);
    const double pointerKey = xAxis->pixelToCoord(pixel.x());
    auto start = std::lower_bound(begin, end, pointerKey, KeyLess);

    // The keys ascend, so the horizontal pixel distance grows in both
    // directions from the pointer's key: each scan stops once that alone
    // exceeds the best distance found.
    int best = -1;
    double bestDistance2 = std::numeric_limits<double>::infinity();
    auto consider = [&](int i) {
        const double dx = xAxis->coordToPixel(keys_[i]) - pixel.x();
        if (dx * dx >= bestDistance2)
            return false;
        if (IsDrawn(i) && values.contains(values_[i])) {
            const double dy = yAxis->coordToPixel(values_[i]) - pixel.y();
            if (dx * dx + dy * dy < bestDistance2) {
                bestDistance2 = dx * dx + dy * dy;
                best = i;
            }
        }
        return true;
    };
    for (auto it = start; it < end; ++it) {
        if (!consider(static_cast<int>(it - keys_.cbegin())))
            break;
    }
    for (auto it = start; it > begin; --it) {
        if (!consider(static_cast<int>(it - 1 - keys_.cbegin())))
            break;
    }
    return best;
}

void TTscChart::ShowReadoutAt(int index)
{
    if (index < 0 || index >= PointCount()) {
        HideReadout();
        return;
    }
    readoutIndex_ = index;
    const double T = keys_[index];
    const double I = values_[index];
    readout_->setText(ReadoutLabel(T, I));
    if (IsDrawn(index)) {
        tracer_->position->setCoords(T, I);
        tracer_->setVisible(true);
        // Beside the point, towards the middle of the plot, so it stays inside.
        const QPointF point = tracer_->position->pixelPosition();
        const QPointF centre = axisRect()->rect().center();
        const bool right = point.x() > centre.x();
        const bool upper = point.y() < centre.y();
        readout_->position->setParentAnchor(tracer_->position);
        readout_->position->setType(QCPItemPosition::ptAbsolute);
        readout_->position->setCoords(right ? -10 : 10, upper ? 10 : -10);
        readout_->setPositionAlignment((right ? Qt::AlignRight : Qt::AlignLeft) |
                                       (upper ? Qt::AlignTop : Qt::AlignBottom));
    } else {
        // Not on this scale (a zero current on the logarithmic axis): the
        // label alone, in the plot's top left corner past the wall.
        tracer_->setVisible(false);
        readout_->position->setParentAnchor(nullptr);
        readout_->position->setType(QCPItemPosition::ptAxisRectRatio);
        readout_->position->setCoords(0.08, 0.04);
        readout_->setPositionAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    readout_->setVisible(true);
    ReplotReadout();
}

void TTscChart::HideReadout()
{
    if (readoutIndex_ < 0 && !readout_->visible())
        return;
    readoutIndex_ = -1;
    tracer_->setVisible(false);
    readout_->setVisible(false);
    ReplotReadout();
}

QString TTscChart::ReadoutText() const { return readout_->visible() ? readout_->text() : QString(); }

void TTscChart::ReplotReadout()
{
    if (replotted_)
        layer(kReadoutLayer)->replot();
    else
        replot(rpQueuedReplot);
}

void TTscChart::UpdateReadout(const QPointF& pixel)
{
    // The current axis puts its upper end one pixel above the plot area's
    // top row (QRect's bottom() is one short), hence a pixel of slack.
    if (!axisRect()->rect().adjusted(-1, -1, 1, 1).contains(pixel.toPoint())) {
        HideReadout();
        return;
    }
    const int index = NearestPointIndex(pixel);
    if (index != readoutIndex_)
        ShowReadoutAt(index);
}

// --- Mouse and menu --------------------------------------------------------

void TTscChart::mousePressEvent(QMouseEvent* event)
{
    HideReadout();
    if (event->button() == Qt::RightButton) {
        StartRightDrag(event->position().toPoint());
        event->accept();
        return;
    }
    // The selection rectangle would start on any button; only the left zooms.
    if (event->button() == Qt::LeftButton && !rightPressed_)
        QCustomPlot::mousePressEvent(event);
    event->accept();
}

void TTscChart::StartRightDrag(const QPoint& pos)
{
    rightPressed_ = true;
    rightDragging_ = false;
    rightPressPos_ = pos;
    dragStartKeys_ = xAxis->range();
    dragStartValues_ = yAxis->range();
}

void TTscChart::mouseMoveEvent(QMouseEvent* event)
{
    if (rightPressed_) {
        const QPoint pos = event->position().toPoint();
        if (!rightDragging_ && (pos - rightPressPos_).manhattanLength() > kDragThreshold)
            rightDragging_ = true;
        if (rightDragging_)
            ScrollBy(rightPressPos_, pos);
        event->accept();
        return;
    }
    QCustomPlot::mouseMoveEvent(event);
    if (event->buttons() == Qt::NoButton)
        UpdateReadout(event->position());
}

void TTscChart::ScrollBy(const QPoint& from, const QPoint& to)
{
    ScrollAxis(xAxis, dragStartKeys_, from.x(), to.x());
    ScrollAxis(yAxis, dragStartValues_, from.y(), to.y());
    replot(rpQueuedReplot);
}

void TTscChart::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        const bool click = rightPressed_ && !rightDragging_;
        rightPressed_ = false;
        rightDragging_ = false;
        event->accept();
        if (click)
            OpenContextMenu(event->globalPosition().toPoint());
        return;
    }
    if (event->button() == Qt::LeftButton)
        QCustomPlot::mouseReleaseEvent(event);
    event->accept();
}

void TTscChart::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        // The second press of a quick double right click.
        mousePressEvent(event);
        return;
    }
    if (event->button() == Qt::LeftButton && !rightPressed_) {
        QCustomPlot::mouseDoubleClickEvent(event);
        FitAll();
    }
    event->accept();
}

void TTscChart::wheelEvent(QWheelEvent* event)
{
    QCustomPlot::wheelEvent(event);
    UpdateReadout(event->position());
}

void TTscChart::leaveEvent(QEvent* event)
{
    HideReadout();
    QCustomPlot::leaveEvent(event);
}

void TTscChart::contextMenuEvent(QContextMenuEvent* event)
{
    // A mouse's menu opens on the right button's release, once it is clear
    // that the press was no drag; the keyboard's opens now.
    if (event->reason() != QContextMenuEvent::Mouse)
        OpenContextMenu(event->globalPos());
    event->accept();
}

void TTscChart::OpenContextMenu(const QPoint& globalPos)
{
    HideReadout();
    QMenu menu(this);
    menu.addAction(logAction_);
    menu.addAction(fitAction_);
    menu.addSeparator();
    menu.addAction(saveAction_);
    menu.addAction(copyAction_);
    menuRunner_(menu, globalPos);
}

void TTscChart::SetMenuRunner(TMenuRunner runner)
{
    menuRunner_ = runner ? std::move(runner) : TMenuRunner(ExecMenu);
}

void TTscChart::SetPictureDialogRunner(TPictureDialogRunner runner)
{
    pictureDialog_ = runner ? std::move(runner) : TPictureDialogRunner(RunPictureSaveDialog);
}
