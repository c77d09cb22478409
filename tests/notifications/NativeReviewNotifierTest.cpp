/*
 * Drives the notifier against a fake notification center and checks what it posts, what it answers
 * and what it logs. A delivery passes several gates: the current settings, the availability of the
 * service, the permission, and the service's own acceptance. The answer matters as much as the
 * post: true means the notification is dealt with, even if nothing was shown, and false means it
 * was not and can be offered again. The tests steer the fake's results and hooks and read back the
 * requests it recorded.
 */
#include "notifications/NativeReviewNotifier.h"

#include <QRegularExpression>

#include <utility>

#include <gtest/gtest.h>

#include "NotificationTestData.h"
#include "support/FakeClock.h"
#include "support/FakeNotificationCenter.h"
#include "support/LogCapture.h"
#include "support/RunTask.h"

using namespace zorvane;
using namespace zorvane::test;

namespace {

const QString category = QStringLiteral("dev.zorvane.app.notifications");

class NativeReviewNotifierTest : public ::testing::Test {
protected:
  FakeClock clock;
  // Shared with the notifier, so a test can change the fake's behaviour after the notifier has
  // been built. Tests reset it by assigning a new value to the object; replacing the pointer would
  // leave the notifier with the old one.
  std::shared_ptr<FakeNotificationCenter> center = std::make_shared<FakeNotificationCenter>();
  // Must stay below `clock` and `center`: members are initialised in the order of their
  // declaration, and this one takes both.
  NativeReviewNotifier notifier{center, clock};
  ActivityNotification comment{makePullRequest("acme/web", 7),
                               {event(Event::comment, "IC_1", minutes(-1), "bob", "Ship it")}};

  // The initial settings have no rules, and without one for "comment" the sample notification
  // would not be posted. One test also calls this by hand to return to a known state.
  void SetUp() override {
    Config::Notifications settings = NativeReviewNotifier::initialSettings();
    settings.rules["comment"] = rule({NotificationScope::tracked});
    notifier.update(settings);
  }

  bool deliver(const ActivityNotification &n) { return runTask(notifier.deliver(n)); }
  bool sendTest() { return runTask(notifier.sendTestNotification()); }
  // Calls update() even if `change` does nothing, and the notifier treats that as a settings
  // change as well; the test of changes made while waiting depends on it.
  void changeSettings(const std::function<void(Config::Notifications &)> &change) {
    Config::Notifications settings = notifier.settings();
    change(settings);
    notifier.update(settings);
  }
};

} // namespace

TEST_F(NativeReviewNotifierTest, InitialSettings) {
  const NativeReviewNotifier fresh(center, clock);
  const Config::Notifications &s = fresh.settings();
  EXPECT_TRUE(s.enabled);
  EXPECT_TRUE(s.playSound);
  EXPECT_TRUE(s.timeSensitive);
  EXPECT_FALSE(s.includeOwnActivity);
  EXPECT_TRUE(s.rules.empty());
  EXPECT_FALSE(s.scope.has_value());
  EXPECT_EQ(s.filters, Config::Filters::notificationDefaults());
  // The revision starts at 0, before any update().
  EXPECT_EQ(fresh.settingsRevision(), 0);
}

TEST_F(NativeReviewNotifierTest, APostedNotificationCarriesItsTextsAndThePullRequestURL) {
  LogCapture log(category);
  EXPECT_TRUE(deliver(comment));
  ASSERT_EQ(center->added.size(), 1u);
  // A copy, because the second delivery below appends to `added` and may move its elements, which
  // would leave a reference dangling.
  const NotificationCenter::Request request = center->added[0];
  EXPECT_EQ(request.identifier, comment.identifier());
  EXPECT_EQ(request.title, QStringLiteral("bob - Comment"));
  EXPECT_EQ(request.subtitle, QStringLiteral("web #7"));
  EXPECT_EQ(request.body, QStringLiteral("Ship it"));
  EXPECT_TRUE(request.playSound);
  EXPECT_TRUE(request.timeSensitive);
  EXPECT_EQ(request.relevanceScore, 1.0);
  EXPECT_EQ(request.userInfo, (QVariantMap{{"url", "https://github.com/acme/web/pull/7"}}));
  EXPECT_EQ(request.threadIdentifier, QStringLiteral("https://github.com/acme/web/pull/7"));
  EXPECT_EQ(center->soundRequested, std::vector<bool>{true});
  ASSERT_EQ(log.messages().size(), 1u);
  EXPECT_EQ(log.messages()[0].type, QtInfoMsg);
  EXPECT_EQ(log.messages()[0].text, QStringLiteral("Notification enqueued; attachmentCount=0"));

  SCOPED_TRACE("the same group again keeps its identifier");
  EXPECT_TRUE(deliver(comment));
  EXPECT_EQ(center->added[1].identifier, request.identifier);
}

