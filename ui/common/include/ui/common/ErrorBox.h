// The standard error box: every exception that leaves a command handler ends
// here, at the handler's boundary, so none ever crosses Qt code.
#pragma once

#include <functional>

#include <QString>

class QWidget;

namespace ui {

// Runs a command handler; an exception that escapes it is shown in the error
// box (stop icon, one OK button) and the floating-point environment is set
// again. Whatever the handler changed before the exception stays changed.
void RunGuarded(QWidget* parent, const std::function<void()>& handler);

// Shows the exception being handled in the error box; call it only inside a
// catch block.
void ShowCurrentException(QWidget* parent);

// Shows `message` in the error box now.
void ShowErrorBox(QWidget* parent, const QString& message);

// The caption: the executable's file name up to its first full stop, every
// character after the first lower-cased ("TscSim.bin" gives "Tscsim").
QString ApplicationTitle(const QString& executablePath);
QString ApplicationTitle();  // of the running program

// The box's text: the message with "." appended when its last character sorts
// after "." (so "…ありません" gains one, "Done." does not).
QString ErrorBoxText(const QString& message);

// The text as the box lays it out: within a run of more than 20 characters
// with no place to break a line (a long number typed without spaces), a
// zero-width space after every character, so the box wraps it instead of
// cutting it off; of a text longer than 1000 characters the first 500 and
// the last 499 around "…", so the box stays on the screen.
QString WrappableBoxText(const QString& text);

// Where the box goes. Tests install a recorder; nullptr restores the real box.
using TErrorBoxShower = std::function<void(QWidget* parent, const QString& caption, const QString& text)>;
void SetErrorBoxShower(TErrorBoxShower shower);

}  // namespace ui
