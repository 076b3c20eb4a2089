/*
 * Switches a value axis between linear and logarithmic scales with the matching ticker, driven by
 * a checkable action on Ctrl+L; the axis starts linear.
 */
#include "ui/chart/LogSwitch.h"

#include <QAction>

#include <qcustomplot.h>

#include "ui/chart/AxisLabels.h"

namespace ui {

TLogSwitch::TLogSwitch(QCPAxis* valueAxis, QObject* parent)
    : QObject(parent)
    , axis_(valueAxis)
    , action_(new QAction(QStringLiteral("対数目盛"), parent))
{
    // Both tickers are kept, so switching back reuses them.
    linearTicker_ = QSharedPointer<TExponentTicker>::create();
    auto logTicker = QSharedPointer<TLogExponentTicker>::create();
    logTicker->setTickCount(9);  // a label at every decade of a typical curve
    logTicker_ = logTicker;
    axis_->setScaleType(QCPAxis::stLinear);
    axis_->setTicker(linearTicker_);

    action_->setCheckable(true);
    action_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    connect(action_, &QAction::toggled, this, [this](bool checked) { Set(checked); });
}

void TLogSwitch::Set(bool on)
{
    if (action_->isChecked() != on) {
        // Blocking the action's signals keeps setChecked from calling Set again.
        const QSignalBlocker blocker(action_);
        action_->setChecked(on);
    }
    // A repeated state does nothing and emits no Switched.
    if (on == on_)
        return;
    on_ = on;
    axis_->setScaleType(on ? QCPAxis::stLogarithmic : QCPAxis::stLinear);
    axis_->setTicker(on ? logTicker_ : linearTicker_);
    emit Switched(on);
}

}  // namespace ui