TEST_F(NativeReviewNotifierTest, PostedTextsShowInTheirWrittenOrderAndWhole) {
  ActivityNotification tricky = comment;
  // U+202E and U+2067 are invisible characters that reverse the order in which the following text
  // is shown, and U+202C ends such a stretch. They are put in the repository, the actor and the
  // body, and must be gone from all three posted texts.
  tricky.pullRequest.repo = QStringLiteral("acme/w\u202Eeb");
  tricky.events[0].actor = QStringLiteral("b\u2067ob");
  tricky.events[0].body = QStringLiteral("Fix \u202Egnp.exe\u202C");
  tricky.pullRequest.number = 8;
  // A NUL character can end a text early where it is passed on as a C string. It has to arrive as
  // U+FFFD, with "here" still behind it.
  const QString cut = QStringLiteral("cut") + QChar(0) + QStringLiteral("here");
  // This event has no body of its own, so the pull request's title is posted as the body, which
  // brings `cut` into the request.
  ActivityNotification titled{tricky.pullRequest, {event(Event::commits, "C_1", minutes(-1), "bob")}};
  titled.pullRequest.title = cut;
  // The fixture allows only comments; without this rule the second notification would be answered
  // with true but not posted.
  changeSettings([](Config::Notifications &s) { s.rules["commits"] = rule({NotificationScope::tracked}); });
  EXPECT_TRUE(deliver(tricky));
  EXPECT_TRUE(deliver(titled));
  ASSERT_EQ(center->added.size(), 2u);
  EXPECT_EQ(center->added[0].title, QStringLiteral("bob - Comment"));
  EXPECT_EQ(center->added[0].subtitle, QStringLiteral("web #8"));
  EXPECT_EQ(center->added[0].body, QStringLiteral("Fix gnp.exe"));
  EXPECT_EQ(center->added[1].body, QStringLiteral("cut\uFFFDhere"));
}

TEST_F(NativeReviewNotifierTest, SoundAndUrgencyFollowTheSettings) {
  changeSettings([](Config::Notifications &s) {
    s.playSound = false;
    s.timeSensitive = false;
  });
  EXPECT_TRUE(deliver(comment));
  EXPECT_FALSE(center->added.at(0).playSound);
  EXPECT_FALSE(center->added.at(0).timeSensitive);
  // The sound setting also goes into the permission request, not only into the posted
  // notification.
  EXPECT_EQ(center->soundRequested, std::vector<bool>{false});
}

