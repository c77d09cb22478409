#include "app/shell/AppDelegate.h"

#include "app/AppState.h"
#include "app/EventClient.h"
#include "app/Feedback.h"
#include "app/GitHubNotificationPoller.h"
#include "app/RefreshCoordinator.h"
#include "app/shell/Endpoints.h"
#include "auth/AuthenticationNotifications.h"
#include "auth/GitHubCredentials.h"
#include "auth/KeychainTokenStore.h"
#include "inbox/PullRequestDeduplicator.h"
#include "menubar/InboxPopoverView.h"
#include "menubar/StatusItemController.h"
#include "notifications/ActivityNotificationCoordinator.h"
#include "platform/InfoDictionary.h"
#include "platform/NetworkHttpTransport.h"
#include "platform/WakeSource.h"
#include "settings/SettingsViewModel.h"
#include "settings/SettingsWindowController.h"

#include <QCoroTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

#include "support/FakeDesktop.h"
#include "support/FakeGitHub.h"
#include "support/FakeNotificationCenter.h"
#include "support/FakeSecretStore.h"
#include "support/FakeTimers.h"
#include "support/Patience.h"
#include "support/QtPrinters.h"
#include "support/RunTask.h"

namespace zorvane::test {
namespace {

using namespace std::chrono_literals;
using Mode = Config::AuthenticationMode;

// `gh` answering with a token, or failing when it has none.
class FakeGitHubCLI final : public ProcessRunner {
public:
  QCoro::Task<ProcessResult> run(ProcessRequest) override {
    ++runs;
    co_await QCoro::sleepFor(0ms);
    if (token.isEmpty())
      co_return ProcessResult{ProcessResult::Ending::exited, 1, {}};
    co_return ProcessResult{ProcessResult::Ending::exited, 0, token + "\n"};
  }
  QByteArray token = "gho_cli";
  int runs = 0;
};

class FakeWakeSource final : public WakeSource {
public:
  void wake() { Q_EMIT didWake(); }
};

// The delegate over the loopback GitHub, a keyring and `gh` of its own, a scripted notification
// centre and hand-moved timers; the configuration and history in a private folder.
class AppDelegateTest : public ::testing::Test {
protected:
  AppDelegateTest() {
    github.setPullRequests(FakeGitHub::generated(6, github.viewer(), QDateTime::currentDateTimeUtc()));
    github.start();
  }
  ~AppDelegateTest() override {
    delegate.reset();
    QTest::qWait(10); // lets deferred deletions run
  }

  void writeConfig(const Config &config) { ASSERT_TRUE(config.save(configPath())); }
  QString configPath() const { return dir.filePath(QStringLiteral("config.json")); }
  void storeAppCredential() {
    secrets->set({KeychainTokenStore::defaultService(), KeychainTokenStore::defaultAccount()},
                 GitHubCredentials{QStringLiteral("ghu_app"), std::nullopt, std::nullopt, std::nullopt}.encoded());
  }

