// Delivery to a real notification server (dunst) on the test's private session bus.
#include "notifications/NativeReviewNotifier.h"
#include "platform/DBusNotificationCenter.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include "NotificationTestData.h"
#include "support/Patience.h"
#include "support/RunTask.h"

using namespace zorvane;
using namespace zorvane::test;

namespace {

// A call on dunst's own control interface, which the notification protocol lacks.
QDBusMessage dunst(const QString &method, const QVariantList &arguments = {}) {
  QDBusMessage message = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
                                                        QStringLiteral("/org/freedesktop/Notifications"),
                                                        QStringLiteral("org.dunstproject.cmd0"), method);
  message.setArguments(arguments);
  // Blocks until the server has replied, so the command has been handled when this returns.
  return QDBusConnection::sessionBus().call(message);
}

// What dunst remembers of closed notifications, newest first.
std::vector<QVariantMap> closedNotifications() {
  const QDBusMessage reply = dunst(QStringLiteral("NotificationListHistory"));
  std::vector<QVariantMap> entries;
  // An error reply gives an empty list, the same as an empty history. Tests therefore check the
  // size before they read an entry.
  if (reply.type() != QDBusMessage::ReplyMessage)
    return entries;
  // The reply is an array of dictionaries that Qt hands over undecoded, so the entries are read
  // out one by one between beginArray() and endArray().
  const QDBusArgument array = reply.arguments().value(0).value<QDBusArgument>();
  array.beginArray();
  while (!array.atEnd()) {
    QVariantMap entry;
    array >> entry;
    entries.push_back(entry);
  }
  array.endArray();
  return entries;
}

