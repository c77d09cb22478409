#pragma once

#include <QObject>

#include <memory>

namespace zorvane {

// Mouse-downs in other applications' windows, seen without taking the pointer from anyone: a
// popover closes when the user clicks elsewhere, and the window clicked still gets its click.
// Every button counts but the wheel's steps.
class OutsideClickMonitor : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;

  // A press of a button, wherever it went.
  struct Press {
    // Presses are numbered from 1 in the order they were made; 0 is no press.
    quint64 number = 0;
    // Whether this press and every one before it have been judged (or forgotten).
    bool judged = true;
    bool operator==(const Press &) const = default;
  };

  // Where a press elsewhere landed, as the X server knows it when the press is read.
  struct Landing {
    enum class Kind {
      // A window whose client is the process `process`.
      processWindow,
      // The bare root window: no client's.
      root,
      // A window whose client's process the server does not tell (it lacks X-Resource 1.2, or
      // knows no process of that client).
      unknownProcess,
    };
    Kind kind = Kind::unknownProcess;
    qint64 process = 0;

    static Landing inWindowOf(qint64 process) { return {Kind::processWindow, process}; }
    static Landing onTheRoot() { return {Kind::root}; }
    static Landing whereTheProcessIsUnknown() { return {}; }
    bool operator==(const Landing &) const = default;
  };

  // The monitor the running desktop offers (the X server's input extension), or none: then losing
  // activation is the only sign of a click elsewhere.
  static std::unique_ptr<OutsideClickMonitor> forDesktop();

  // Presses made until now are not reported, judged or not: what opens now is not closed by a click
  // that came before it, however late the application reads that click.
  virtual void forgetPressesSoFar() {}
  // The last press made by now, judged or not: something a press caused (a panel activating the tray
  // icon) may come to the application before the press is judged, or before the application has
  // read it at all.
  virtual Press lastPress() { return {}; }

Q_SIGNALS:
  // The press numbered `press` reached no window of this application (judged by the press itself,
  // whatever lies under the pointer by the time the signal comes), and landed as `landing` says.
  void mouseDownElsewhere(quint64 press, zorvane::OutsideClickMonitor::Landing landing);
  // Every press up to the one numbered `press` has been judged (or forgotten).
  void judged(quint64 press);
  // The button of the press numbered `press` came up: told on the event loop once it gets there,
  // after that press's verdict.
  void released(quint64 press);
};

} // namespace zorvane