  AppDelegate &launch(QStringList arguments = {}) {
    auto transport = std::make_shared<NetworkHttpTransport>();
    GitHubSession session(GitHubAuthClient(QStringLiteral("Iv1.test"), transport, github.url()),
                          std::make_shared<KeychainTokenStore>(secrets),
                          std::make_shared<GitHubCLIAuth>(QStringLiteral("/usr/bin/gh"), gh));
    AppDelegate::Services services{
        arguments,
        session,
        transport,
        github.url(),
        github.url(),
        eventBaseURL.value_or(github.url()),
        center,
        &wake,
        &opener,
        &clipboard,
        nullptr,
        nullptr,
        configPath(),
        dir.filePath(QStringLiteral("notification-history.json")),
        [this](bool enabled) { launchAtLogin.push_back(enabled); },
        &Clock::system(),
        &sleepAwareTimers,
        [this] { ++terminations; },
        [this](const QString &line) { reported += line; },
    };
    delegate = std::make_unique<AppDelegate>(std::move(services));
    delegate->applicationDidFinishLaunching();
    return *delegate;
  }
  // Launches and waits until the start-up task and the refresh it asked for have ended.
  AppDelegate &launchAndLoad(QStringList arguments = {}) {
    launch(arguments);
    EXPECT_TRUE(QTest::qWaitFor([this] { return delegate->hasFinishedStartup(); }, 10000));
    waitForRefresh();
    return *delegate;
  }
  void waitForRefresh() {
    EXPECT_TRUE(QTest::qWaitFor(
        [this] { return !delegate->refreshCoordinator()->isRunning() && delegate->state()->hasLoadedOnce(); }, 20000));
  }
  // Waits until the settings save's follow-up work and what it asked for are done.
  void settle() {
    QTest::qWait(200);
    EXPECT_TRUE(QTest::qWaitFor([this] { return !delegate->refreshCoordinator()->isRunning(); }, 20000));
  }
  bool hasPending(std::chrono::milliseconds delay) const {
    const auto delays = timers.pending();
    return std::find(delays.begin(), delays.end(), delay) != delays.end();
  }
  Config savedConfig() const { return Config::load(configPath()); }

  FakeGitHub github;
  QTemporaryDir dir;
  std::shared_ptr<FakeSecretStore> secrets = std::make_shared<FakeSecretStore>();
  std::shared_ptr<FakeGitHubCLI> gh = std::make_shared<FakeGitHubCLI>();
  std::shared_ptr<FakeNotificationCenter> center = std::make_shared<FakeNotificationCenter>();
  // None: the loopback GitHub stands in for the event service too.
  std::optional<QUrl> eventBaseURL;
  FakeWakeSource wake;
  FakeUrlOpener opener;
  FakeClipboard clipboard;
  // Timers as the application's are: a timeline that stands still while the machine sleeps, under
  // deadlines on a clock that runs on. A suspend is that clock moving alone.
  FakeClock uptime;
  FakeTimers timers{&uptime};
  SleepAwareTimers sleepAwareTimers{timers, uptime};
  std::vector<bool> launchAtLogin;
  int terminations = 0;
  QString reported;
  std::unique_ptr<AppDelegate> delegate;
};

TEST_F(AppDelegateTest, CommandLineModeLoadsTheInboxThroughPollingAndKeepsTheTimers) {
  AppDelegate &app = launchAndLoad();
  EXPECT_EQ(app.state()->inbox().totalCount(), app.state()->displayInbox().totalCount());
  EXPECT_GT(app.state()->displayInbox().totalCount(), 0);
  EXPECT_EQ(app.controller()->currentTitle().text,
            QStringLiteral("\u2009") + QString::number(app.state()->displayInbox().totalCount()));
  ASSERT_NE(app.notificationPoller(), nullptr);
  EXPECT_TRUE(app.notificationPoller()->lastCheckedAt().has_value()) << "the first poll ran at once";
  EXPECT_TRUE(app.hasNotificationTimer());
  EXPECT_TRUE(hasPending(60s)) << "the poll timer";
  EXPECT_EQ(app.refreshTimerInterval(), std::chrono::milliseconds(300s));
  EXPECT_EQ(app.eventClient()->state(), EventClient::State::disconnected);
  EXPECT_EQ(app.settingsController(), nullptr) << "signed in: no settings window";
  EXPECT_EQ(center->authorizationRequests, 1);

  // The timer asks for the next refresh.
  const int searches = github.searchCount();
  timers.advance(300s);
  waitForRefresh();
  EXPECT_GT(github.searchCount(), searches);
}

TEST_F(AppDelegateTest, WithoutACredentialSettingsOpenAndNothingIsFetched) {
  Config config;
  config.authenticationMode = Mode::githubApp;
  writeConfig(config);
  AppDelegate &app = launch({QStringLiteral("--background-settings")});
  ASSERT_NE(app.settingsController(), nullptr) << "opened at launch, behind other windows";
  SettingsWindowController *opened = app.settingsController();
  ASSERT_TRUE(QTest::qWaitFor([&] { return app.hasFinishedStartup(); }, 10000));
  EXPECT_EQ(app.settingsController(), opened) << "the start-up task shows the same window again";
  EXPECT_TRUE(opened->window()->isVisible());
  QTest::qWait(100);
  EXPECT_EQ(github.searchCount(), 0);
  EXPECT_EQ(app.notificationPoller(), nullptr);
  EXPECT_FALSE(app.hasNotificationTimer());
  EXPECT_EQ(app.eventClient()->state(), EventClient::State::disconnected);
  EXPECT_EQ(center->authorizationRequests, 0);
}

TEST_F(AppDelegateTest, GitHubAppModeWithACredentialConnectsTheEventService) {
  Config config;
  config.authenticationMode = Mode::githubApp;
  config.teams = {QStringLiteral(" Acme/Core "), QStringLiteral("not a team")};
  writeConfig(config);
  storeAppCredential();
  AppDelegate &app = launchAndLoad();
  EXPECT_NE(app.eventClient()->state(), EventClient::State::disconnected);
  EXPECT_EQ(app.eventClient()->teams(), std::vector<QString>{QStringLiteral("acme/core")});
  EXPECT_FALSE(app.hasNotificationTimer());
  EXPECT_GT(github.searchCount(), 0);
  EXPECT_EQ(gh->runs, 0);
}

TEST_F(AppDelegateTest, WithoutAnEventServiceGitHubAppModeRefreshesAndSaysSo) {
  Config config;
  config.authenticationMode = Mode::githubApp;
  writeConfig(config);
  storeAppCredential();
  eventBaseURL = QUrl();
  AppDelegate &app = launchAndLoad();
  EXPECT_GT(github.searchCount(), 0) << "the inbox still loads";
  EXPECT_EQ(app.eventClient()->state(), EventClient::State::disconnected);
  const std::vector<ConnectionDiagnostic> rows = app.connectionStatus();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], (ConnectionDiagnostic{QStringLiteral("realtime"), QStringLiteral("Realtime connection"),
                                           QStringLiteral("No event service is configured, so there is no realtime "
                                                          "connection. The inbox refreshes on its schedule."),
                                           ConnectionDiagnostic::Status::info}));

