/*
 * Drives an AboutTab widget through sign-in, sign-out, connection checks, live status rows, the
 * diagnostics report and its links, with fakes at its edges. A test prepares the fixture's config,
 * OAuth double, secret store or gate, then calls make(), which assembles the view model, the
 * environment and the tab from that state. The tab's work runs as coroutines on the Qt event loop,
 * so tests wait for a condition and then read the tab's accessors. The tab's refresh interval
 * moves when a test advances the fake timers, while sign-in polls run on one-millisecond timers.
 * Counters and recorded lists on the fixture show what the tab asked of the outside.
 */
#include "settings/AboutTab.h"
#include "app/AppUpdater.h"
#include "auth/GitHubCLIAuth.h"
#include "auth/GitHubCredentials.h"
#include "auth/GitHubSession.h"
#include "auth/KeychainTokenStore.h"
#include "platform/NetworkHttpTransport.h"
#include "settings/SettingsView.h"
#include "settings/SettingsViewModel.h"
#include "settings/SettingsWindowController.h"
#include "support/FakeCommand.h"
#include "support/FakeDesktop.h"
#include "support/FakeHttpTransport.h"
#include "support/FakeSecretStore.h"
#include "support/FakeSoftwareUpdater.h"
#include "support/FakeTimers.h"
#include "support/ManualGate.h"
#include "support/OAuthServerDouble.h"
#include "support/Screenshots.h"

#include <QApplication>
#include <QComboBox>
#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace zorvane;
using namespace zorvane::test;
using namespace std::chrono_literals;
using Mode = Config::AuthenticationMode;
using Rows = std::vector<ConnectionDiagnostic>;

namespace {

// `gh` printing a token.
class TokenRunner final : public ProcessRunner {
public:
  // Suspends once even though the delay is zero, so the caller gets its answer from the event loop
  // and not inside its own call. signedIn is read after that, so its value at resume time decides
  // the answer.
  QCoro::Task<ProcessResult> run(ProcessRequest) override {
    ++runs;
    co_await QCoro::sleepFor(0ms);
    if (!signedIn) // as `gh auth token` answers before `gh auth login`
      co_return ProcessResult{ProcessResult::Ending::exited, 1, {}};
    // The output ends in a newline, as a printed line does, so the token is gho_cli once that is
    // stripped.
    co_return ProcessResult{ProcessResult::Ending::exited, 0, "gho_cli\n"};
  }
  int runs = 0;
  bool signedIn = true;
};

// Every wait lasts a moment, whatever it asks for: sign-in's polls follow each other at once.
class QuickTimers final : public Timers {
public:
  // Drops the requested interval and passes the callback on to the system timers with 1 ms, so
  // real time still passes but a long poll interval costs the test nothing.
  std::unique_ptr<Pending> start(std::chrono::milliseconds, std::function<void()> fire) override {
    return Timers::system().start(1ms, std::move(fire));
  }
};

// Plays the app's live status source. The call is counted before the gate, so a test can see that
// a request was made while its answer is still held back. The shared pointers are taken by value,
// which keeps the counter and the gate alive in the coroutine frame even if the fixture goes
// first.
QCoro::Task<Rows> liveRows(std::shared_ptr<int> calls, std::shared_ptr<ManualGate> gate) {
  ++*calls;
  if (gate)
    co_await gate->wait();
  co_return Rows{{QStringLiteral("sync"), QStringLiteral("Inbox sync"), QStringLiteral("No successful inbox refresh."),
                  ConnectionDiagnostic::Status::info}};
}

// Counts at once but finishes a moment later, which leaves a window in which the tab can be seen
// busy, as ReconnectAndRefreshInbox needs right after its click.
QCoro::Task<void> counted(std::shared_ptr<int> calls) {
  ++*calls;
  co_await QCoro::sleepFor(1ms);
}

const QString deniedText = QStringLiteral("GitHub authorization was denied.");

// Owns everything the tab talks to. Members are destroyed in reverse order of declaration, so the
// tab goes before the model, and both go before the session, fakes and counters they were given.
// Keep tab last when adding members.
class AboutTabTest : public ::testing::Test {
protected:
  AboutTabTest() {
    // The gh file just has to be found: its script does nothing, and what the tool prints comes
    // from runner.
    EXPECT_TRUE(writeFakeCommand(bin.filePath(QStringLiteral("gh")), "#!/bin/sh\n"));
    // The catch-all route answers with 500, so requests made through this transport come to an end
    // without a network.
    transport->route([](const HttpRequest &) { return true; },
                     [](const HttpRequest &) { return FakeHttpTransport::response(500); });
  }
  ~AboutTabTest() override {
    // What the tab started ends with it; let the last answers arrive while everything is here.
    tab.reset();
    // Members outlive the destructor body, so a coroutine resumed during these 50 ms still finds
    // the session, the stores and the counters.
    QTest::qWait(50);
  }

