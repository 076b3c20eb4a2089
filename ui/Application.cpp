/*
 * Catches any exception thrown during event delivery and passes it to ShowCurrentException, with
 * no parent widget.
 */
#include "ui/Application.h"

#include "ui/ErrorBox.h"

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowCurrentException(nullptr);
        // A failed delivery reports the event as unhandled.
        return false;
    }
}