  // A wake asks for a refresh and still connects nowhere; the timer keeps refreshing.
  wake.wake();
  QTest::qWait(100);
  waitForRefresh();
  EXPECT_EQ(app.eventClient()->state(), EventClient::State::disconnected);
  const int searches = github.searchCount();
  timers.advance(300s);
  waitForRefresh();
  EXPECT_GT(github.searchCount(), searches);
}

TEST_F(AppDelegateTest, ASaveAppliesItsEffectsAndKeepsTheHiddenListOfTheState) {
  AppDelegate &app = launchAndLoad();
  AppState &state = *app.state();
  const qint64 generation = app.refreshGeneration();
  const int timersStarted = timers.started();
  // Hidden in the popover while the window holds an older copy of the configuration.
  const Config windowCopy = state.config();
  const PullRequest hidden = state.myPrs().front();
  state.hidePullRequest(hidden);
  InboxPopoverView *popover = app.controller()->popoverView();

  // Only the menu-bar style: no redraw until the refresh the save asks for.
  Config styled = windowCopy;
  styled.menuBarStyle = Config::MenuBarStyle::countOnly;
  const int searches = github.searchCount();
  app.controller()->onSettings();
  ASSERT_NE(app.settingsController(), nullptr);
  app.settingsController()->onSave(styled);
  EXPECT_TRUE(app.controller()->currentTitle().showsIcon) << "not redrawn yet";
  EXPECT_EQ(app.refreshGeneration(), generation + 1);
  EXPECT_EQ(savedConfig().menuBarStyle, Config::MenuBarStyle::countOnly) << "written before the callback returns";
  EXPECT_EQ(state.config().hiddenPullRequests.size(), 1u) << "the state's hidden list stands";
  EXPECT_EQ(savedConfig().hiddenPullRequests.size(), 1u);
  EXPECT_EQ(launchAtLogin, std::vector<bool>{false});
  EXPECT_EQ(timers.started(), timersStarted) << "same interval: the timer runs on";
  settle();
  EXPECT_GT(github.searchCount(), searches) << "the save asked for a refresh";
  EXPECT_FALSE(app.controller()->currentTitle().showsIcon) << "redrawn by that refresh";

  // A presentation setting redraws at once; a new interval replaces the timer.
  Config presented = styled;
  presented.showMoreRow = !styled.showMoreRow;
  presented.refreshMinutes = 10;
  presented.launchAtLogin = true;
  app.settingsController()->onSave(presented);
  EXPECT_EQ(popover->content().showMoreRow, presented.showMoreRow) << "redrawn at once";
  EXPECT_EQ(app.refreshTimerInterval(), std::chrono::milliseconds(600s));
  EXPECT_TRUE(hasPending(600s));
  EXPECT_FALSE(hasPending(300s));
  EXPECT_EQ(launchAtLogin, (std::vector<bool>{false, true}));
  settle();
}

