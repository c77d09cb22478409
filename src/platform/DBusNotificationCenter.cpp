/*
 * Posts notifications to the desktop's notification service over D-Bus and reports clicks on them.
 * A request is kept in m_shown under the id the service answered with, because the service's later
 * signals carry only that id: a click finds its request there, and a close drops it. Calls are
 * awaited as coroutines, so this object may be gone by the time a reply arrives.
 */
#include "platform/DBusNotificationCenter.h"

#include <QCoroDBusPendingCall>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QPointer>

namespace zorvane {

namespace {

constexpr uchar urgencyNormal = 1;

NotificationCenter::Error errorOf(const QDBusMessage &reply) {
  return NotificationCenter::Error{reply.errorName(), qint64(QDBusError(reply).type())};
}

// A call to the notification service's own interface.
QDBusMessage serviceCall(const QString &method) {
  return QDBusMessage::createMethodCall(QString::fromLatin1(DBusNotificationCenter::service),
                                        QString::fromLatin1(DBusNotificationCenter::path),
                                        QString::fromLatin1(DBusNotificationCenter::interface), method);
}

// These errors mean that there is no service or bus to talk to. requestAuthorization() then
// refuses without an error, while other failures are passed on.
bool meansNoService(const QDBusMessage &reply) {
  const QDBusError::ErrorType type = QDBusError(reply).type();
  return type == QDBusError::ServiceUnknown || type == QDBusError::NoServer || type == QDBusError::Disconnected;
}

} // namespace

DBusNotificationCenter::DBusNotificationCenter(QDBusConnection connection, QString applicationName, QObject *parent)
    : QObject(parent), m_connection(std::move(connection)), m_applicationName(std::move(applicationName)) {
  // QDBusConnection::connect takes the old string slots: this object relays them.
  m_connection.connect(QString::fromLatin1(service), QString::fromLatin1(path), QString::fromLatin1(interface),
                       QStringLiteral("ActionInvoked"), this, SLOT(onActionInvoked(uint, QString)));
  m_connection.connect(QString::fromLatin1(service), QString::fromLatin1(path), QString::fromLatin1(interface),
                       QStringLiteral("NotificationClosed"), this, SLOT(onNotificationClosed(uint, uint)));
}

QCoro::Task<bool> DBusNotificationCenter::isAvailable() {
  const auto busCall = [](const QString &method) {
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                          QStringLiteral("/org/freedesktop/DBus"),
                                          QStringLiteral("org.freedesktop.DBus"), method);
  };
  const QDBusConnection connection = m_connection; // the centre may go away while this waits
  QDBusMessage running = busCall(QStringLiteral("NameHasOwner"));
  running << QString::fromLatin1(service);
  QDBusPendingCall runningCall = connection.asyncCall(running);
  const QDBusMessage runningReply = co_await runningCall;
  // An error reply must not count as an answer, and a missing argument reads as false, so both go
  // on to the second question.
  if (runningReply.type() == QDBusMessage::ReplyMessage && runningReply.arguments().value(0).toBool())
    co_return true;
  // Many desktops start their server only when the first notification is posted.
  QDBusPendingCall activatableCall = connection.asyncCall(busCall(QStringLiteral("ListActivatableNames")));
  const QDBusMessage activatableReply = co_await activatableCall;
  const bool activatable = activatableReply.type() == QDBusMessage::ReplyMessage &&
                           activatableReply.arguments().value(0).toStringList().contains(QString::fromLatin1(service));
  co_return activatable;
}

QCoro::Task<NotificationCenter::Authorization> DBusNotificationCenter::requestAuthorization(bool) {
  // The protocol asks no permission: a service that answers may be posted to.
  QDBusPendingCall call = m_connection.asyncCall(serviceCall(QStringLiteral("GetServerInformation")));
  const QDBusMessage reply = co_await call;
  if (reply.type() == QDBusMessage::ReplyMessage)
    co_return Authorization{true, std::nullopt};
  if (meansNoService(reply))
    co_return Authorization{false, std::nullopt};
  co_return Authorization{false, errorOf(reply)};
}

