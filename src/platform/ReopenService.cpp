/*
 * Publishes one object on the bus and, from a second process, calls it. The object goes up before
 * the name is claimed, so whoever finds the name finds the method behind it.
 */
#include "platform/ReopenService.h"

#include "platform/Logging.h"

#include <QDBusMessage>

ZORVANE_LOGGING_CATEGORY(lcReopen, "reopen")

namespace zorvane {

ReopenService::ReopenService(std::function<void()> showSettings, QDBusConnection bus, QObject *parent)
    : QObject(parent), m_showSettings(std::move(showSettings)), m_bus(std::move(bus)) {
  // Scriptable slots only: nothing but the one method is reachable.
  if (!m_bus.registerObject(QString::fromLatin1(path), this, QDBusConnection::ExportScriptableSlots)) {
    qCInfo(lcReopen) << "a second launch cannot reach this copy: no session bus";
    return;
  }
  // Never taken from another owner, nor handed over to one.
  m_listening = m_bus.registerService(QString::fromLatin1(service));
  if (!m_listening) {
    qCInfo(lcReopen) << "a second launch cannot reach this copy:" << m_bus.lastError().message();
    m_bus.unregisterObject(QString::fromLatin1(path));
  }
}

ReopenService::~ReopenService() {
  // Without the name nothing is left to undo: the constructor has already withdrawn the object, or
  // never got it registered.
  if (!m_listening)
    return;
  m_bus.unregisterService(QString::fromLatin1(service));
  m_bus.unregisterObject(QString::fromLatin1(path));
}

bool ReopenService::askRunningCopy(std::chrono::milliseconds timeout, QDBusConnection bus) {
  const QDBusMessage call =
      QDBusMessage::createMethodCall(QString::fromLatin1(service), QString::fromLatin1(path),
                                     QString::fromLatin1(interface), QStringLiteral("ShowSettings"));
  // Blocks the calling thread without running its event loop; an error reply, a name nobody owns
  // and a timeout all give false.
  return bus.call(call, QDBus::Block, int(timeout.count())).type() == QDBusMessage::ReplyMessage;
}

void ReopenService::ShowSettings() {
  if (m_showSettings)
    m_showSettings();
}

} // namespace zorvane