TEST_F(AppDelegateTest, SwitchingModesMovesTheServicesAndClearsTheData) {
  AppDelegate &app = launchAndLoad();
  app.controller()->onSettings();
  GitHubNotificationPoller *poller = app.notificationPoller();
  ASSERT_NE(poller, nullptr);

  // To GitHub App mode, where nobody is signed in.
  Config appMode = app.state()->config();
  appMode.authenticationMode = Mode::githubApp;
  const int searches = github.searchCount();
  app.settingsController()->onSave(appMode);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !app.hasNotificationTimer(); }, test::patience));
  settle();
  EXPECT_EQ(app.state()->displayInbox().totalCount(), 0) << "the data of the other credential is gone";
  EXPECT_EQ(app.notificationPoller(), poller) << "kept, and reset";
  EXPECT_FALSE(poller->lastCheckedAt().has_value());
  EXPECT_EQ(github.searchCount(), searches) << "no credential, no refresh";
  EXPECT_EQ(app.eventClient()->state(), EventClient::State::disconnected);

  // Back: a new poller with its first poll at once, and a refresh.
  Config cliMode = appMode;
  cliMode.authenticationMode = Mode::githubCLI;
  app.settingsController()->onSave(cliMode);
  ASSERT_TRUE(QTest::qWaitFor([&] { return app.hasNotificationTimer(); }, test::patience));
  waitForRefresh();
  EXPECT_NE(app.notificationPoller(), poller);
  EXPECT_GT(app.state()->displayInbox().totalCount(), 0);
}

TEST_F(AppDelegateTest, AnAuthenticationChangeStartsOverAndAReconnectForgetsTheToolToken) {
  AppDelegate &app = launchAndLoad();
  const qint64 generation = app.refreshGeneration();
  const int runs = gh->runs;
  gh->token.clear(); // signed out of gh meanwhile

  AuthenticationNotifications::shared().postGitHubAuthenticationChanged();
  EXPECT_EQ(app.refreshGeneration(), generation + 1);
  EXPECT_FALSE(app.state()->hasLoadedOnce()) << "fetched data cleared";
  settle();
  EXPECT_EQ(gh->runs, runs) << "the cached tool token is still used";

  app.controller()->onSettings();
  app.settingsController()->onReconnect();
  EXPECT_EQ(app.refreshGeneration(), generation + 2);
  QTest::qWait(300);
  EXPECT_GT(gh->runs, runs) << "the tool runs again";
  EXPECT_FALSE(app.state()->hasLoadedOnce()) << "no credential any more: no refresh";
}

