#pragma once

#include <QObject>
#include <QPoint>

#include <memory>

namespace zorvane {

// Mouse-downs anywhere on the desktop, in other applications' windows too, seen without taking the
// pointer from anyone: a popover closes when the user clicks elsewhere, and the window clicked still
// gets its click.
class OutsideClickMonitor : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;

  // The monitor the running desktop offers (the X server's input extension), or none: then losing
  // activation is the only sign of a click elsewhere.
  static std::unique_ptr<OutsideClickMonitor> forDesktop();

Q_SIGNALS:
  // The left or right button went down, the pointer at `globalPosition` (Qt's screen coordinates).
  void mouseDown(QPoint globalPosition);
};

} // namespace zorvane