QCoro::Task<std::optional<NotificationCenter::Error>> DBusNotificationCenter::add(Request request) {
  // Zero asks for a new notification. The id of one still shown with the same identifier makes the
  // service update that one in place.
  uint replaces = 0;
  for (const auto &[id, shown] : m_shown) {
    if (shown.identifier == request.identifier)
      replaces = id;
  }
  QDBusMessage message = serviceCall(QStringLiteral("Notify"));
  // Order and integer types are part of the Notify call: the replaced id is unsigned, the timeout
  // a signed 32-bit value, where -1 leaves the expiry to the service. Actions come as pairs of key
  // and label, and "default" is the key onActionInvoked() waits for.
  message << m_applicationName << replaces << QString() << summary(request) << body(request)
          << QStringList{QStringLiteral("default"), QStringLiteral("Open")} << hints(request) << qint32(-1);
  // Taken before the wait, since afterwards only this pointer can tell whether the members may
  // still be touched.
  QPointer<DBusNotificationCenter> self(this);
  QDBusPendingCall call = m_connection.asyncCall(message);
  const QDBusMessage reply = co_await call;
  if (reply.type() != QDBusMessage::ReplyMessage)
    co_return errorOf(reply);
  if (!self) // nobody is left to hear about clicks
    co_return std::nullopt;
  const uint id = reply.arguments().value(0).toUInt();
  // The service may answer with another id than the one to replace. If 7 was shown and 9 comes
  // back, 7 is dropped and 9 stored, so the identifier keeps a single entry.
  if (replaces != 0 && replaces != id)
    m_shown.erase(replaces);
  m_shown.insert_or_assign(id, std::move(request));
  co_return std::nullopt;
}

// Answers from what this object has posted and not yet seen closed; the service is not asked.
std::vector<NotificationCenter::Request> DBusNotificationCenter::deliveredNotifications() const {
  std::vector<Request> shown;
  shown.reserve(m_shown.size());
  for (const auto &[id, request] : m_shown)
    shown.push_back(request);
  return shown;
}

QString DBusNotificationCenter::summary(const Request &request) {
  return request.title;
}

QString DBusNotificationCenter::body(const Request &request) {
  QString text = request.subtitle;
  if (!text.isEmpty() && !request.body.isEmpty())
    text += QLatin1Char('\n');
  text += request.body;
  // Services may read the body as markup, so a "<" in the text has to be escaped to show as
  // itself. The line break between subtitle and body is added only when both have text.
  return text.toHtmlEscaped();
}

QVariantMap DBusNotificationCenter::hints(const Request &request) {
  QVariantMap hints;
  // Always normal, time-sensitive or not: critical ones never expire and stay on screen until
  // dismissed, and no urgency breaks through do-not-disturb. The urgency must travel as a byte, or
  // services ignore it.
  hints.insert(QStringLiteral("urgency"), QVariant::fromValue(urgencyNormal));
  if (request.playSound)
    hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
  else
    hints.insert(QStringLiteral("suppress-sound"), true);
  return hints;
}

void DBusNotificationCenter::onActionInvoked(uint id, const QString &actionKey) {
  const auto shown = m_shown.find(id);
  // The signal can also concern notifications of other applications, whose ids are not in the map.
  // The entry stays after a click; only a close or a replacement removes it.
  if (shown == m_shown.end() || actionKey != QLatin1String("default"))
    return;
  respond(Response{shown->second.identifier, shown->second.userInfo});
}

void DBusNotificationCenter::onNotificationClosed(uint id, uint) {
  // Erasing an id that is not in the map does nothing, so closes of others' notifications need no
  // check.
  m_shown.erase(id);
}

} // namespace zorvane