TEST_F(AppDelegateTest, AWakeRestartsOnlyAConnectedGitHubAppMode) {
  AppDelegate &app = launchAndLoad();
  const int searches = github.searchCount();
  wake.wake();
  QTest::qWait(200);
  EXPECT_EQ(app.eventClient()->state(), EventClient::State::disconnected) << "command-line-tool mode";
  EXPECT_EQ(github.searchCount(), searches);

  Config appMode = app.state()->config();
  appMode.authenticationMode = Mode::githubApp;
  app.controller()->onSettings();
  app.settingsController()->onSave(appMode);
  settle();
  storeAppCredential();
  wake.wake();
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return app.eventClient()->state() != EventClient::State::disconnected; }, test::patience));
  waitForRefresh();
  EXPECT_GT(github.searchCount(), searches);

  // After quitting nothing answers a wake, and polling and the connection have stopped.
  app.applicationWillTerminate();
  EXPECT_EQ(app.eventClient()->state(), EventClient::State::disconnected);
  wake.wake();
  QTest::qWait(100);
  EXPECT_EQ(app.eventClient()->state(), EventClient::State::disconnected);
}

TEST_F(AppDelegateTest, TheStatusItemOpensTheFeedbackLinkItWasHanded) {
  AppDelegate &app = launchAndLoad();
  ASSERT_TRUE(app.controller()->feedbackLink);
  EXPECT_EQ(app.controller()->feedbackLink(), Feedback::currentMailURL());
}

TEST_F(AppDelegateTest, AfterAWakeTheTimersRunWhatFellDueWhileAsleep) {
  AppDelegate &app = launchAndLoad();
  ASSERT_TRUE(hasPending(300s));
  ASSERT_TRUE(hasPending(60s));
  const QDateTime firstPoll = *app.notificationPoller()->lastCheckedAt();

  // Asleep for 100 seconds: the poll is overdue, the refresh is not.
  uptime.advance(100);
  wake.wake();
  timers.advance(0ms);
  ASSERT_TRUE(QTest::qWaitFor([&] { return app.notificationPoller()->lastCheckedAt() != firstPoll; }, test::patience))
      << "polled at once";
  EXPECT_TRUE(hasPending(200s)) << "the refresh timer keeps its deadline";
  EXPECT_TRUE(hasPending(60s)) << "the next poll a full interval later";

  // Asleep past the refresh's deadline too.
  const int searches = github.searchCount();
  uptime.advance(250);
  wake.wake();
  timers.advance(0ms);
  ASSERT_TRUE(QTest::qWaitFor([&] { return github.searchCount() > searches; }, test::patience)) << "refreshed at once";
  waitForRefresh();
  EXPECT_TRUE(hasPending(300s));
}

TEST_F(AppDelegateTest, QuittingStopsThePollTimer) {
  AppDelegate &app = launchAndLoad();
  ASSERT_TRUE(app.hasNotificationTimer());
  app.applicationWillTerminate();
  EXPECT_FALSE(app.hasNotificationTimer());
  EXPECT_FALSE(hasPending(60s));
  EXPECT_TRUE(app.refreshTimerInterval().has_value()) << "the refresh timer is left alone";
}

TEST_F(AppDelegateTest, QuittingWaitsForTheLastNotificationHistoryWrite) {
  AppDelegate &app = launchAndLoad();
  ActivityNotificationCoordinator *notifications = app.notificationCoordinator();
  ASSERT_NE(notifications, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return notifications->histories().size() == 1; }, 20000));
  // A save changes the rule state, which is written on the history's own thread.
  Config config = app.state()->config();
  config.notifications.rules[rawValue(Config::NotificationEvent::comment)] =
      Config::NotificationRule{true, {Config::NotificationScope::own}};
  app.controller()->onSettings();
  app.settingsController()->onSave(config);
  app.applicationWillTerminate();
  QFile file(dir.filePath(QStringLiteral("notification-history.json")));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(History::decodeFile(file.readAll()), notifications->histories());
  EXPECT_TRUE(notifications->histories().begin()->second.activeEvents.count(Config::NotificationEvent::comment));
}

