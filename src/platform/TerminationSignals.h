#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace zorvane {

// Turns SIGTERM, SIGINT and SIGHUP (a logout, Ctrl+C, a closed terminal) into a call on the event
// loop, so the application shuts down as it does when the user quits. One per process.
class TerminationSignals final : public QObject {
  Q_OBJECT
public:
  explicit TerminationSignals(std::function<void(int signal)> onSignal, QObject *parent = nullptr);
  ~TerminationSignals() override;

private:
  void readSignal();

  std::function<void(int)> m_onSignal;
  QSocketNotifier *m_notifier = nullptr;
};

} // namespace zorvane
