#pragma once

#include <QApplication>

namespace zorvane {

// The application object of a program that lives in the tray: a request to quit ends it, whatever
// it shows. Qt's own quit (QCoreApplication::quit(), the session manager's "die") first asks every
// window to close and gives up while one that is not a popup stays shown, and the settings window
// answers a close by hiding while the popover is a tool window. Here a quit ends every running event
// loop, a modal dialog's or a drag's nested one too; exec() then returns after aboutToQuit, where the
// program shuts down.
//
// The session manager never restarts it at login: "Launch at login" does, and a restart beside that
// would be a second launch, which brings the settings window forward.
class TrayApplication final : public QApplication {
public:
  TrayApplication(int &argc, char **argv);

protected:
  bool event(QEvent *event) override;
};

} // namespace zorvane