TEST_F(AppDelegateTest, QuittingSavesAnEditStillWaitingForItsSaveBeforeTheHistoryIsWritten) {
  AppDelegate &app = launchAndLoad();
  ActivityNotificationCoordinator *notifications = app.notificationCoordinator();
  ASSERT_TRUE(QTest::qWaitFor([&] { return notifications->histories().size() == 1; }, 20000));
  app.controller()->onSettings();
  SettingsViewModel &model = *app.settingsController()->viewModel();
  model.notificationRules.edit([](std::map<QString, Config::NotificationRule> &rules) {
    rules[rawValue(Config::NotificationEvent::comment)] =
        Config::NotificationRule{true, {Config::NotificationScope::own}};
  });
  ASSERT_TRUE(model.hasPendingSave());
  app.applicationWillTerminate();
  EXPECT_TRUE(savedConfig().notifications.rules.count(rawValue(Config::NotificationEvent::comment)));
  QFile file(dir.filePath(QStringLiteral("notification-history.json")));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(History::decodeFile(file.readAll()), notifications->histories());
  EXPECT_TRUE(notifications->histories().begin()->second.activeEvents.count(Config::NotificationEvent::comment));
}

TEST_F(AppDelegateTest, ClearingHiddenPullRequestsWritesOnlyWhenThereAreAny) {
  AppDelegate &app = launchAndLoad();
  app.controller()->onClearHiddenPullRequests();
  EXPECT_FALSE(QFile::exists(configPath())) << "nothing to clear: no write";

  app.state()->hidePullRequest(app.state()->myPrs().front());
  app.controller()->onClearHiddenPullRequests();
  EXPECT_TRUE(app.state()->config().hiddenPullRequests.empty());
  EXPECT_TRUE(savedConfig().hiddenPullRequests.empty());
  EXPECT_TRUE(app.controller()->popoverView()->content().hiddenPullRequests.empty()) << "redrawn";
}

TEST_F(AppDelegateTest, ConnectionStatusEndsWithTheSyncAndScheduleRows) {
  Config config;
  config.refreshMinutes = 7;
  writeConfig(config);
  AppDelegate &app = launch();
  std::vector<ConnectionDiagnostic> rows = app.connectionStatus();
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[rows.size() - 2].detail, QStringLiteral("No successful inbox refresh for this connection yet."));
  EXPECT_EQ(rows.back(), (ConnectionDiagnostic{QStringLiteral("schedule"), QStringLiteral("Scheduled refresh"),
                                               QStringLiteral("Every 7 minutes, in addition to event or notification "
                                                              "hints."),
                                               ConnectionDiagnostic::Status::info}));

  ASSERT_TRUE(QTest::qWaitFor([&] { return app.hasFinishedStartup(); }, 10000));
  waitForRefresh();
  rows = app.connectionStatus();
  ASSERT_EQ(rows.size(), 3u) << "the poller's row first";
  EXPECT_EQ(rows[0].id, QStringLiteral("poller"));
  const ConnectionDiagnostic &sync = rows[1];
  EXPECT_EQ(sync.id, QStringLiteral("sync"));
  EXPECT_EQ(sync.status, ConnectionDiagnostic::Status::success);
  EXPECT_TRUE(sync.detail.startsWith(QLatin1String("Last successful refresh ")));
  EXPECT_TRUE(sync.detail.endsWith(QStringLiteral(". %1 visible PRs.").arg(app.state()->displayInbox().totalCount())));

  // The settings window asks through its callback.
  app.controller()->onSettings();
  EXPECT_EQ(runTask(app.settingsController()->onConnectionStatus()), rows);
}

