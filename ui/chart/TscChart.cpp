/*
 * Builds the I–T chart on QCustomPlot: the constructor sets the look, creates the readout, wires
 * the actions and the mouse, then fits the still empty axes. SetSeries keeps every point, sorted
 * by key, in keys_ and values_ and passes them to the readout and the copy action. Series1 gets
 * only what the current scale can draw (NaN elsewhere). The log switch's Switched signal redraws
 * the same points and refits the value axis to the keys in view. QCustomPlot's mouse signals drive
 * rightDrag_, which tells a right click that opens the menu from a right drag that scrolls both
 * axes.
 */
#include "ui/chart/TscChart.h"

#include <algorithm>

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>

#include "model/NumberText.h"
#include "ui/chart/AxisLabels.h"
#include "ui/chart/AxisRanges.h"
#include "ui/chart/ChartReadout.h"
#include "ui/chart/ChartWalls.h"
#include "ui/chart/LogSwitch.h"
#include "ui/common/ErrorBox.h"
#include "ui/common/Fonts.h"

namespace ui {

namespace {

// The default menu runner; SetMenuRunner falls back to it when given an empty function.
void ExecMenu(QMenu& menu, const QPoint& globalPos)
{
    menu.exec(globalPos);
}

QFont ChartFont()
{
    QFont font(ChartFontFamily());
    font.setPixelSize(12);
    return font;
}

}  // namespace

TTscChart::TTscChart(QWidget* parent)
    : QCustomPlot(parent)
{
    SetUpLook();
    readout_ = new TChartReadout(this);
    // Must follow SetUpLook, which creates the logSwitch_ this connects to.
    SetUpActions();
    SetUpMouse();
    menuRunner_ = ExecMenu;
    pictureDialog_ = RunPictureSaveDialog;
    // With no points yet, this gives the axes the ranges the range functions return when there is
    // nothing to fit.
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
    // insertRow(0) pushes the axis rect down to row 1, so the title takes the new top row.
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
    // Only the key axis gets its ticker here; TLogSwitch sets the value axis's ticker for each
    // scale.
    xAxis->setTicker(QSharedPointer<TGroupedTicker>::create());
    // The current axis's scale and ticker.
    logSwitch_ = new TLogSwitch(yAxis, this);

    walls_ = new TChartWalls(axisRect());

    series1_ = addGraph();
    series1_->setName(QStringLiteral("Series1"));
    series1_->setPen(QPen(Qt::red, 1));
    series1_->setLineStyle(QCPGraph::lsLine);
    series1_->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssNone));
    series1_->setSelectable(QCP::stNone);
    // Adaptive sampling lets QCustomPlot reduce the points drawn per pixel column on long series.
    series1_->setAdaptiveSampling(true);

    // Tracking delivers move events with no button held, which the readout needs to follow the
    // pointer.
    setMouseTracking(true);
    // Strong focus lets a click or Tab give the chart the focus its widget-context shortcuts need.
    setFocusPolicy(Qt::StrongFocus);
}

void TTscChart::SetUpActions()
{
    // Switched comes once the axis is on its new scale, so the redraw and refit below use that
    // scale.
    connect(logSwitch_, &TLogSwitch::Switched, this, [this] { OnLogarithmicSwitched(); });

    fitAction_ = new QAction(QStringLiteral("全体表示"), this);
    fitAction_->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_0), QKeySequence(Qt::Key_Home)});
    connect(fitAction_, &QAction::triggered, this, [this] { FitAll(); });

    saveAction_ = new QAction(QStringLiteral("画像として保存…"), this);
    saveAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    connect(saveAction_, &QAction::triggered, this, [this] { SavePicture(); });

    copyAction_ = new QAction(QStringLiteral("データをコピー"), this);
    copyAction_->setShortcut(QKeySequence::Copy);
    // Enabled by SetSeries only once there is at least one point.
    copyAction_->setEnabled(false);
    // Run through RunGuarded, so a failure is shown in the error box and does not leave the slot.
    connect(copyAction_, &QAction::triggered, this, [this] { RunGuarded(this, [this] { CopyData(); }); });

    // Added to the widget so that the shortcuts work while the chart or one of its children has
    // the focus; the same objects appear in the menu.
    for (QAction* action : {logSwitch_->Action(), fitAction_, saveAction_, copyAction_}) {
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
    // 5 % of the shorter side, clamped to 6..30: 400×300 gives 15, 100×100 gives 5 and so 6,
    // 1000×800 gives 40 and so 30.
    const int depth = qBound(6, qRound(0.05 * qMin(size.width(), size.height())), 30);
    walls_->SetDepth(depth);
    // The back wall stands out above and to the right of the plot area.
    axisRect()->setMinimumMargins(QMargins(0, depth + 2, depth + 8, 0));
}