  // Sign-in goes through NetworkHttpTransport to the root of the OAuth double, apart from the fake
  // transport that the tab's environment gets. The session member is initialised by this call, so
  // it must stay declared after oauth, secrets, bin, runner, clock and quickTimers.
  GitHubSession makeSession() {
    return GitHubSession(
        GitHubAuthClient(QStringLiteral("Iv1.test"), std::make_shared<NetworkHttpTransport>(), oauth.webRoot()),
        std::make_shared<KeychainTokenStore>(secrets),
        std::make_shared<GitHubCLIAuth>(bin.filePath(QStringLiteral("gh")), runner), clock, quickTimers);
  }

  // Builds the model and the tab for one starting mode. Set loaded.scope and similar values before
  // the call, since loaded is handed to the model here. With ghOnPath false, PATH names a
  // directory that does not hold the fixture's gh.
  void make(Mode mode, bool ghOnPath = true) {
    loaded.authenticationMode = mode;
    model = std::make_unique<SettingsViewModel>(loaded);
    model->onSave = [this](const Config &c) { saves.push_back(c); };
    SettingsEnvironment env;
    // The tab works on a copy of the session while tests read the original, for example its
    // authenticationMode() after a sign-in, so copies have to share their state.
    const GitHubSession s = session;
    env.session = [s] { return s; };
    env.transport = transport;
    env.urlOpener = &opener;
    env.clipboard = &clipboard;
    env.updater = updater.get();
    // This version surfaces twice: as "Version 1.2.3" in a label and as "Zorvane 1.2.3" at the
    // head of the diagnostics report.
    env.info = InfoDictionary({{"CFBundleShortVersionString", QStringLiteral("1.2.3")}});
    env.processEnvironment.insert(QStringLiteral("PATH"), ghOnPath ? bin.path() : QStringLiteral("/nonexistent"));
    env.clock = &clock;
    // These timers stand still until a test advances them, so the live status refresh cannot fire
    // unasked during a wait.
    env.timers = &timers;
    env.quit = [this] { ++quits; };
    // The callbacks capture this and read statusGate and the counters anew on each call, so a gate
    // set before a request applies to it. It also means the tab must not outlive the fixture.
    tab = std::make_unique<AboutTab>(
        *model, env, [this] { return liveRows(statusCalls, statusGate); }, [this] { return counted(reconnects); },
        [this] { return counted(inboxRefreshes); });
    tab->resize(1020, 900);
  }
  // Puts an encoded credential straight into the fake store, under the default service and account
  // of KeychainTokenStore, so the session finds a GitHub App authorization without a sign-in
  // having run.
  void storeCredentials() {
    GitHubCredentials credentials;
    credentials.accessToken = QStringLiteral("ghu_stored");
    secrets->set({KeychainTokenStore::defaultService(), KeychainTokenStore::defaultAccount()}, credentials.encoded());
  }
  // Runs the event loop until the condition holds, for at most 10 seconds, and returns false on
  // timeout. Callers wrap it in ASSERT_TRUE, so a test stops there instead of reading a state that
  // did not come.
  bool waitFor(const std::function<bool()> &condition) { return QTest::qWaitFor(condition, 10000); }

  Config loaded;
  FakeClock clock;
  FakeTimers timers{&clock};
  QuickTimers quickTimers;
  QTemporaryDir bin;
  OAuthServerDouble oauth;
  std::shared_ptr<FakeSecretStore> secrets = std::make_shared<FakeSecretStore>();
  std::shared_ptr<TokenRunner> runner = std::make_shared<TokenRunner>();
  std::shared_ptr<FakeHttpTransport> transport = std::make_shared<FakeHttpTransport>();
  GitHubSession session = makeSession();
  FakeUrlOpener opener;
  FakeClipboard clipboard;
  FakeSoftwareUpdaterFactory updaters;
  std::unique_ptr<AppUpdater> updater =
      std::make_unique<AppUpdater>(InfoDictionary(), QStringLiteral("/usr/bin"), updaters.make());
  std::shared_ptr<int> statusCalls = std::make_shared<int>(0);
  // Null by default, which lets liveRows() answer without waiting.
  std::shared_ptr<ManualGate> statusGate;
  std::shared_ptr<int> reconnects = std::make_shared<int>(0);
  std::shared_ptr<int> inboxRefreshes = std::make_shared<int>(0);
  int quits = 0;
  std::vector<Config> saves;
  std::unique_ptr<SettingsViewModel> model;
  std::unique_ptr<AboutTab> tab;
};

} // namespace