TEST_F(AppDelegateTest, ANotificationClickOpensItsPullRequest) {
  launchAndLoad();
  const QString link = QStringLiteral("https://github.com/acme/web/pull/7");
  const struct {
    const char *label;
    QVariant url;
    bool opens;
  } cases[] = {
      {"a web link as text", link, true},
      {"not text", QUrl(link), false},
      {"a local file", QStringLiteral("file:///etc/passwd"), false},
      {"not a link", QStringLiteral("http://exa mple.com/%zz"), false},
      {"no link at all", QVariant(), false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    opener.opened.clear();
    NotificationCenter::Request request;
    request.identifier = QStringLiteral("n");
    if (c.url.isValid())
      request.userInfo.insert(QStringLiteral("url"), c.url);
    center->click(request);
    EXPECT_EQ(opener.opened.size(), c.opens ? 1u : 0u);
  }
}

TEST_F(AppDelegateTest, TheSmokeTestPostsOneNotificationReportsAndQuits) {
  Config config;
  config.notifications.enabled = false;
  writeConfig(config);
  AppDelegate &app = launch({QStringLiteral("--send-test-notification")});
  EXPECT_EQ(app.state(), nullptr);
  EXPECT_EQ(app.controller(), nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return center->added.size() == 1; }, test::patience))
      << "sent even with notifications off";
  EXPECT_TRUE(center->added.front().identifier.startsWith(QLatin1String("notification-test:")));
  EXPECT_EQ(terminations, 0) << "waits first";
  timers.advance(3s);
  ASSERT_TRUE(QTest::qWaitFor([&] { return terminations == 1; }, test::patience));
  EXPECT_EQ(reported, QStringLiteral("notification delivered; attachments=0\n"));
  EXPECT_EQ(github.requestCount(), 0);
  EXPECT_TRUE(timers.pending().empty()) << "no timers";

  // The click on it opens the sample pull request without a status item.
  center->click(center->added.front());
  EXPECT_EQ(opener.opened.size(), 1u);
}

TEST_F(AppDelegateTest, TheSmokeTestReportsAFailedDelivery) {
  center->authorization = {false, std::nullopt};
  launch({QStringLiteral("--send-test-notification")});
  QTest::qWait(50);
  timers.advance(3s);
  ASSERT_TRUE(QTest::qWaitFor([&] { return terminations == 1; }, test::patience));
  EXPECT_EQ(reported, QStringLiteral("notification delivery failed\n"));
}

// ---- Values ----

TEST(AppDelegateValues, EventBaseURLComesFromTheBuildValueOnlyWhenItIsAnHttpsURLWithAHost) {
  // Anything else names no service at all: there is no built-in one to send the token to.
  const QUrl none;
  const struct {
    const char *label;
    QVariant value;
    QUrl expected;
  } cases[] = {
      {"absent", QVariant(), none},
      {"https with a path", QStringLiteral("https://events.example.com/v2/"),
       QUrl(QStringLiteral("https://events.example.com/v2/"))},
      {"http", QStringLiteral("http://events.example.com"), none},
      {"upper-case scheme", QStringLiteral("HTTPS://events.example.com"), none},
      {"no host", QStringLiteral("https:///path"), none},
      {"not a URL", QStringLiteral("https://exa mple.com"), none},
      {"a number", QVariant(42), none},
      {"a Boolean", QVariant(true), none},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(AppDelegate::eventBaseURL(c.value), c.expected);
  }
  const std::map<QString, QVariant> staging{
      {QStringLiteral("ZorvaneEventsBaseURL"), QStringLiteral("https://staging.example.org")}};
  EXPECT_EQ(AppDelegate::configuredEventBaseURL(InfoDictionary(staging)),
            QUrl(QStringLiteral("https://staging.example.org")));
  EXPECT_TRUE(AppDelegate::configuredEventBaseURL(InfoDictionary()).isEmpty()) << "a build that names none";
}

