#include "ui/common/Application.h"

#include <QSettings>

#include "ui/common/ErrorBox.h"

namespace ui {

void KeepNoSharedSettings()
{
    // Below a device, so no folder can be made there, not even by root.
    const QString nowhere = QStringLiteral("/dev/null/tscsim-keeps-no-settings");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, nowhere);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, nowhere);
}

TApplication::TApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
    KeepNoSharedSettings();
}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowCurrentException(nullptr);
        return false;
    }
}

}  // namespace ui