// The status starts as "Checking…", so a different text is the signal that the lookup has
// answered. A token from the tool is enough for "Available"; since nothing has been verified yet,
// the text still asks for a check.
TEST_F(AboutTabTest, CommandLineToolModeShowsTheToolAndItsCredential) {
  make(Mode::githubCLI);
  EXPECT_EQ(tab->authStatus(), "Checking\u2026");
  tab->show();
  ASSERT_TRUE(waitFor([&] { return tab->authStatus() != "Checking\u2026"; }));
  EXPECT_EQ(tab->authStatus(), "Available, run Check connection to verify");
  EXPECT_EQ(tab->authStatusLabel()->text(), tab->authStatus());
  EXPECT_EQ(tab->connectionMethodPicker()->currentText(), "GitHub CLI");
  EXPECT_EQ(tab->cliInstalledLabel()->text(), "Installed");
  EXPECT_TRUE(tab->refreshStatusButton()->isVisible());
  EXPECT_FALSE(tab->signInButton()->isVisible());
  const ConnectionDiagnostic row = tab->cliRow();
  EXPECT_EQ(row.id, "cli");
  EXPECT_EQ(row.title, "GitHub CLI executable");
  // The detail is the path at which the tool was found, which ties the result to the fixture's
  // directory and not to a gh installed on the machine.
  EXPECT_EQ(row.detail, bin.filePath(QStringLiteral("gh")));
  EXPECT_EQ(row.status, ConnectionDiagnostic::Status::success);
}

TEST_F(AboutTabTest, WithoutTheToolTheStatusSaysSo) {
  // An empty environment offers no PATH, so a hit here means the lookup also finds the tool in
  // other ways, and the missing-tool state cannot be produced on this machine.
  if (GitHubCLIAuth::locateExecutable(QProcessEnvironment()))
    GTEST_SKIP() << "gh is installed on this machine";
  make(Mode::githubCLI, false);
  tab->show();
  ASSERT_TRUE(waitFor([&] { return tab->authStatus() != "Checking\u2026"; }));
  EXPECT_EQ(tab->authStatus(), "GitHub CLI not installed");
  EXPECT_EQ(tab->cliInstalledLabel()->text(), "Not installed");
  const ConnectionDiagnostic row = tab->cliRow();
  EXPECT_EQ(row.detail, "Not installed. Install GitHub CLI, then run gh auth login --hostname github.com.");
  EXPECT_EQ(row.status, ConnectionDiagnostic::Status::failure);
}

TEST_F(AboutTabTest, ASignedOutToolIsExplainedWithItsCommandInTheCodeFace) {
  runner->signedIn = false;
  make(Mode::githubCLI);
  tab->show();
  tab->runChecks(false);
  ASSERT_TRUE(waitFor([&] { return !tab->isChecking() && !tab->checks().empty(); }));
  const QString description = QStringLiteral("GitHub CLI is not authenticated. Run `gh auth login` in a terminal.");
  // The stored detail keeps its backticks; turning them into a code face is left to the label, so
  // both forms are checked.
  ASSERT_EQ(tab->checks().front().detail, description);
  QLabel *shown = nullptr;
  // The label is found by its text among the visible ones, and polled for, because the widget may
  // follow the result a little later.
  ASSERT_TRUE(waitFor([&] {
    for (QLabel *label : tab->findChildren<QLabel *>())
      if (label->isVisible() && label->text().contains(QLatin1String("not authenticated")))
        shown = label;
    return shown != nullptr;
  }));
  EXPECT_EQ(shown->textFormat(), Qt::RichText);
  // The spaces inside the command become non-breaking, so a narrow row cannot split gh auth login
  // over two lines.
  EXPECT_TRUE(shown->text().contains(QLatin1String("<code>gh&nbsp;auth&nbsp;login</code>"))) << shown->text().toStdString();
  EXPECT_FALSE(shown->text().contains(QLatin1Char('`')));
  saveScreenshots(*tab, QStringLiteral("settings-about-cli-signed-out"));
}