TEST(AppDelegateValues, SectionLimitsAndTimerInterval) {
  Config config;
  config.sections.reviewRequests.maxRows = 15;
  config.sections.assigned.maxRows = 10;
  config.sections.mentioned.maxRows = 40;
  config.myTeam.maxRows = 3;
  config.following.maxRows = 4;
  config.inboxPresentation.teamAttentionMaxRows = 5;
  config.inboxPresentation.botPRMaxRows = 6;
  config.sections.myOpen.maxRows = 7;
  EXPECT_EQ(AppDelegate::inboxSectionLimits(config), (std::map<QString, qint64>{{QStringLiteral("my-team"), 3},
                                                                                {QStringLiteral("my-prs"), 7},
                                                                                {QStringLiteral("my-attention"), 15},
                                                                                {QStringLiteral("team-attention"), 5},
                                                                                {QStringLiteral("bots"), 6},
                                                                                {QStringLiteral("following"), 4}}));

  EXPECT_EQ(AppDelegate::refreshInterval(0), 60s);
  EXPECT_EQ(AppDelegate::refreshInterval(-5), 60s);
  EXPECT_EQ(AppDelegate::refreshInterval(5), 300s);
  EXPECT_EQ(AppDelegate::refreshInterval(5000), 86400s);
}

TEST(AppDelegateValues, EventTeamsAreTheConfiguredThenTheDiscoveredOnesNormalized) {
  Config config;
  config.teams = {QStringLiteral("Acme/Web"), QStringLiteral("bad")};
  EXPECT_EQ(AppDelegate::eventTeams(config, {QStringLiteral("acme/web"), QStringLiteral("acme/api")}),
            (std::vector<QString>{QStringLiteral("acme/web"), QStringLiteral("acme/api")}));
}

TEST(Endpoints, EnvironmentValuesReplaceTheDefaultsOnlyWhereATokenMayGo) {
  const Endpoints defaults{QUrl(QStringLiteral("https://api.github.com")), QUrl(QStringLiteral("https://github.com")),
                           QUrl(QStringLiteral("https://events.zorvane.dev"))};
  const struct {
    const char *value;
    bool accepted;
  } cases[] = {
      {"http://127.0.0.1:8080", true},
      {"http://localhost:1234/api", true},
      {"https://ghe.example.com/api/v3", true},
      {"http://ghe.example.com", false},
      {"ftp://127.0.0.1", false},
      {"file:///etc/passwd", false},
      {"not a url at all", false},
      {"", false},
      {"https://api.github.com@evil.example/api", false},
      {"https://user:s3cret@api.example.com", false},
      {"http://user:s3cret@127.0.0.1:8080", false},
      {"https://user:s3 cret@api.example.com", false},
      {"https://@api.example.com", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.value);
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("ZORVANE_GITHUB_API_URL"), QString::fromLatin1(c.value));
    QStringList errors;
    const Endpoints endpoints = Endpoints::fromEnvironment(environment, defaults, &errors);
    EXPECT_EQ(endpoints.gitHubAPI, c.accepted ? QUrl(QString::fromLatin1(c.value)) : defaults.gitHubAPI);
    EXPECT_EQ(errors.size(), c.accepted ? 0 : 1);
    // A refused value is shown, but never its password.
    for (const QString &error : std::as_const(errors))
      EXPECT_FALSE(error.contains(QLatin1String("cret"))) << error.toStdString();
    EXPECT_EQ(endpoints.gitHubWeb, defaults.gitHubWeb);
    EXPECT_EQ(endpoints.events, defaults.events);
  }
  QProcessEnvironment all;
  all.insert(QStringLiteral("ZORVANE_GITHUB_WEB_URL"), QStringLiteral("http://127.0.0.1:1"));
  all.insert(QStringLiteral("ZORVANE_EVENTS_URL"), QStringLiteral("http://127.0.0.1:2"));
  const Endpoints endpoints = Endpoints::fromEnvironment(all, defaults, nullptr);
  EXPECT_EQ(endpoints.gitHubWeb, QUrl(QStringLiteral("http://127.0.0.1:1")));
  EXPECT_EQ(endpoints.events, QUrl(QStringLiteral("http://127.0.0.1:2")));
}

} // namespace
} // namespace zorvane::test
