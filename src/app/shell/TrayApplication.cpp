#include "app/shell/TrayApplication.h"

namespace zorvane {

TrayApplication::TrayApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool TrayApplication::event(QEvent *event) {
  if (event->type() == QEvent::Quit) {
    QCoreApplication::exit(0);
    return true;
  }
  return QApplication::event(event);
}

} // namespace zorvane