TEST_F(AboutTabTest, SignInCopiesTheCodeOpensThePageAndChecksTheConnection) {
  oauth.setDeviceCodeAnswer({200, OAuthServerDouble::deviceCode("dc_1", 900, 1)});
  // The first poll is told to go on waiting and the second gets the token after 300 ms. That delay
  // holds the sign-in open long enough to look at the code, the clipboard and the opened page.
  oauth.enqueueTokenAnswer({200, OAuthServerDouble::error("authorization_pending")});
  oauth.enqueueTokenAnswer({200, OAuthServerDouble::token("ghu_new"), 300ms});
  make(Mode::githubApp);
  tab->show();
  ASSERT_TRUE(waitFor([&] { return tab->authStatus() == "Not available, sign in first"; }));

  QTest::mouseClick(tab->signInButton(), Qt::LeftButton);
  // No wait comes before these lines: the tab has to turn busy within the click itself, which is
  // also what blocks a second press.
  EXPECT_TRUE(tab->isSigningIn());
  EXPECT_EQ(tab->authStatus(), "waiting for authorization");
  EXPECT_FALSE(tab->signInButton()->isEnabled());
  EXPECT_FALSE(tab->signOutButton()->isEnabled());

  ASSERT_TRUE(waitFor([&] { return tab->deviceCode().has_value(); }));
  EXPECT_EQ(*tab->deviceCode(), "WDJB-MJHT");
  EXPECT_EQ(tab->deviceCodeLabel()->text(), "WDJB-MJHT");
  EXPECT_TRUE(tab->deviceCodeLabel()->isVisible());
  // The arrival of the code triggers the copy, the copied mark and the browser page together, with
  // no further click.
  EXPECT_EQ(clipboard.written, QStringList{"WDJB-MJHT"});
  EXPECT_TRUE(tab->deviceCodeCopied());
  EXPECT_EQ(tab->copyCodeButton()->text(), "Copied");
  ASSERT_EQ(opener.opened.size(), 1u);
  EXPECT_EQ(opener.opened[0], QUrl("https://github.com/login/device"));

  ASSERT_TRUE(waitFor([&] { return !tab->isSigningIn(); }));
  EXPECT_FALSE(tab->deviceCode().has_value());
  EXPECT_FALSE(tab->deviceCodeCopied());
  EXPECT_FALSE(tab->deviceCodeLabel()->isVisible());
  EXPECT_FALSE(tab->authError().has_value());
  EXPECT_EQ(secrets->writes(), 1);
  // A connection check started at once and reports for GitHub App mode.
  EXPECT_TRUE(tab->isChecking());
  EXPECT_EQ(tab->checkButton()->text(), "Checking\u2026");
  ASSERT_TRUE(waitFor([&] { return !tab->isChecking(); }));
  EXPECT_FALSE(tab->checks().empty());
  EXPECT_TRUE(tab->checkedAt().isValid());
  EXPECT_TRUE(tab->checkedLabel()->text().startsWith("Checked "));
  EXPECT_FALSE(tab->runtimeChecks().empty());
  // A finished check does not by itself change this text: the fixture's transport answers 500, and
  // the status still asks for a check.
  EXPECT_EQ(tab->authStatus(), "Available, run Check connection to verify");
}

TEST_F(AboutTabTest, AFailedSignInKeepsTheCodeUnderTheErrorUntilTheNextTry) {
  oauth.setDeviceCodeAnswer({200, OAuthServerDouble::deviceCode("dc_1", 900, 1)});
  oauth.enqueueTokenAnswer({200, OAuthServerDouble::error("access_denied")});
  make(Mode::githubApp);
  tab->show();
  tab->signIn();
  ASSERT_TRUE(waitFor([&] { return !tab->isSigningIn(); }));
  EXPECT_EQ(tab->authStatus(), "authentication failed");
  EXPECT_EQ(tab->authError(), deniedText);
  EXPECT_EQ(tab->authErrorLabel()->text(), deniedText);
  EXPECT_TRUE(tab->authErrorLabel()->isVisible());
  EXPECT_EQ(tab->deviceCode(), "WDJB-MJHT");

  // The answer is held for 2 seconds, so the second try is still open when the test ends. What
  // follows shows the reset that signIn() does at once, before a new code can arrive.
  oauth.enqueueTokenAnswer({200, OAuthServerDouble::error("authorization_pending"), 2000ms});
  tab->signIn();
  EXPECT_FALSE(tab->authError().has_value());
  EXPECT_FALSE(tab->deviceCode().has_value());
  EXPECT_FALSE(tab->authErrorLabel()->isVisible());
}

