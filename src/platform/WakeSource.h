#pragma once

#include <QDBusConnection>
#include <QObject>

namespace zorvane {

// Tells the application that the machine woke from sleep, when open connections are likely dead.
class WakeSource : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;

Q_SIGNALS:
  void didWake();
};

// The wake-ups logind announces on the system bus: PrepareForSleep(false) once the machine has
// resumed. Only signals sent by the owner of org.freedesktop.login1 count. Without a bus (or without
// logind) there are no wake-ups and nothing fails.
class LogindWakeSource final : public WakeSource {
  Q_OBJECT
public:
  explicit LogindWakeSource(QDBusConnection bus = QDBusConnection::systemBus(), QObject *parent = nullptr);

  // Whether the signal is subscribed.
  bool isListening() const { return m_listening; }

private Q_SLOTS:
  void prepareForSleep(bool sleeping);

private:
  bool m_listening = false;
};

} // namespace zorvane
