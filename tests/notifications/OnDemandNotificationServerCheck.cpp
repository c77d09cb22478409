// A notification server that the session bus starts on the first call to it, as on desktops
// whose server is not running until something is posted.
#include "notifications/NativeReviewNotifier.h"
#include "platform/DBusNotificationCenter.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include "NotificationTestData.h"
#include "support/RunTask.h"

using namespace zorvane;
using namespace zorvane::test;

TEST(OnDemandNotificationServerCheck, TheFirstNotificationStartsTheServerAndClicksArrive) {
  QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
  ASSERT_FALSE(bus->isServiceRegistered(QString::fromLatin1(DBusNotificationCenter::service)).value())
      << "nothing runs yet";

  // Made before the server runs, as at start-up.
  auto center = std::make_shared<DBusNotificationCenter>();
  std::optional<NotificationCenter::Response> clicked;
  center->setResponseHandler([&clicked](NotificationCenter::Response response) { clicked = std::move(response); });
  NativeReviewNotifier notifier(center);
  Config::Notifications settings = NativeReviewNotifier::initialSettings();
  settings.rules["comment"] = rule({NotificationScope::tracked});
  settings.filters.hideDrafts = false;
  notifier.update(settings);
  PullRequest pr = makePullRequest("acme/web", 1);
  pr.updatedAt = QDateTime::currentDateTimeUtc();
  const ActivityNotification n{pr, {event(Event::comment, "IC_1", QDateTime::currentDateTimeUtc(), "bob", "hi")}};

  EXPECT_TRUE(runTask(center->isAvailable()));
  EXPECT_TRUE(runTask(notifier.deliver(n)));
  ASSERT_EQ(center->deliveredNotifications().size(), 1u);
  EXPECT_TRUE(bus->isServiceRegistered(QString::fromLatin1(DBusNotificationCenter::service)).value());

  // dunst shows a notification on its next redraw; click the topmost one until that happened.
  QDeadlineTimer deadline(30000);
  while (!clicked && !deadline.hasExpired()) {
    QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall(QString::fromLatin1(DBusNotificationCenter::service),
                                       QString::fromLatin1(DBusNotificationCenter::path),
                                       QStringLiteral("org.dunstproject.cmd0"), QStringLiteral("NotificationAction"))
        << QVariant::fromValue(uint(0)));
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
  }
  ASSERT_TRUE(clicked.has_value());
  EXPECT_EQ(clicked->identifier, n.identifier());
}