TEST_F(AboutTabTest, PickingGitHubAppAndSigningInAtOnceSignsInWithGitHubApp) {
  // The session still serves the loaded method, and the picker's save waits for its delay.
  oauth.setDeviceCodeAnswer({200, OAuthServerDouble::deviceCode("dc_1", 900, 1)});
  oauth.enqueueTokenAnswer({200, OAuthServerDouble::token("ghu_new")});
  make(Mode::githubCLI);
  tab->show();
  // Qt emits activated for a user's choice and not for setCurrentIndex(), so the signal is sent by
  // hand to complete the pick.
  tab->connectionMethodPicker()->setCurrentIndex(0);
  Q_EMIT tab->connectionMethodPicker()->activated(0);
  ASSERT_EQ(model->authenticationMode(), Mode::githubApp);
  tab->signIn();
  // No event loop has run since the pick, so the delayed save cannot have fired: signIn() itself
  // has to save the choice and move the session to the new mode.
  EXPECT_EQ(session.authenticationMode(), Mode::githubApp);
  ASSERT_FALSE(saves.empty());
  EXPECT_EQ(saves.back().authenticationMode, Mode::githubApp) << "the choice is saved before sign-in starts";
  ASSERT_TRUE(waitFor([&] { return !tab->isSigningIn(); }));
  EXPECT_FALSE(tab->authError().has_value()) << tab->authError().value_or(QString()).toStdString();
  // A change of method cancels a running sign-in, as a later test shows. One request and no error
  // mean that the change made by signIn() did not cancel or restart its own attempt.
  EXPECT_EQ(oauth.deviceCodeRequests().size(), 1u);
  EXPECT_EQ(secrets->writes(), 1);
}

TEST_F(AboutTabTest, ACheckRightAfterPickingAMethodChecksThatMethod) {
  make(Mode::githubCLI);
  tab->show();
  tab->connectionMethodPicker()->setCurrentIndex(0);
  Q_EMIT tab->connectionMethodPicker()->activated(0);
  tab->runChecks(false);
  // runChecks() has to set the busy flag before it returns; otherwise this wait would end at once,
  // with no row to read.
  ASSERT_TRUE(waitFor([&] { return !tab->isChecking(); }));
  // GitHub App mode with nothing stored: the account row says so, not that the check was cancelled.
  ASSERT_EQ(tab->checks().size(), 1u);
  EXPECT_EQ(tab->checks()[0].id, "account");
  EXPECT_EQ(tab->checks()[0].detail, "GitHub App authorization is missing or expired. Sign in again.");
}

TEST_F(AboutTabTest, ChangingTheMethodWhileSignInWaitsCancelsIt) {
  oauth.setDeviceCodeAnswer({200, OAuthServerDouble::deviceCode("dc_1", 900, 1)});
  oauth.enqueueTokenAnswer({200, OAuthServerDouble::error("authorization_pending"), 200ms});
  make(Mode::githubApp);
  tab->show();
  tab->signIn();
  ASSERT_TRUE(waitFor([&] { return tab->deviceCode().has_value(); }));
  // The generation is compared for inequality alone; it has to differ once the connection it
  // belonged to is over.
  const quint64 before = tab->connectionGeneration();

  // The mode is set on the model and not through the picker, so the tab has to follow the model.
  // The checks below come without a wait, so the cancel must take effect inside set().
  model->authenticationMode.set(Mode::githubCLI);
  EXPECT_NE(tab->connectionGeneration(), before);
  EXPECT_FALSE(tab->isSigningIn());
  EXPECT_FALSE(tab->deviceCode().has_value());
  EXPECT_FALSE(tab->authError().has_value());
  EXPECT_TRUE(tab->refreshStatusButton()->isVisible());

  // A late token answer changes nothing: the cancelled sign-in stored nothing.
  oauth.enqueueTokenAnswer({200, OAuthServerDouble::token("ghu_late")});
  // 500 ms outlasts the 200 ms answer that was already under way, so a poll still alive would have
  // time to fetch the late token and store it.
  QTest::qWait(500);
  EXPECT_EQ(secrets->writes(), 0);
  model->authenticationMode.set(Mode::githubApp);
  EXPECT_TRUE(tab->signInButton()->isEnabled());
  EXPECT_FALSE(tab->deviceCodeLabel()->isVisible());
  EXPECT_FALSE(tab->authError().has_value());
}

