// The application object of tscsim. Every command handler shows its own
// errors (RunGuarded); TApplication is the last net for an exception from
// anywhere else in event handling, which must never unwind through Qt's
// event loop: it is shown in the standard error box and the loop goes on.
//
// Settings are kept only where a window asks for them by name: the first
// window keeps none, and the analysis window writes its geometry and last
// folder to a file of its own (tscsim/analysis.ini). Qt's own widgets would
// otherwise keep theirs in the user's configuration folder (QFileDialog
// writes its history into QtProject.conf whenever a dialog is destroyed),
// so the shared settings are pointed nowhere.
#pragma once

#include <QApplication>

namespace ui {

class TApplication : public QApplication {
public:
    // Calls KeepNoSharedSettings() before any window exists.
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Points the per-user settings of the native format (where QSettings objects
// made from an organization name, like Qt's dialogs' "QtProject", live) at a
// place that cannot be created, so they are read as empty and never written.
// A window that is to keep settings of its own opens them on an explicit
// file: QSettings(path, QSettings::IniFormat) is not affected.
void KeepNoSharedSettings();

}  // namespace ui