void TTscChart::updateLayout()
{
    // Every layout, on screen or into a picture, frames the size drawn.
    UpdateFrame(viewport().size());
    // The frame must be set first, because the base layout reads these margins.
    QCustomPlot::updateLayout();
}

// --- Series1 ---------------------------------------------------------------

void TTscChart::ClearSeries()
{
    SetSeries({}, {});
}

void TTscChart::SetSeries(const QVector<double>& T, const QVector<double>& I)
{
    // The longer vector's surplus is dropped: 5 temperatures and 3 currents give 3 points.
    const qsizetype count = qMin(T.size(), I.size());
    keys_ = T.size() == count ? T : T.mid(0, count);
    values_ = I.size() == count ? I : I.mid(0, count);
    // Sorting is done only when the keys are out of KeyLess order; SortByKey moves each value with
    // its key.
    if (!std::is_sorted(keys_.cbegin(), keys_.cend(), KeyLess))
        SortByKey(keys_, values_);
    readout_->SetPoints(keys_, values_);
    ShowData();
    copyAction_->setEnabled(!keys_.isEmpty());
    // Refits on the scale that is current, so a logarithmic choice carries over to the new points.
    FitAll();
}

int TTscChart::PointCount() const
{
    return static_cast<int>(keys_.size());
}

void TTscChart::ShowData()
{
    // keys_ is sorted and DrawnValues has its length, so the last argument tells QCustomPlot to
    // skip its own sort.
    series1_->setData(keys_, DrawnValues(keys_, values_, IsLogarithmic()), true);
}

// --- Axis ranges and the log switch ------------------------------------------

void TTscChart::FitAll()
{
    // The value range is fitted only to the points within this key range.
    const QCPRange keys = FittedKeyRange(keys_);
    xAxis->setRange(keys);
    yAxis->setRange(FittedValueRange(keys_, values_, keys, IsLogarithmic()));
    // A queued replot merges with other requests into one repaint.
    replot(rpQueuedReplot);
}

void TTscChart::SetLogarithmic(bool on)
{
    logSwitch_->Set(on);
}

bool TTscChart::IsLogarithmic() const
{
    return logSwitch_->IsOn();
}

QAction* TTscChart::LogarithmicAction() const
{
    return logSwitch_->Action();
}

void TTscChart::OnLogarithmicSwitched()
{
    // The readout's ring and label were placed on the old scale.
    readout_->Hide();
    ShowData();
    // Unlike FitAll, the key range stays as it is and only the value axis refits to the keys in
    // view.
    yAxis->setRange(ValueRangeForView(keys_, values_, xAxis->range(), IsLogarithmic()));
    replot(rpQueuedReplot);
}

// --- Pictures and data -----------------------------------------------------

void TTscChart::ExportPicture(const QString& path, TPictureFormat format)
{
    // The qualified name calls the free function, not this member.
    ui::ExportPicture(*this, path, format);
}

void TTscChart::SavePicture()
{
    RunGuarded(this, [this] {
        // A cancelled dialog gives nullopt and nothing is exported; a throw from the export
        // reaches RunGuarded's error box.
        const std::optional<TPictureTarget> target = pictureDialog_(this);
        if (target)
            ExportPicture(target->path, target->format);
    });
}

void TTscChart::CopyData()
{
    // Every stored point is copied, including those the logarithmic scale leaves undrawn.
    QGuiApplication::clipboard()->setText(SeriesDataText(keys_, values_));
}

QString SeriesDataText(const QVector<double>& T, const QVector<double>& I)
{
    QString text = QStringLiteral("温度[K]\t電流[A]\n");
    const qsizetype count = qMin(T.size(), I.size());
    // About 40 characters per line are reserved, so the text rarely grows during the loop.
    text.reserve(text.size() + count * 40);
    for (qsizetype i = 0; i < count; ++i) {
        text += QString::fromStdString(model::NumberToText(T[i]));
        text += u'\t';
        text += QString::fromStdString(model::NumberToText(I[i]));
        text += u'\n';
    }
    return text;
}

// --- Mouse and menu --------------------------------------------------------