TEST_F(NativeReviewNotifierTest, TheCurrentSettingsDecideWhetherAQueuedNotificationIsStillShown) {
  ActivityNotification draft = comment;
  draft.pullRequest.isDraft = true;
  // `answer` and `posted` are separate because a notification that the settings rule out is
  // answered with true: it is finished with, and keeping it queued would only offer it again.
  struct Case {
    const char *label;
    std::function<void(Config::Notifications &)> change;
    ActivityNotification notification;
    bool answer;
    bool posted;
  };
  const std::vector<Case> cases = {
      {"comment rule switched off after queueing", [](auto &s) { s.rules.erase("comment"); }, comment, true, false},
      {"now a draft while drafts are hidden", [](auto &) {}, draft, true, false},
      {"drafts shown", [](auto &s) { s.filters.hideDrafts = false; }, draft, true, true},
      {"no events", [](auto &) {}, ActivityNotification{comment.pullRequest, {}}, true, false},
      {"notifications off", [](auto &s) { s.enabled = false; }, comment, true, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    // Undoes the previous case's change. Without it the comment rule erased by the first case
    // would still be missing in the third, which expects a post.
    SetUp();
    changeSettings(c.change);
    center->added.clear();
    EXPECT_EQ(deliver(c.notification), c.answer);
    EXPECT_EQ(center->added.size(), c.posted ? 1u : 0u);
  }
}

TEST_F(NativeReviewNotifierTest, ASettingsChangeWhileWaitingPostsNothing) {
  // Each entry points to a member of the fake, the hook that runs during one of the two waits, so
  // the same steps test a change at either point.
  const std::vector<std::pair<const char *, std::function<void()> FakeNotificationCenter::*>> waits = {
      {"for the service", &FakeNotificationCenter::duringAvailabilityCheck},
      {"for permission", &FakeNotificationCenter::duringAuthorization},
  };
  for (const auto &[label, hook] : waits) {
    SCOPED_TRACE(label);
    *center = FakeNotificationCenter();
    bool changed = false;
    (*center).*hook = [this, &changed] {
      // std::exchange returns the old value, so only the first call changes the settings. The hook
      // runs again during the second delivery, which would otherwise fail in the same way.
      if (!std::exchange(changed, true))
        changeSettings([](auto &) {});
    };
    // The settings checked before the wait no longer hold, so the notifier gives up with false
    // instead of posting under outdated rules.
    EXPECT_FALSE(deliver(comment));
    EXPECT_TRUE(center->added.empty());
    EXPECT_TRUE(deliver(comment)) << "offered again under the new settings";
  }
}

TEST_F(NativeReviewNotifierTest, FailuresAnswerFalseAndAreLogged) {
  struct Case {
    const char *label;
    std::function<void(FakeNotificationCenter &)> setup;
    QString log;
  };
  // In `authorization`, the first value says whether permission was granted and the second holds
  // an error if the request itself failed. A plain refusal and a failed request are logged with
  // different texts.
  const std::vector<Case> cases = {
      {"permission not granted",
       [](auto &c) {
         c.authorization = {false, std::nullopt};
       },
       "Notification was not enqueued because authorization is not granted"},
      {"permission request failed",
       [](auto &c) {
         c.authorization = {false, NotificationCenter::Error{"org.freedesktop.DBus.Error.NoReply", 4}};
       },
       "Notification authorization request failed; domain=org.freedesktop.DBus.Error.NoReply code=4"},
      {"rejected by the service",
       [](auto &c) {
         c.addError = NotificationCenter::Error{"org.freedesktop.DBus.Error.Failed", 1};
       },
       "Notification enqueue failed; domain=org.freedesktop.DBus.Error.Failed code=1"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    *center = FakeNotificationCenter();
    c.setup(*center);
    LogCapture log(category);
    EXPECT_FALSE(deliver(comment));
    EXPECT_FALSE(sendTest());
    EXPECT_TRUE(center->added.empty());
    // One message from the delivery and one from the test notification. Only the first is compared
    // with the expected text.
    ASSERT_EQ(log.count(QtCriticalMsg), 2);
    EXPECT_EQ(log.messages()[0].text, c.log);
  }
}

TEST_F(NativeReviewNotifierTest, WithoutANotificationServiceNothingIsPostedOrLogged) {
  center->available = false;
  LogCapture log(category);
  EXPECT_FALSE(deliver(comment));
  EXPECT_FALSE(sendTest());
  runTask(notifier.requestAuthorization());
  // A missing service is noticed before permission is asked for, and it counts as a normal
  // condition, not as an error to log.
  EXPECT_EQ(center->authorizationRequests, 0);
  EXPECT_TRUE(center->added.empty());
  EXPECT_TRUE(log.messages().empty());
}

TEST_F(NativeReviewNotifierTest, TheTestNotificationIsAlwaysANewOneEvenWithNotificationsOff) {
  changeSettings([](auto &s) { s.enabled = false; });
  EXPECT_TRUE(sendTest());
  EXPECT_TRUE(sendTest());
  ASSERT_EQ(center->added.size(), 2u);
  const NotificationCenter::Request request = center->added[0];
  // The prefix is followed by a UUID in upper-case hexadecimal, 8-4-4-4-12 digits. A fresh one
  // each time keeps the second test notification apart from the first, whereas a repeated comment
  // notification keeps its identifier.
  static const QRegularExpression identifier(
      QStringLiteral("^notification-test:[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
  EXPECT_TRUE(identifier.match(request.identifier).hasMatch()) << request.identifier.toStdString();
  EXPECT_NE(center->added[1].identifier, request.identifier);
  EXPECT_EQ(request.title, QStringLiteral("octocat - Comment"));
  EXPECT_EQ(request.subtitle, QStringLiteral("zorvane #184"));
  EXPECT_EQ(request.body, QStringLiteral("Looks good. Can we add a test for the empty state?"));
  EXPECT_EQ(request.userInfo.value("url").toString(), NativeReviewNotifier::sampleURL);
}

// Each block ends its log capture before the next one starts, so messages()[0] belongs to the call
// made in that block.
TEST_F(NativeReviewNotifierTest, RequestAuthorizationAsksOnlyWhenEnabledAndLogsTheAnswer) {
  {
    LogCapture log(category);
    runTask(notifier.requestAuthorization());
    EXPECT_EQ(center->authorizationRequests, 1);
    ASSERT_EQ(log.messages().size(), 1u);
    EXPECT_EQ(log.messages()[0].text, QStringLiteral("Notification authorization checked; granted=true"));
  }
  {
    // An error turns the informational message into a critical one with the error's domain and
    // code.
    center->authorization = {false, NotificationCenter::Error{"org.example.Broken", 7}};
    LogCapture log(category);
    runTask(notifier.requestAuthorization());
    ASSERT_EQ(log.messages().size(), 1u);
    EXPECT_EQ(log.messages()[0].type, QtCriticalMsg);
    EXPECT_EQ(log.messages()[0].text,
              QStringLiteral("Notification authorization failed; domain=org.example.Broken code=7"));
  }
  changeSettings([](auto &s) { s.enabled = false; });
  runTask(notifier.requestAuthorization());
  // Still the two requests from above: with notifications off, the third call does not reach the
  // center.
  EXPECT_EQ(center->authorizationRequests, 2);
}
