#pragma once

#include <QDBusConnection>
#include <QObject>

#include <chrono>
#include <functional>

namespace zorvane {

// How a second launch reaches the copy that runs: the running copy owns the application's name on
// the session bus and shows its settings window when asked; a second launch asks, then ends. Only
// processes of the user's own session reach the session bus, the same ones that could take the
// instance lock; the one method takes no argument and does nothing but show the settings window.
class ReopenService final : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "dev.zorvane.app.Application")

public:
  static constexpr const char *service = "dev.zorvane.app";
  static constexpr const char *path = "/dev/zorvane/app";
  static constexpr const char *interface = "dev.zorvane.app.Application";

  // Answers on `bus` from now on, once it holds the name.
  explicit ReopenService(std::function<void()> showSettings, QDBusConnection bus = QDBusConnection::sessionBus(),
                         QObject *parent = nullptr);
  ~ReopenService() override;

  bool isListening() const { return m_listening; }

  // Asks the running copy to show its settings window; true once it answered within `timeout`.
  static bool askRunningCopy(std::chrono::milliseconds timeout, QDBusConnection bus = QDBusConnection::sessionBus());

public Q_SLOTS:
  Q_SCRIPTABLE void ShowSettings();

private:
  std::function<void()> m_showSettings;
  QDBusConnection m_bus;
  bool m_listening = false;
};

} // namespace zorvane