void TTscChart::SetUpMouse()
{
    // Left drag zooms into the dragged rectangle, the wheel zooms about the
    // pointer; the right button is ours. QCustomPlot reports every mouse
    // event by a signal before it handles the event itself.
    setInteractions(QCP::iRangeZoom);
    // It takes the default rectangle's layer, so it is drawn where that one was.
    auto* zoomRect = new TLeftButtonZoomRect(this);
    zoomRect->setLayer(selectionRect()->layer());
    zoomRect->setPen(QPen(QColor(0, 0, 160), 0, Qt::DashLine));
    zoomRect->setBrush(QColor(0, 0, 255, 28));
    setSelectionRect(zoomRect);
    // In zoom mode, releasing the rectangle zooms both axes to it.
    setSelectionRectMode(QCP::srmZoom);

    connect(this, &QCustomPlot::mousePress, this, &TTscChart::OnMousePress);
    connect(this, &QCustomPlot::mouseMove, this, &TTscChart::OnMouseMove);
    connect(this, &QCustomPlot::mouseRelease, this, &TTscChart::OnMouseRelease);
    connect(this, &QCustomPlot::mouseDoubleClick, this, &TTscChart::OnMouseDoubleClick);
}

void TTscChart::OnMousePress(QMouseEvent* event)
{
    // Only a right press with no other button held starts; both ranges are saved so the scroll is
    // measured from the state at the press.
    if (event->button() == Qt::RightButton && event->buttons() == Qt::RightButton)
        rightDrag_.Press(event->position().toPoint(), xAxis->range(), yAxis->range());
}

void TTscChart::OnMouseMove(QMouseEvent* event)
{
    // False while no press is active or the pointer has moved no further than the threshold.
    if (!rightDrag_.Move(event->position().toPoint()))
        return;
    const QPoint from = rightDrag_.pressPos;
    const QPoint to = event->position().toPoint();
    // Each axis scrolls from its range at the press by the whole movement so far, so repeated
    // moves do not accumulate error.
    ScrollAxis(xAxis, rightDrag_.startKeys, from.x(), to.x());
    ScrollAxis(yAxis, rightDrag_.startValues, from.y(), to.y());
    replot(rpQueuedReplot);
}

void TTscChart::OnMouseRelease(QMouseEvent* event)
{
    // Release is true only for a click; a drag ends without a menu.
    if (event->button() == Qt::RightButton && rightDrag_.Release())
        OpenContextMenu(event->globalPosition().toPoint());
}

void TTscChart::OnMouseDoubleClick(QMouseEvent* event)
{
    // A double click's second press comes as this event alone.
    if (event->button() == Qt::RightButton)
        OnMousePress(event);
    else if (event->button() == Qt::LeftButton && !rightDrag_.pressed)
        FitAll();
}

void TTscChart::contextMenuEvent(QContextMenuEvent* event)
{
    // A mouse's menu opens on the right button's release, once it is clear
    // that the press was no drag; the keyboard's opens now.
    if (event->reason() != QContextMenuEvent::Mouse)
        OpenContextMenu(event->globalPos());
    // Accepted for mouse reasons too, so the event never reaches the parent.
    event->accept();
}

void TTscChart::OpenContextMenu(const QPoint& globalPos)
{
    readout_->Hide();
    QMenu menu(this);
    menu.addAction(logSwitch_->Action());
    menu.addAction(fitAction_);
    menu.addSeparator();
    menu.addAction(saveAction_);
    menu.addAction(copyAction_);
    // The separator appears only when the owner has added actions.
    if (!ownerActions_.isEmpty()) {
        menu.addSeparator();
        menu.addActions(ownerActions_);
    }
    // Shown through the runner, which SetMenuRunner can replace.
    menuRunner_(menu, globalPos);
}

void TTscChart::AddMenuAction(QAction* action)
{
    // Null and already added actions are ignored, so the menu lists each owner action once.
    if (action && !ownerActions_.contains(action))
        ownerActions_.append(action);
}

void TTscChart::SetMenuRunner(TMenuRunner runner)
{
    menuRunner_ = runner ? std::move(runner) : TMenuRunner(ExecMenu);
}

void TTscChart::SetPictureDialogRunner(TPictureDialogRunner runner)
{
    // An empty runner restores the real save dialog.
    pictureDialog_ = runner ? std::move(runner) : TPictureDialogRunner(RunPictureSaveDialog);
}

}  // namespace ui
