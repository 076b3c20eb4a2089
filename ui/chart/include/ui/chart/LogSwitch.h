// 対数目盛: a value axis switched between a linear and a logarithmic scale,
// labelled in the exponent pattern on both, and the checkable action (Ctrl+L)
// that shows and makes the choice. What is drawn on the new scale, and its
// range, is up to the owner (see DrawnValues and ValueRangeForView).
#pragma once

#include <QObject>
#include <QSharedPointer>

class QAction;
class QCPAxis;
class QCPAxisTicker;

namespace ui {

class TLogSwitch : public QObject {
    Q_OBJECT
public:
    // Starts linear: sets the axis's scale and ticker. The action belongs to
    // `parent`, which adds it to its menu and shortcuts.
    TLogSwitch(QCPAxis* valueAxis, QObject* parent);

    QAction* Action() const { return action_; }
    bool IsOn() const { return on_; }

    // Switches the axis, keeping the action's check mark in step; emits
    // Switched once the axis is on its new scale, only when it changed.
    void Set(bool on);

signals:
    void Switched(bool on);

private:
    QCPAxis* axis_;
    QAction* action_;
    QSharedPointer<QCPAxisTicker> linearTicker_;
    QSharedPointer<QCPAxisTicker> logTicker_;
    bool on_ = false;
};

}  // namespace ui
