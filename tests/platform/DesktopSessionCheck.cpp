#include <QDBusConnection>
#include <QDBusConnectionInterface>

#include <gtest/gtest.h>

// The private session that tests of the keyring and of notifications run in: its services answer on
// the test's own bus, and nothing else is started for it.
TEST(DesktopSession, RequestedServicesAnswerOnThePrivateBus) {
  QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
  ASSERT_NE(bus, nullptr);
  EXPECT_TRUE(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS").contains(QLatin1String("zorvane-session")));
  EXPECT_TRUE(bus->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value());
  EXPECT_TRUE(bus->isServiceRegistered(QStringLiteral("org.freedesktop.Notifications")).value());
  EXPECT_FALSE(bus->isServiceRegistered(QStringLiteral("org.freedesktop.portal.Desktop")).value());
}
