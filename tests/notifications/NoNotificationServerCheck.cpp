// A session bus on which no notification server runs.
#include "notifications/NativeReviewNotifier.h"
#include "platform/DBusNotificationCenter.h"

#include <gtest/gtest.h>

#include "NotificationTestData.h"
#include "support/LogCapture.h"
#include "support/RunTask.h"

using namespace zorvane;
using namespace zorvane::test;

// With nothing to take a notification, the bool results are plain false, and only the direct add
// at the end must hold a value.
TEST(NoNotificationServerCheck, NothingIsPostedAndNothingFails) {
  auto center = std::make_shared<DBusNotificationCenter>();
  NativeReviewNotifier notifier(center);
  Config::Notifications settings = NativeReviewNotifier::initialSettings();
  settings.rules["comment"] = rule({NotificationScope::tracked});
  notifier.update(settings);
  const ActivityNotification n{makePullRequest("acme/web", 1),
                               {event(Event::comment, "IC_1", QDateTime::currentDateTimeUtc(), "bob", "hi")}};

  // Capture starts only after the notifier is built and configured, so the check for an empty log
  // covers the calls from here to that check and not the set-up.
  LogCapture log(QStringLiteral("dev.zorvane.app.notifications"));
  EXPECT_FALSE(runTask(center->isAvailable()));
  EXPECT_FALSE(runTask(notifier.deliver(n))) << "kept queued for when a server appears";
  EXPECT_FALSE(runTask(notifier.sendTestNotification()));
  runTask(notifier.requestAuthorization());
  EXPECT_TRUE(center->deliveredNotifications().empty());
  EXPECT_TRUE(log.messages().empty());

  // The center is asked directly because the notifier's own call above returns nothing to inspect;
  // a refusal and an error are separate fields, and only the first applies here.
  const NotificationCenter::Authorization authorization = runTask(center->requestAuthorization(true));
  EXPECT_FALSE(authorization.granted);
  EXPECT_FALSE(authorization.error.has_value()) << "no server means no permission, not a failure";
  EXPECT_TRUE(runTask(center->add(NotificationCenter::Request{})).has_value());
}
