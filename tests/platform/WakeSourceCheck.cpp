#include "platform/WakeSource.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "support/Patience.h"

// Runs on the private session bus, which stands in for the system bus here.
namespace zorvane {
namespace {

QString busAddress() {
  return qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
}

// Another process on the bus: logind when it owns the name, an impostor when it does not.
struct Peer {
  QDBusConnection bus;

  explicit Peer(const QString &name) : bus(QDBusConnection::connectToBus(busAddress(), name)) {}
  ~Peer() { QDBusConnection::disconnectFromBus(bus.name()); }

  bool ownLogind() { return bus.registerService(QStringLiteral("org.freedesktop.login1")); }

  void prepareForSleep(bool sleeping) {
    QDBusMessage signal =
        QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                   QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"));
    signal << sleeping;
    ASSERT_TRUE(bus.send(signal));
    // A round trip, so the bus has routed the signal before anything this peer sends later.
    bus.interface()->serviceOwner(QStringLiteral("org.freedesktop.DBus"));
  }
};

TEST(LogindWakeSource, TheSystemBusAddressComesFromTheEnvironment) {
  // Set before the process's first system-bus connection.
  qputenv("DBUS_SYSTEM_BUS_ADDRESS", busAddress().toUtf8());
  LogindWakeSource source;
  EXPECT_TRUE(source.isListening());
}

TEST(LogindWakeSource, OnlyLogindsResumeCountsAsAWakeUp) {
  LogindWakeSource source(QDBusConnection::connectToBus(busAddress(), QStringLiteral("app")));
  ASSERT_TRUE(source.isListening());
  QSignalSpy woke(&source, &WakeSource::didWake);

  // Subscribed before logind owns its name, as at an early start.
  Peer logind(QStringLiteral("logind"));
  Peer impostor(QStringLiteral("impostor"));
  ASSERT_TRUE(logind.ownLogind());

  impostor.prepareForSleep(false);
  logind.prepareForSleep(true);
  logind.prepareForSleep(false);
  ASSERT_TRUE(woke.wait(test::patience));
  QCoreApplication::processEvents();
  EXPECT_EQ(woke.count(), 1);

  logind.prepareForSleep(false);
  ASSERT_TRUE(woke.wait(test::patience));
  EXPECT_EQ(woke.count(), 2);
}

TEST(LogindWakeSource, WithoutABusThereAreNoWakeUpsAndNoFailure) {
  LogindWakeSource source(
      QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("absent")));
  EXPECT_FALSE(source.isListening());
}

} // namespace
} // namespace zorvane
