#pragma once

#include <QObject>

#include <memory>

namespace zorvane {

// Mouse-downs in other applications' windows, seen without taking the pointer from anyone: a
// popover closes when the user clicks elsewhere, and the window clicked still gets its click.
class OutsideClickMonitor : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;

  // The monitor the running desktop offers (the X server's input extension), or none: then losing
  // activation is the only sign of a click elsewhere.
  static std::unique_ptr<OutsideClickMonitor> forDesktop();

  // Presses made until now are not reported, judged or not: what opens now is not closed by a click
  // that came before it, however late the application reads that click.
  virtual void forgetPressesSoFar() {}
  // Whether a press made by now is still being judged (it will be reported as elsewhere, or found to
  // have reached this application): something the press caused, a panel activating the tray icon,
  // may come to the application before the judgement does.
  virtual bool isJudgingAPress() { return false; }

Q_SIGNALS:
  // The left or right button went down, and that press reached no window of this application
  // (judged by the press itself, whatever lies under the pointer by the time the signal comes).
  void mouseDownElsewhere();
};

} // namespace zorvane
