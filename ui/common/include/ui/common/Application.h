// The application object of tscsim. Every command handler shows its own
// errors (RunGuarded); TApplication is the last net for an exception from
// anywhere else in event handling, which must never unwind through Qt's
// event loop: it is shown in the standard error box and the loop goes on.
#pragma once

#include <QApplication>

class TApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override;
};