TEST_F(AboutTabTest, SignOutClearsTheChecksButKeepsLiveRowsAndAnEarlierError) {
  storeCredentials();
  make(Mode::githubApp);
  tab->show();
  ASSERT_TRUE(waitFor([&] { return tab->authStatus() == "Available, run Check connection to verify"; }));
  tab->runChecks(false);
  ASSERT_TRUE(waitFor([&] { return !tab->isChecking(); }));
  ASSERT_FALSE(tab->checks().empty());
  ASSERT_FALSE(tab->runtimeChecks().empty());

  QTest::mouseClick(tab->signOutButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return tab->checks().empty(); }));
  EXPECT_FALSE(tab->checkedAt().isValid());
  EXPECT_EQ(tab->authStatus(), "Not available, sign in first");
  // Live rows come from the status callback and not from the account check, so they stay while the
  // check's rows and time are cleared.
  EXPECT_FALSE(tab->runtimeChecks().empty());
  EXPECT_TRUE(secrets->secrets().empty());

  // A store that cannot delete: the tab says so in its own words.
  storeCredentials();
  // Set after storeCredentials(), whose own write could otherwise be refused as well.
  secrets->failWith(-1, QStringLiteral("keyring locked"));
  tab->signOut();
  ASSERT_TRUE(waitFor([&] { return tab->authError().has_value(); }));
  EXPECT_EQ(tab->authError(), "Could not remove the saved authorization. Retry signing out.");
}

TEST_F(AboutTabTest, RepositoryTest) {
  loaded.scope.allowlist = {"acme/api", "acme/web"};
  make(Mode::githubCLI);
  tab->show();
  // Seeded from the first allowed repository, once, while empty.
  EXPECT_EQ(tab->repositoryField()->text(), "acme/api");
  tab->repositoryField()->clear();
  EXPECT_FALSE(tab->testRepositoryButton()->isEnabled());
  // Spaces alone count as empty, so the button does not go by the length of the raw text.
  tab->repositoryField()->setText(QStringLiteral("   "));
  EXPECT_FALSE(tab->testRepositoryButton()->isEnabled());
  // Return is not gated by the text: the test reports the invalid name.
  QTest::keyClick(tab->repositoryField(), Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return !tab->isChecking(); }));
  ASSERT_EQ(tab->repositoryChecks().size(), 1u);
  EXPECT_EQ(tab->repositoryChecks()[0].id, "repository");
  EXPECT_EQ(tab->repositoryChecks()[0].status, ConnectionDiagnostic::Status::failure);
  EXPECT_TRUE(tab->testedLabel()->isVisible());
  // The repository test keeps its rows and time apart from those of the connection check.
  EXPECT_TRUE(tab->checks().empty());
}

TEST_F(AboutTabTest, ACheckFinishingAfterTheTabLeftIsDropped) {
  statusGate = std::make_shared<ManualGate>();
  make(Mode::githubCLI);
  tab->show();
  tab->runChecks(false);
  ASSERT_TRUE(waitFor([&] { return statusGate->waiting() >= 2; })); // the status task's and the check's
  // Pressed again while it runs: nothing is added.
  tab->runChecks(false);
  // Hiding is what counts as leaving: the tab object lives on, but answers released from here on
  // belong to a visit that has ended.
  tab->hide();
  statusGate->open();
  // Gives both held answers time to come back, so the empty lists below mean that they were
  // dropped and not that they are late.
  QTest::qWait(50);
  EXPECT_TRUE(tab->checks().empty());
  EXPECT_TRUE(tab->runtimeChecks().empty());
  EXPECT_TRUE(tab->isChecking()) << "a dropped answer leaves even the busy flag";
}

TEST_F(AboutTabTest, LiveStatusEveryFiveSecondsWhileShown) {
  make(Mode::githubCLI);
  tab->show();
  ASSERT_TRUE(waitFor([&] { return !tab->runtimeChecks().empty(); }));
  EXPECT_EQ(*statusCalls, 1);
  EXPECT_EQ(tab->shownRowTitles(QStringLiteral("live")), QStringList{"Inbox sync"});
  // 4.9 s falls short of the five-second interval, and the short wait gives an early request the
  // chance to show. Another 100 ms reaches 5.0 s and brings the second call.
  timers.advance(4900ms);
  QTest::qWait(20);
  EXPECT_EQ(*statusCalls, 1);
  timers.advance(100ms);
  ASSERT_TRUE(waitFor([&] { return *statusCalls == 2; }));
  tab->hide();
  // Twelve intervals pass while the tab is hidden and the count stays at 2, so hiding stops the
  // requests themselves and not just their display.
  timers.advance(60s);
  QTest::qWait(20);
  EXPECT_EQ(*statusCalls, 2);
}

