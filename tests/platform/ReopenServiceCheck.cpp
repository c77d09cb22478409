/*
 * Calls the service over a second, named bus connection and compares the type of each reply with
 * how often the service's callback ran. Service and caller share one thread, so the event loop
 * runs while a reply is awaited. The last test has two services compete for one bus name.
 */
#include "platform/ReopenService.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QTest>

#include <gtest/gtest.h>

#include "support/Patience.h"

// On a private session bus, with a second connection as the other launch.
namespace zorvane {
namespace {

// A call from another process on the bus: the reply's type once it came.
QDBusMessage::MessageType call(const QString &method, const QVariantList &arguments) {
  QDBusConnection other =
      QDBusConnection::connectToBus(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("other-launch"));
  QDBusMessage message = QDBusMessage::createMethodCall(QString::fromLatin1(ReopenService::service),
                                                        QString::fromLatin1(ReopenService::path),
                                                        QString::fromLatin1(ReopenService::interface), method);
  message.setArguments(arguments);
  // Sent without blocking, because the service handles the call on this same thread and needs the
  // event loop to turn.
  QDBusPendingCall pending = other.asyncCall(message);
  (void)QTest::qWaitFor([&] { return pending.isFinished(); }, test::patience);
  // After a wait that ran out, Qt gives InvalidMessage here, which matches neither expected type,
  // so the row fails.
  const QDBusMessage::MessageType type = pending.reply().type();
  QDBusConnection::disconnectFromBus(other.name());
  return type;
}

TEST(ReopenService, OnlyShowSettingsWithoutArgumentsIsAnswered) {
  int shown = 0;
  ReopenService service([&] { ++shown; });
  ASSERT_TRUE(service.isListening());

  const struct {
    const char *label;
    QString method;
    QVariantList arguments;
    bool answered;
  } calls[] = {
      {"ShowSettings()", QStringLiteral("ShowSettings"), {}, true},
      {"ShowSettings with an argument", QStringLiteral("ShowSettings"), {QStringLiteral("--quit")}, false},
      {"another method", QStringLiteral("Quit"), {}, false},
  };
  for (const auto &c : calls) {
    SCOPED_TRACE(c.label);
    const int before = shown;
    EXPECT_EQ(call(c.method, c.arguments), c.answered ? QDBusMessage::ReplyMessage : QDBusMessage::ErrorMessage);
    // The count goes from 0 to 1 in the first row and must stay at 1 through both refused rows.
    EXPECT_EQ(shown, before + (c.answered ? 1 : 0));
  }
}

TEST(ReopenService, ASecondServiceCannotTakeTheNameFromTheFirst) {
  ReopenService first([] {});
  ASSERT_TRUE(first.isListening());
  QDBusConnection other =
      QDBusConnection::connectToBus(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("second-copy"));
  {
    // The inner scope ends the second service before its connection is closed.
    ReopenService second([] {}, other);
    EXPECT_FALSE(second.isListening());
  }
  QDBusConnection::disconnectFromBus(other.name());
}

} // namespace
} // namespace zorvane