// Runs the event loop until the condition holds or the time is up. The server's signals are
// handled on this thread, so a plain sleep would keep them from arriving. The condition is tested
// before the deadline, so one that already holds succeeds at once.
bool waitFor(const std::function<bool()> &condition, int milliseconds = test::patience) {
  QDeadlineTimer deadline(milliseconds);
  while (!condition()) {
    if (deadline.hasExpired())
      return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

class DBusDeliveryCheck : public ::testing::Test {
protected:
  // Shared with the notifier, so a test can read what the notifier's deliveries left in the
  // center. It is declared first because the notifier is built from it.
  std::shared_ptr<DBusNotificationCenter> center = std::make_shared<DBusNotificationCenter>();
  NativeReviewNotifier notifier{center};

  void SetUp() override {
    Config::Notifications settings = NativeReviewNotifier::initialSettings();
    settings.rules["comment"] = rule({NotificationScope::tracked});
    settings.filters.hideDrafts = false;
    notifier.update(settings);
  }

  // The event id comes from the number, as "IC_3" for 3, so the same number stands for the same
  // event and different numbers for separate ones. The dates are the real time, since no test
  // clock is involved here.
  static ActivityNotification commentOn(int number, const QString &body) {
    PullRequest pr = makePullRequest("acme/web", number);
    pr.updatedAt = QDateTime::currentDateTimeUtc();
    return ActivityNotification{
        pr, {event(Event::comment, QStringLiteral("IC_%1").arg(number), QDateTime::currentDateTimeUtc(), "bob", body)}};
  }

  // Closes what is shown and returns the server's history. The center drops a notification from
  // its record when the closing signal is handled, hence the wait. The history is read anew on
  // each pass, so the result belongs to the last pass, also when the time runs out. It is not
  // cleared here: exact counts need a server whose history starts empty.
  std::vector<QVariantMap> closeAll() {
    dunst(QStringLiteral("NotificationCloseAll"));
    std::vector<QVariantMap> closed;
    waitFor([&] {
      closed = closedNotifications();
      return center->deliveredNotifications().empty();
    });
    return closed;
  }
};

} // namespace

TEST_F(DBusDeliveryCheck, ThePostedNotificationReachesTheServerAsTheDesktopShowsIt) {
  ASSERT_TRUE(runTask(center->isAvailable()));
  const ActivityNotification n = commentOn(1, "Use <b>tags</b> & entities");
  ASSERT_TRUE(runTask(notifier.deliver(n)));
  ASSERT_EQ(center->deliveredNotifications().size(), 1u);
  EXPECT_EQ(center->deliveredNotifications()[0].identifier, n.identifier());

  const std::vector<QVariantMap> closed = closeAll();
  ASSERT_EQ(closed.size(), 1u);
  const QVariantMap &shown = closed[0];
  EXPECT_EQ(shown.value("appname").toString(), QStringLiteral("Zorvane"));
  EXPECT_EQ(shown.value("summary").toString(), QStringLiteral("bob - Comment"));
  // The body is read as markup: the text's own markup characters arrive escaped.
  EXPECT_EQ(shown.value("body").toString(), QStringLiteral("web #1\nUse &lt;b&gt;tags&lt;/b&gt; &amp; entities"));
  EXPECT_EQ(shown.value("default_action_name").toString(), QStringLiteral("default"));
  EXPECT_TRUE(center->deliveredNotifications().empty()) << "closed notifications leave the record";
}

TEST_F(DBusDeliveryCheck, NormalUrgencyTimeSensitiveOrNot) {
  for (const bool timeSensitive : {true, false}) {
    SCOPED_TRACE(timeSensitive ? "time-sensitive" : "not time-sensitive");
    Config::Notifications settings = notifier.settings();
    settings.timeSensitive = timeSensitive;
    notifier.update(settings);
    // Each round uses its own number. The second round still finds the first notification in the
    // history, and the number in the body proves that the newest entry is this round's.
    const int number = timeSensitive ? 2 : 6;
    ASSERT_TRUE(runTask(notifier.deliver(commentOn(number, "plain"))));
    const std::vector<QVariantMap> closed = closeAll();
    ASSERT_FALSE(closed.empty());
    ASSERT_TRUE(closed[0].value("body").toString().startsWith(QStringLiteral("web #%1\n").arg(number)));
    // A critical notification would never expire (dunst's timeout 0). The hint only counts when it
    // travels as a byte.
    EXPECT_GT(closed[0].value("timeout").toLongLong(), 0);
  }
}

TEST_F(DBusDeliveryCheck, TheSameIdentifierReplacesTheNotificationShown) {
  // One notification delivered twice has one identifier, so the second delivery takes the place of
  // the first. With the other one that makes two entries on both sides, not three.
  const ActivityNotification first = commentOn(3, "first");
  ASSERT_TRUE(runTask(notifier.deliver(first)));
  ASSERT_TRUE(runTask(notifier.deliver(first)));
  ASSERT_TRUE(runTask(notifier.deliver(commentOn(4, "other"))));
  EXPECT_EQ(center->deliveredNotifications().size(), 2u);
  const std::vector<QVariantMap> closed = closeAll();
  EXPECT_EQ(closed.size(), 2u);
}

TEST_F(DBusDeliveryCheck, AClickHandsThePullRequestURLToTheApplication) {
  std::optional<NotificationCenter::Response> clicked;
  // The handler stores into a local variable while events are processed, so a response is seen
  // only after the event loop has run.
  center->setResponseHandler([&clicked](NotificationCenter::Response response) { clicked = std::move(response); });
  const ActivityNotification n = commentOn(5, "click me");
  ASSERT_TRUE(runTask(notifier.deliver(n)));
  // dunst shows a notification on its next redraw; click the topmost one until that happened.
  const bool arrived = waitFor([&] {
    // The index must travel as an unsigned integer, the type the method expects; a plain 0 would
    // be sent as a signed one. Once a response is in, no further click is made.
    if (!clicked)
      dunst(QStringLiteral("NotificationAction"), {QVariant::fromValue(uint(0))});
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    return clicked.has_value();
  });
  ASSERT_TRUE(arrived);
  EXPECT_EQ(clicked->identifier, n.identifier());
  EXPECT_EQ(clicked->userInfo.value("url").toString(), QStringLiteral("https://github.com/acme/web/pull/5"));
  closeAll();
}

TEST_F(DBusDeliveryCheck, TheTestNotificationIsPostedAndRecorded) {
  ASSERT_TRUE(runTask(notifier.sendTestNotification()));
  ASSERT_EQ(center->deliveredNotifications().size(), 1u);
  // Only the beginning of the identifier is fixed by this test; what follows it may differ.
  EXPECT_TRUE(center->deliveredNotifications()[0].identifier.startsWith("notification-test:"));
  const std::vector<QVariantMap> closed = closeAll();
  ASSERT_EQ(closed.size(), 1u);
  EXPECT_EQ(closed[0].value("summary").toString(), QStringLiteral("octocat - Comment"));
}