TEST_F(AboutTabTest, TheToolsRowKeepsATextSelectionAcrossLiveUpdates) {
  make(Mode::githubCLI);
  tab->show();
  ASSERT_TRUE(waitFor([&] { return *statusCalls == 1; }));
  // A QPointer turns null when its label is deleted, so a rebuilt row fails the test instead of
  // leaving a dangling pointer.
  QPointer<QLabel> path;
  for (QLabel *label : tab->findChildren<QLabel *>())
    if (label->text() == bin.filePath(QStringLiteral("gh")))
      path = label;
  ASSERT_FALSE(path.isNull());
  path->setSelection(0, 4);
  timers.advance(5s);
  ASSERT_TRUE(waitFor([&] { return *statusCalls == 2; }));
  // The counter rises at the start of the request, so the update needs a moment more to reach the
  // widgets.
  QTest::qWait(20);
  ASSERT_FALSE(path.isNull()) << "the row was built again";
  EXPECT_EQ(path->selectedText().size(), 4);
}

TEST_F(AboutTabTest, ReconnectAndRefreshInbox) {
  make(Mode::githubCLI);
  tab->show();
  ASSERT_TRUE(waitFor([&] { return *statusCalls == 1; }));
  QTest::mouseClick(tab->reconnectButton(), Qt::LeftButton);
  EXPECT_TRUE(tab->isReconnecting());
  EXPECT_EQ(tab->reconnectButton()->text(), "Reconnecting\u2026");
  EXPECT_FALSE(tab->reconnectButton()->isEnabled());
  // The inbox refresh and sign-out are blocked too, so neither can overlap the reconnect.
  EXPECT_FALSE(tab->refreshInboxButton()->isEnabled());
  EXPECT_FALSE(tab->signOutButton()->isEnabled());
  ASSERT_TRUE(waitFor([&] { return !tab->isReconnecting(); }));
  EXPECT_EQ(*reconnects, 1);
  EXPECT_EQ(tab->reconnectButton()->text(), "Reconnect");
  QTest::mouseClick(tab->refreshInboxButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return *inboxRefreshes == 1; }));
}

TEST_F(AboutTabTest, DiagnosticsReport) {
  if (GitHubCLIAuth::locateExecutable(QProcessEnvironment()))
    GTEST_SKIP() << "gh is installed on this machine";
  make(Mode::githubCLI);
  EXPECT_FALSE(tab->copyDiagnosticsButton()->isEnabled());
  tab->show();
  ASSERT_TRUE(waitFor([&] { return !tab->runtimeChecks().empty(); }));
  // Live rows alone make the report worth copying.
  EXPECT_TRUE(tab->copyDiagnosticsButton()->isEnabled());
  QTest::mouseClick(tab->copyDiagnosticsButton(), Qt::LeftButton);
  // value(0) gives an empty string if nothing was copied, so a missed copy fails the comparison
  // instead of reading past the list.
  EXPECT_EQ(clipboard.written.value(0),
            "Zorvane 1.2.3\nConnection: GitHub CLI\nInbox sync: No successful inbox refresh.");
  tab->runChecks(false);
  ASSERT_TRUE(waitFor([&] { return !tab->isChecking(); }));
  const QStringList lines = tab->diagnosticsReport().split('\n');
  // Version, connection and check time take three lines, at least one check row follows, and the
  // live row comes last: 3 + 1 + 1 = 5.
  ASSERT_GE(lines.size(), 5);
  EXPECT_TRUE(lines[2].startsWith("Checked: "));
  EXPECT_EQ(lines.back(), "Inbox sync: No successful inbox refresh.");
}

