/*
 * Ends the program directly on a quit event, without Qt's pass over the open windows, and answers
 * both session-manager requests with the same hint. Other events take QApplication's usual path.
 */
#include "app/shell/TrayApplication.h"

#include <QSessionManager>

namespace zorvane {

TrayApplication::TrayApplication(int &argc, char **argv) : QApplication(argc, argv) {
  const auto neverRestart = [](QSessionManager &manager) { manager.setRestartHint(QSessionManager::RestartNever); };
  connect(this, &QGuiApplication::commitDataRequest, this, neverRestart);
  connect(this, &QGuiApplication::saveStateRequest, this, neverRestart);
}

bool TrayApplication::event(QEvent *event) {
  if (event->type() == QEvent::Quit) {
    QCoreApplication::exit(0);
    return true;
  }
  return QApplication::event(event);
}

} // namespace zorvane
