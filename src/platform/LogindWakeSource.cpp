/*
 * Turns logind's sleep signal on the given bus into didWake(). Without a connection or a
 * subscription the object still exists but stays silent.
 */
#include "platform/Logging.h"
#include "platform/WakeSource.h"

#include <QDBusError>

namespace zorvane {

ZORVANE_LOGGING_CATEGORY(lcWake, "wake")

LogindWakeSource::LogindWakeSource(QDBusConnection bus, QObject *parent) : WakeSource(parent) {
  if (!bus.isConnected()) {
    qCInfo(lcWake) << "no system bus; wake-ups will not be noticed";
    return;
  }
  // A well-known sender name makes the bus deliver only what its current owner sends.
  m_listening = bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                            QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                            SLOT(prepareForSleep(bool)));
  if (!m_listening)
    qCInfo(lcWake) << "cannot subscribe to logind's sleep signal:" << bus.lastError().message();
}

// logind sends true before sleep and false after it, so only false is a wake-up. The SLOT() string
// above is matched at run time and must change along with this signature.
void LogindWakeSource::prepareForSleep(bool sleeping) {
  if (sleeping)
    return;
  qCInfo(lcWake) << "the machine woke up";
  Q_EMIT didWake();
}

} // namespace zorvane