TEST_F(AboutTabTest, LinksQuitAndVersion) {
  make(Mode::githubApp);
  tab->show();
  // Clicks the first button with exactly this text. A missing button is recorded without ending
  // the test; the fatal size check after the clicks then stops it before the list is indexed.
  const auto click = [&](const QString &text) {
    for (QPushButton *button : tab->findChildren<QPushButton *>()) {
      if (button->text() == text) {
        button->click();
        return;
      }
    }
    ADD_FAILURE() << "no button " << text.toStdString();
  };
  click(QStringLiteral("Zorvane installation page"));
  click(QStringLiteral("Review your GitHub App authorizations"));
  click(QStringLiteral("View on GitHub"));
  click(QStringLiteral("Send feedback\u2026"));
  ASSERT_EQ(opener.opened.size(), 4u);
  EXPECT_EQ(opener.opened[0], QUrl("https://github.com/apps/zorvane/installations/new"));
  EXPECT_EQ(opener.opened[1], QUrl("https://github.com/settings/apps/authorizations"));
  EXPECT_EQ(opener.opened[2].host(), "github.com");
  EXPECT_EQ(opener.opened[3].scheme(), "mailto");
  QTest::mouseClick(tab->quitButton(), Qt::LeftButton);
  EXPECT_EQ(quits, 1);
  const auto labels = tab->findChildren<QLabel *>();
  EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](QLabel *l) { return l->text() == "Version 1.2.3"; }));
  EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](QLabel *l) {
    return l->text() == "Ideas, bugs, and questions go to feedback@zorvane.dev. Your app and system versions are "
                        "filled in for you.";
  }));
}

TEST_F(AboutTabTest, ACodeArrivingAfterTheTabLeftIsNeitherCopiedNorOpened) {
  // The code is held for 300 ms, so the tab is hidden while the request is open. The 600 ms wait
  // lets the code arrive, when it must have no effect on the clipboard or the browser.
  oauth.setDeviceCodeAnswer({200, OAuthServerDouble::deviceCode("dc_1", 900, 1), 300ms});
  make(Mode::githubApp);
  tab->show();
  tab->signIn();
  tab->hide();
  QTest::qWait(600);
  EXPECT_TRUE(clipboard.written.isEmpty());
  EXPECT_TRUE(opener.opened.empty());
  EXPECT_FALSE(tab->deviceCode().has_value());
  EXPECT_TRUE(oauth.tokenRequests().empty()) << "the sign-in ended with the tab";
}

namespace {

// Call this with the About tab selected, since the scroll area is looked up in the current tab.
// The window's height minus the viewport's is what surrounds the area, and the content's height is
// added to it: 700 - 600 + 1500 gives a window of 1600 that shows the content without scrolling.
void saveAboutScreenshots(SettingsWindowController &controller, const QString &name) {
  SettingsWindow &window = *controller.window();
  auto *area = controller.view()->tabWidget()->findChild<QScrollArea *>();
  window.resize(1020, window.height() - area->viewport()->height() + area->widget()->sizeHint().height());
  QApplication::processEvents();
  saveScreenshots(window, name);
}

} // namespace

TEST_F(AboutTabTest, Screens) {
  oauth.setDeviceCodeAnswer({200, OAuthServerDouble::deviceCode("dc_1", 900, 1)});
  oauth.enqueueTokenAnswer({200, OAuthServerDouble::error("access_denied")});
  loaded.scope.allowlist = {"acme/api"};
  // The fixture's own tab is not shown here. It is built for its environment, from which the
  // window controller makes a tab of its own.
  make(Mode::githubCLI);
  SettingsWindowController controller;
  controller.environment = tab->environment();
  controller.onConnectionStatus = [this] { return liveRows(statusCalls, nullptr); };
  controller.show(loaded, true);
  controller.view()->selectTab(SettingsView::Tab::about);
  auto *about = qobject_cast<AboutTab *>(controller.view()->tabWidget());
  ASSERT_NE(about, nullptr);
  ASSERT_TRUE(waitFor([&] { return about->isVisible() && !about->runtimeChecks().empty(); }));
  about->runChecks(false);
  ASSERT_TRUE(waitFor([&] { return !about->isChecking(); }));
  // The first run has to be over before this one starts, because a request during a running check
  // adds nothing.
  about->runChecks(true);
  ASSERT_TRUE(waitFor([&] { return !about->isChecking(); }));
  saveAboutScreenshots(controller, QStringLiteral("settings-about-cli"));

  // The mode is changed on the controller's view model; the fixture's model is another object and
  // does not drive this tab.
  controller.viewModel()->authenticationMode.set(Mode::githubApp);
  about->signIn();
  // The scripted answer is a denial, so the picture shows the error with the code still under it.
  ASSERT_TRUE(waitFor([&] { return !about->isSigningIn(); }));
  saveAboutScreenshots(controller, QStringLiteral("settings-about-app"));
}
