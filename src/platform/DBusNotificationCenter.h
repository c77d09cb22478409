#pragma once

#include "platform/NotificationCenter.h"

#include <QDBusConnection>
#include <QObject>

#include <map>

namespace zorvane {

// Local notifications over org.freedesktop.Notifications. The service's presence stands for
// permission; a notification's identifier maps to the service's id, so that posting the same
// identifier again replaces it; a click on it (the "default" action) reaches the response handler.
// The protocol has no list of shown notifications, so this keeps its own.
class DBusNotificationCenter final : public QObject, public NotificationCenter {
  Q_OBJECT

public:
  static constexpr const char *service = "org.freedesktop.Notifications";
  static constexpr const char *path = "/org/freedesktop/Notifications";
  static constexpr const char *interface = "org.freedesktop.Notifications";

  explicit DBusNotificationCenter(QDBusConnection connection = QDBusConnection::sessionBus(),
                                  QString applicationName = QStringLiteral("Zorvane"), QObject *parent = nullptr);

  QCoro::Task<bool> isAvailable() override;
  QCoro::Task<Authorization> requestAuthorization(bool sound) override;
  QCoro::Task<std::optional<Error>> add(Request request) override;
  std::vector<Request> deliveredNotifications() const override;

  // The texts as the service receives them: the summary is plain text, the body may be read as
  // markup, so its markup-significant characters are escaped.
  static QString summary(const Request &request);
  static QString body(const Request &request);
  static QVariantMap hints(const Request &request);

private Q_SLOTS:
  void onActionInvoked(uint id, const QString &actionKey);
  void onNotificationClosed(uint id, uint reason);

private:
  QDBusConnection m_connection;
  QString m_applicationName;
  std::map<uint, Request> m_shown;
};

} // namespace zorvane
