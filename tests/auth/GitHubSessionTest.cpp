/*
 * Drives a real GitHubSession through its public calls, with a local OAuth server double, a fake
 * secret store, a counting command runner and a fake clock around it. Each test puts a record
 * straight into the secret store or queues server answers, asks the session for a token, a sign-in
 * or a sign-out, and then checks four things: the outcome, the requests sent, the record left
 * behind and the notifications posted. The fixture owns these shared parts, so counters grow
 * within a test and table tests compare differences. Answers must be queued before the call that
 * consumes them.
 */
#include "auth/GitHubSession.h"
#include "auth/AuthenticationNotifications.h"
#include "auth/GitHubAuthError.h"
#include "auth/GitHubCLIAuthError.h"
#include "auth/KeychainTokenStore.h"
#include "auth/TokenStoreError.h"
#include "platform/HttpTransportError.h"
#include "platform/NetworkHttpTransport.h"
#include "platform/TaskGroup.h"

#include <QCoroTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include "support/FakeClock.h"
#include "support/FakeSecretStore.h"
#include "support/LogCapture.h"
#include "support/OAuthServerDouble.h"
#include "support/QtPrinters.h"
#include "support/RunTask.h"

using namespace zorvane;
using namespace zorvane::test;
using namespace std::chrono_literals;

namespace {

// `gh` as a runner that counts its runs.
class CountingRunner final : public ProcessRunner {
public:
  // The request is ignored, so the outcome depends on `result` alone. The count goes up before the
  // suspension, so a run counts once it starts, and the zero sleep makes the caller wait for a
  // later turn of the event loop, as with a real process.
  QCoro::Task<ProcessResult> run(ProcessRequest) override {
    ++runs;
    co_await QCoro::sleepFor(0ms);
    ProcessResult copy = result; // co_return would move from the member
    co_return copy;
  }
  // Tells a cached token from one fetched again: the session's answer is the same text in both
  // cases.
  int runs = 0;
  // The trailing newline imitates command output; the tests expect plain "gho_cli", so the session
  // side has to strip it. A test may replace this value to make later runs fail.
  ProcessResult result{ProcessResult::Ending::exited, 0, "gho_cli\n"};
};

// Waits that end on the next turn of the event loop, noting how long they were asked to be and
// moving the fake clock on by that much.
class ImmediateTimers final : public Timers {
public:
  // The clock is borrowed and must outlive this object. The fixture declares its clock before its
  // timers for that reason.
  explicit ImmediateTimers(FakeClock *clock) : m_clock(clock) {}

  std::unique_ptr<Pending> start(std::chrono::milliseconds delay, std::function<void()> fire) override {
    // Integer division keeps whole seconds only: 5000 ms is noted as 5, and a delay below one
    // second as 0.
    seconds.push_back(delay.count() / 1000);
    // Time moves when the wait starts, not when it fires, so code resumed by the timer already
    // sees the full delay as passed.
    m_clock->advanceMs(delay.count());
    return Timers::system().start(0ms, std::move(fire));
  }

  std::vector<qint64> seconds;

private:
  FakeClock *m_clock;
};

// Turns the outcome of a call into text so that a table can compare it. Only exceptions derived
// from std::exception are caught; anything else escapes and fails the test.
std::string errorOf(std::function<void()> call) {
  try {
    call();
  } catch (const std::exception &e) {
    return e.what();
  }
  return "no error";
}

// The session gives this same text in three situations tested below: nothing is stored, a sign-out
// overtakes a refresh, and the user refuses the device code.
const std::string denied = "GitHub authorization was denied.";
const std::string refreshUnavailable = "GitHub sign-in expired. Sign in again.";

class GitHubSessionTest : public ::testing::Test {
protected:
  GitHubSessionTest() {
    // The notification source is one shared object for the whole process, so whatever posts during
    // a test is counted, whichever session caused it.
    m_observer = QObject::connect(&AuthenticationNotifications::shared(),
                                  &AuthenticationNotifications::gitHubAuthenticationChanged, [this] {
                                    ++notifications;
                                    // The hook runs inside the notification, after the count has
                                    // gone up, so a test can look at the state a listener would
                                    // see at that moment.
                                    if (onNotification)
                                      onNotification();
                                  });
  }
  // The connected lambda holds `this`, and the shared sender lives on after the fixture. Without
  // the disconnect, a later test's notification would call into a destroyed object.
  ~GitHubSessionTest() override { QObject::disconnect(m_observer); }

  // The caller picks the timers: immediate ones for tests that count waits, system ones where real
  // time has to pass. The runner and the secret store are shared pointers, so the test inspects
  // the very objects the session works with.
  GitHubSession makeSession(QUrl webRoot, Timers &timers) {
    auto cli = std::make_shared<GitHubCLIAuth>(QStringLiteral("/usr/bin/gh"), runner);
    return GitHubSession(
        GitHubAuthClient(QStringLiteral("Iv1.client"), std::make_shared<NetworkHttpTransport>(), std::move(webRoot)),
        std::make_shared<KeychainTokenStore>(secrets), cli, clock, timers);
  }
  GitHubSession appSession() {
    GitHubSession session = makeSession(oauth.webRoot(), sleeps);
    session.setAuthenticationMode(Config::AuthenticationMode::githubApp);
    return session;
  }

  // The same service and account that a token store built without them uses, so records written
  // here are the ones the session finds.
  static FakeSecretStore::Key key() {
    return {KeychainTokenStore::defaultService(), KeychainTokenStore::defaultAccount()};
  }
  // Goes around the session and its token store. This must not count as a write:
  // AnswersWithUnusableTokensStoreNothing takes its count before calling it and expects the same
  // number afterwards.
  void store(const GitHubCredentials &credentials) { secrets->set(key(), credentials.encoded()); }
  // Reads the raw item and decodes it afresh, so the checks see what was really saved and not what
  // a session may hold in memory.
  std::optional<GitHubCredentials> stored() const {
    const auto found = secrets->secrets().find(key());
    if (found == secrets->secrets().end())
      return std::nullopt;
    return GitHubCredentials::decode(json::Value::parse(found->second));
  }
  // Counts from the fake clock at the moment of the call. After a test moves the clock, the same
  // argument gives a later date, so expected dates must be built at the right point.
  QDateTime in(qint64 seconds) const { return clock.now().addSecs(seconds); }
  // Folds a token and a failure into one string, so a table needs a single column for both. The
  // token texts used here begin with "ghu_" or "gho_" and cannot be mistaken for a message.
  std::string tokenOrError(const GitHubSession &session) {
    try {
      return runTask(session.accessToken(clock.now())).toStdString();
    } catch (const std::exception &e) {
      return e.what();
    }
  }

  // Must stay above `sleeps`, which takes its address. Members are destroyed in reverse order, so
  // the timers go first.
  FakeClock clock;
  OAuthServerDouble oauth;
  std::shared_ptr<FakeSecretStore> secrets = std::make_shared<FakeSecretStore>();
  std::shared_ptr<CountingRunner> runner = std::make_shared<CountingRunner>();
  ImmediateTimers sleeps{&clock};
  int notifications = 0;
  std::function<void()> onNotification;

private:
  QMetaObject::Connection m_observer;
};

} // namespace

// Pins the two limits on either side. An access token is used while it has more than 60 seconds
// left: 61 returns the old one, 60 refreshes. A refresh token works while its expiry is still
// ahead: 1 second left refreshes, 0 discards the record and asks for a new sign-in.
TEST_F(GitHubSessionTest, WhenTheStoredTokenIsUsedRefreshedOrDiscarded) {
  struct Case {
    const char *label;
    // No value means a token that never expires; the session then ignores the refresh fields, even
    // a refresh token that ran out 10 seconds ago.
    std::optional<qint64> expiresIn; // of the access token, from now
    std::optional<QString> refreshToken;
    std::optional<qint64> refreshExpiresIn;
    // Either the token handed out or the error text. The value "ghu_new" also tells the loop that
    // one request must have been sent.
    std::string expected;
    bool discarded;
  };
  const Case cases[] = {
      {"never expires, whatever the refresh fields", std::nullopt, QStringLiteral("ghr_1"), -10, "ghu_old", false},
      {"expires after the margin", 61, QStringLiteral("ghr_1"), std::nullopt, "ghu_old", false},
      {"expires exactly at the margin", 60, QStringLiteral("ghr_1"), std::nullopt, "ghu_new", false},
      {"expired, refresh token without expiry", -3600, QStringLiteral("ghr_1"), std::nullopt, "ghu_new", false},
      {"refresh token valid one more second", 0, QStringLiteral("ghr_1"), 1, "ghu_new", false},
      {"refresh token expires exactly now", 0, QStringLiteral("ghr_1"), 0, refreshUnavailable, true},
      {"no refresh token", -1, std::nullopt, std::nullopt, refreshUnavailable, true},
  };
  // One queued answer serves the three cases that refresh, so the double has to repeat its last
  // answer when no other is waiting.
  oauth.enqueueTokenAnswer({200, OAuthServerDouble::token("ghu_new", 28800, "ghr_2", 3600)});
  // One session runs through all cases. Each case stores a fresh record and expects it to take
  // effect, so a token remembered from the previous case would be noticed.
  const GitHubSession session = appSession();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    const GitHubCredentials old{"ghu_old", c.expiresIn ? std::optional(in(*c.expiresIn)) : std::nullopt, c.refreshToken,
                                c.refreshExpiresIn ? std::optional(in(*c.refreshExpiresIn)) : std::nullopt};
    store(old);
    // Requests and notifications add up over the loop, so each case compares with the count taken
    // just before its call.
    const int requestsBefore = static_cast<int>(oauth.tokenRequests().size());
    const int notificationsBefore = notifications;

    EXPECT_EQ(tokenOrError(session), c.expected);
    const bool refreshed = c.expected == "ghu_new";
    EXPECT_EQ(static_cast<int>(oauth.tokenRequests().size()) - requestsBefore, refreshed ? 1 : 0);
    EXPECT_EQ(notifications - notificationsBefore, c.discarded ? 1 : 0);
    // Three outcomes for the record: untouched when the old token is used, gone when discarded,
    // replaced in all four fields when refreshed. The new expiry dates are the answer's lifetimes,
    // 28800 and 3600 seconds, added to the current time.
    std::optional<GitHubCredentials> expected = old;
    if (c.discarded)
      expected.reset();
    else if (refreshed)
      expected = GitHubCredentials{"ghu_new", in(28800), QStringLiteral("ghr_2"), in(3600)};
    EXPECT_EQ(stored(), expected);
  }
  // Compares the whole form body, so a renamed, added or reordered field shows up. The request
  // carries the client ID and the old refresh token, not the new one.
  EXPECT_EQ(oauth.tokenRequests().back().body, "client_id=Iv1.client&grant_type=refresh_token&refresh_token=ghr_1");
}

// An empty keyring and a failing keyring are told apart by accessToken(), which passes the store's
// own message on. Neither may post a notification, since the sign-in state has not changed.
TEST_F(GitHubSessionTest, NothingStoredOrAStoreError) {
  const GitHubSession session = appSession();
  EXPECT_EQ(tokenOrError(session), denied);
  secrets->failWith(9, QStringLiteral("The secret service is locked"));
  EXPECT_EQ(tokenOrError(session), "Keyring error: The secret service is locked");
  // The same store error that accessToken() throws is answered here with a plain false.
  EXPECT_FALSE(runTask(session.isAuthenticated()));
  EXPECT_EQ(notifications, 0);
}

// Refresh tokens are single use: a refusal means the record is dead and must go; a failure that
// says nothing about the token keeps it for the next try.
TEST_F(GitHubSessionTest, RefreshFailuresKeepOrDiscardTheRecord) {
  // The status and the body decide together. "invalid_grant" with 400 discards the record, while
  // the same body with 502 keeps it, because a server error is not taken as a verdict on the
  // token.
  struct Case {
    const char *label;
    int status;
    std::string body;
    // For an OAuth error that keeps the record this is the description if there is one, otherwise
    // the error code itself. Left empty, the message is not compared.
    std::string expected;
    bool discarded;
  };
  const Case cases[] = {
      {"server error, plain body", 500, "oops", "GitHub returned an unexpected response.", false},
      {"server error, OAuth body", 500, OAuthServerDouble::error("server_error"), "server_error", false},
      {"unavailable, OAuth body", 503, OAuthServerDouble::error("temporarily_unavailable", "Try later"), "Try later",
       false},
      {"server error naming the grant", 502, OAuthServerDouble::error("invalid_grant"), "invalid_grant", false},
      {"OAuth error not about the token", 200, OAuthServerDouble::error("server_error", "Oops"), "Oops", false},
      {"malformed request", 400, OAuthServerDouble::error("invalid_request", "Bad"), "Bad", false},
      {"unreadable success", 200, "<html>", "", false},
      {"refused with 200", 200, OAuthServerDouble::error("bad_refresh_token", "expired"), refreshUnavailable, true},
      {"refused with 400", 400, OAuthServerDouble::error("invalid_grant"), refreshUnavailable, true},
      {"client refused", 401, OAuthServerDouble::error("unauthorized_client"), refreshUnavailable, true},
      {"client credentials refused", 200, OAuthServerDouble::error("incorrect_client_credentials"),
       refreshUnavailable, true},
  };
  const GitHubSession session = appSession();
  // Opened before the first case so that the check after the loop covers the log of all of them.
  LogCapture log(QStringLiteral("dev.zorvane.app.session"));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    // Expired one second ago and with no known end to the refresh token, so each case is bound to
    // send a refresh request.
    const GitHubCredentials due{"ghu_old", in(-1), QStringLiteral("ghr_dead"), std::nullopt};
    store(due);
    oauth.enqueueTokenAnswer({c.status, c.body});
    const int notificationsBefore = notifications;
    const std::string outcome = tokenOrError(session);
    if (!c.expected.empty()) {
      EXPECT_EQ(outcome, c.expected);
    }
    // Whatever the failure, the expired token must not be handed out as a fallback.
    EXPECT_NE(outcome, "ghu_old");
    EXPECT_EQ(notifications - notificationsBefore, c.discarded ? 1 : 0);
    EXPECT_EQ(stored(), c.discarded ? std::nullopt : std::optional(due));
  }
  // Error paths like to log what they received. The session's log must hold neither kind of token,
  // checked by prefix.
  for (const auto &message : log.messages()) {
    EXPECT_FALSE(message.text.contains("ghr_") || message.text.contains("ghu_")) << message.text.toStdString();
  }
}

// A token answer whose token would split the "Authorization" header is refused whole, whether it
// ends a sign-in or a refresh: nothing is stored, nothing posted.
TEST_F(GitHubSessionTest, AnswersWithUnusableTokensStoreNothing) {
  // In a raw string the backslashes stay as typed, so the JSON carries escapes and the line break
  // appears only once the answer is parsed.
  const std::string injected = R"({"access_token":"ghu_x\r\nX-Injected: yes","token_type":"bearer"})";
  // The access token is fine by itself here. The refresh token alone makes the whole answer
  // unusable, so the good half may not be stored either.
  const std::string badRefresh = R"({"access_token":"ghu_ok","refresh_token":"","token_type":"bearer"})";
  const GitHubSession session = appSession();
  for (const std::string &answer : {injected, badRefresh}) {
    SCOPED_TRACE(answer);
    // Taken before the record is planted below; the final comparison therefore covers both the
    // sign-in and the refresh.
    const int writesBefore = secrets->writes();
    oauth.setDeviceCodeAnswer({200, OAuthServerDouble::deviceCode("d", 900, 5)});
    oauth.enqueueTokenAnswer({200, answer});
    const std::string signInError = errorOf([&] { runTask(session.signIn([](const GitHubDeviceCode &) {})); });
    EXPECT_NE(signInError, "no error");
    // The message may end up on screen or in a log, so it must not repeat the token's content.
    EXPECT_EQ(signInError.find("Injected"), std::string::npos);

    // Built after the sign-in, whose wait has moved the fake clock; a date computed earlier would
    // no longer be one second in the past.
    const GitHubCredentials due{"ghu_old", in(-1), QStringLiteral("ghr_1"), std::nullopt};
    store(due);
    oauth.enqueueTokenAnswer({200, answer});
    const std::string refreshOutcome = tokenOrError(session);
    EXPECT_NE(refreshOutcome, "ghu_old");
    EXPECT_EQ(refreshOutcome.find("Injected"), std::string::npos);
    // Such an answer says nothing about the old refresh token, so the record stays as it was.
    EXPECT_EQ(stored(), due);
    EXPECT_EQ(secrets->writes(), writesBefore);
  }
  EXPECT_EQ(notifications, 0);
}

// A record in the keyring whose token cannot be sent is no credential: nothing is sent with it, the
// record stays until a sign-in replaces it or a sign-out removes it.
TEST_F(GitHubSessionTest, AStoredRecordWithAnUnusableTokenIsNoCredential) {
  const GitHubSession session = appSession();
  // Written as raw bytes because the record has to be malformed in a way the normal save path is
  // not asked to produce.
  secrets->set(key(), R"({"accessToken":"ghu_x\r\nX-Injected: yes"})");
  // Asking for a token reports the decoding error, while isAuthenticated() answers false for the
  // same record.
  EXPECT_THROW(runTask(session.accessToken(clock.now())), json::DecodingError);
  EXPECT_FALSE(runTask(session.isAuthenticated()));
  // Here the access token is well formed but the refresh token contains a space. The record must
  // be refused while decoding, before a refresh request could carry that token, hence the check
  // for no requests.
  secrets->set(key(), R"({"accessToken":"ghu_a","accessTokenExpiresAt":0,"refreshToken":"ghr a"})");
  EXPECT_THROW(runTask(session.accessToken(clock.now())), json::DecodingError);
  EXPECT_TRUE(oauth.tokenRequests().empty());
  EXPECT_EQ(secrets->removes(), 0);
  EXPECT_EQ(notifications, 0);
}

TEST_F(GitHubSessionTest, ARefreshThatCannotReachTheServerKeepsTheRecordAndTriesAgain) {
  // Points at a local port where no server is expected to listen, so the connection itself fails
  // and no HTTP status ever arrives.
  GitHubSession session = makeSession(QUrl("http://127.0.0.1:1"), Timers::system());
  session.setAuthenticationMode(Config::AuthenticationMode::githubApp);
  // With 30 seconds left the token has not expired but is inside the 60-second margin. The session
  // reports the failed refresh and does not fall back on the old token.
  const GitHubCredentials due{"ghu_old", in(30), QStringLiteral("ghr_1"), std::nullopt};
  store(due);
  // Called twice because the first failure must not be remembered: the second call gets as far as
  // the transport again.
  EXPECT_THROW(runTask(session.accessToken(clock.now())), HttpTransportError);
  EXPECT_THROW(runTask(session.accessToken(clock.now())), HttpTransportError);
  EXPECT_EQ(stored(), due);
  EXPECT_EQ(notifications, 0);
}

// The answer replaces the record as a whole. The old refresh token is not carried over, so the new
// access token cannot be renewed once it is due.
TEST_F(GitHubSessionTest, AResponseWithoutARefreshTokenLeavesNone) {
  oauth.enqueueTokenAnswer({200, R"({"access_token":"ghu_new","expires_in":100,"token_type":"bearer"})"});
  const GitHubSession session = appSession();
  store({"ghu_old", in(0), QStringLiteral("ghr_1"), std::nullopt});
  EXPECT_EQ(tokenOrError(session), "ghu_new");
  EXPECT_EQ(stored(), (GitHubCredentials{"ghu_new", in(100), std::nullopt, std::nullopt}));
  // Moves to the exact expiry. The token was due from second 40 on, 60 seconds before its end at
  // 100, and with no refresh token left the record is discarded.
  clock.advance(100);
  EXPECT_EQ(tokenOrError(session), refreshUnavailable);
  EXPECT_EQ(stored(), std::nullopt);
}

TEST_F(GitHubSessionTest, ConcurrentCallersShareOneRefresh) {
  // The answer is held back for 300 ms so that the refresh is still running when the other callers
  // arrive.
  oauth.enqueueTokenAnswer({200, OAuthServerDouble::token("ghu_new"), 300ms});
  const GitHubSession session = appSession();
  store({"ghu_old", in(10), QStringLiteral("ghr_1"), std::nullopt});
  const int writesBefore = secrets->writes();

  // A QCoro task starts running when it is created, so all five calls are under way before any is
  // awaited.
  std::vector<QCoro::Task<QString>> callers;
  for (int i = 0; i < 5; ++i)
    callers.push_back(session.accessToken(clock.now()));
  const std::vector<QString> tokens = runTask(TaskGroup::awaitAll(std::move(callers)));

  EXPECT_EQ(tokens, std::vector<QString>(5, QStringLiteral("ghu_new")));
  EXPECT_EQ(oauth.tokenRequests().size(), 1u);
  // One save for five callers: the shared refresh writes the record, not each waiting caller.
  EXPECT_EQ(secrets->writes() - writesBefore, 1);
  // A caller after the refresh finds the new token and sends nothing.
  EXPECT_EQ(tokenOrError(session), "ghu_new");
  EXPECT_EQ(oauth.tokenRequests().size(), 1u);
}

// A failed refresh is shared like a successful one. Three waiting callers cause one request, and
// none of them starts its own retry after the 502.
TEST_F(GitHubSessionTest, ConcurrentCallersShareOneFailure) {
  oauth.enqueueTokenAnswer({502, "bad gateway", 200ms});
  const GitHubSession session = appSession();
  store({"ghu_old", in(10), QStringLiteral("ghr_1"), std::nullopt});
  std::vector<QCoro::Task<QString>> callers;
  for (int i = 0; i < 3; ++i)
    callers.push_back(session.accessToken(clock.now()));
  EXPECT_THROW(runTask(TaskGroup::awaitAll(std::move(callers))), GitHubAuthError);
  EXPECT_EQ(oauth.tokenRequests().size(), 1u);
}

// Signing out while a refresh runs must not bring the credentials back.
TEST_F(GitHubSessionTest, SignOutDuringARefreshWins) {
  // Sets the order of events: the refresh starts at once, the sign-out comes at 100 ms and the
  // server's answer at 300 ms, when the record it belongs to is already gone.
  oauth.enqueueTokenAnswer({200, OAuthServerDouble::token("ghu_new"), 300ms});
  const GitHubSession session = appSession();
  store({"ghu_old", in(10), QStringLiteral("ghr_1"), std::nullopt});
  QCoro::Task<QString> caller = session.accessToken(clock.now());
  // The lambda holds a copy of the session, so the copy has to act on the same sign-in as the
  // original that is refreshing.
  QTimer::singleShot(100ms, [session] { (void)session.signOut(); });
  // The late answer is dropped and the caller is told the same as when nothing is stored, even
  // though the server did issue a token.
  EXPECT_EQ(errorOf([&] { runTask(std::move(caller)); }), denied);
  EXPECT_EQ(stored(), std::nullopt);
  // The sign-out posts once; the overtaken refresh adds nothing.
  EXPECT_EQ(notifications, 1);
}

// Walks through the whole device flow: show the code, wait, poll, and slow down when told to.
// "slow_down" comes once with status 400 and once with 200, and both must be understood.
TEST_F(GitHubSessionTest, SignInPollsUntilTheTokenComes) {
  oauth.setDeviceCodeAnswer({200, OAuthServerDouble::deviceCode("dc-7", 900, 5, "ABCD-1234")});
  oauth.enqueueTokenAnswer({200, OAuthServerDouble::error("authorization_pending")});
  oauth.enqueueTokenAnswer({400, OAuthServerDouble::error("slow_down")});
  oauth.enqueueTokenAnswer({200, OAuthServerDouble::error("slow_down")});
  oauth.enqueueTokenAnswer({200, OAuthServerDouble::token("ghu_signed", 28800, "ghr_s", 86400)});
  const GitHubSession session = appSession();

  std::vector<GitHubDeviceCode> codes;
  bool returned = false;
  bool storedWhenNotified = false;
  // The record must be in the keyring before listeners hear of it, because they may ask for a
  // token straight away. `returned` also proves that the notification comes before signIn() ends.
  onNotification = [&] { storedWhenNotified = !returned && stored().has_value(); };
  // The callback uses up 1000 seconds, more than the code's lifetime of 900. Had the deadline been
  // counted from the server's answer, the sign-in would fail before its first poll.
  runTask(session.signIn([&](const GitHubDeviceCode &code) {
    codes.push_back(code);
    clock.advance(1000); // the clock starts when this returns
  }));
  returned = true;

  ASSERT_EQ(codes.size(), 1u);
  EXPECT_EQ(codes[0].userCode, "ABCD-1234");
  // The first wait comes before the first poll. A pending answer keeps the interval at 5, and each
  // "slow_down" adds 5 for good: 5, 5, 10, 15.
  EXPECT_EQ(sleeps.seconds, (std::vector<qint64>{5, 5, 10, 15}));
  EXPECT_EQ(oauth.tokenRequests().size(), 4u);
  // Lifetimes count from the arrival of the token. The waits moved the clock by 35 seconds, and
  // nothing moves it afterwards, so in() still gives that moment.
  EXPECT_EQ(stored(), (GitHubCredentials{"ghu_signed", in(28800), QStringLiteral("ghr_s"), in(86400)}));
  EXPECT_EQ(notifications, 1);
  EXPECT_TRUE(storedWhenNotified);
  EXPECT_EQ(tokenOrError(session), "ghu_signed");
}

TEST_F(GitHubSessionTest, SignInFailures) {
  struct Case {
    const char *label;
    std::string deviceCode;
    std::vector<OAuthServerDouble::Answer> polls;
    std::string expected;
    // Shows when the session gives up, which the message alone does not: three cases end with the
    // same text after 0, 3 and 2 polls, a fourth after 1.
    std::size_t pollsSent;
  };
  const std::string expired = "The GitHub device code expired. Start sign-in again.";
  // With a lifetime of 12 and an interval of 5, polls at 5 and 10 seconds are still in time; one
  // more follows and then the code counts as expired, which makes 3. With an interval of 0 and a
  // lifetime of 2, the 2 polls are what a wait of one second gives, so zero does not become a busy
  // loop.
  const Case cases[] = {
      {"code expires at once", OAuthServerDouble::deviceCode("d", 0, 5), {}, expired, 0},
      {"deadline passes while pending",
       OAuthServerDouble::deviceCode("d", 12, 5),
       {{200, OAuthServerDouble::error("authorization_pending")}},
       expired,
       3},
      {"server says expired",
       OAuthServerDouble::deviceCode("d", 900, 5),
       {{200, OAuthServerDouble::error("expired_token")}},
       expired,
       1},
      {"user denies",
       OAuthServerDouble::deviceCode("d", 900, 5),
       {{200, OAuthServerDouble::error("access_denied")}},
       denied,
       1},
      {"other OAuth error",
       OAuthServerDouble::deviceCode("d", 900, 5),
       {{200, OAuthServerDouble::error("unsupported_grant_type", "Grant type not supported.")}},
       "Grant type not supported.",
       1},
      {"zero interval still waits",
       OAuthServerDouble::deviceCode("d", 2, 0),
       {{200, OAuthServerDouble::error("authorization_pending")}},
       expired,
       2},
  };
  const GitHubSession session = appSession();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    oauth.setDeviceCodeAnswer({200, c.deviceCode});
    for (const auto &answer : c.polls)
      oauth.enqueueTokenAnswer(answer);
    const std::size_t before = oauth.tokenRequests().size();
    // The waits end at once but move the fake clock, so a deadline of many seconds passes without
    // real waiting.
    EXPECT_EQ(errorOf([&] { runTask(session.signIn([](const GitHubDeviceCode &) {})); }), c.expected);
    EXPECT_EQ(oauth.tokenRequests().size() - before, c.pollsSent);
  }
  // Checked once after the loop: not one of the failed sign-ins may have left a record or posted.
  EXPECT_EQ(stored(), std::nullopt);
  EXPECT_EQ(notifications, 0);
}

TEST_F(GitHubSessionTest, CancellingSignInEndsTheWait) {
  // Needs system timers. With immediate ones the first poll would go out before the cancellation
  // at 50 ms.
  GitHubSession session = makeSession(oauth.webRoot(), Timers::system());
  session.setAuthenticationMode(Config::AuthenticationMode::githubApp);
  auto cancellation = std::make_shared<Cancellation>();
  bool shown = false;
  QCoro::Task<void> signIn = session.signIn(
      [&](const GitHubDeviceCode &) {
        shown = true;
        // The timer starts when the code is shown, so the cancellation falls into the wait before
        // the first poll. The lambda shares ownership, which keeps the object alive until the
        // timer fires.
        QTimer::singleShot(50ms, [cancellation] { cancellation->cancel(); });
      },
      cancellation);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_THROW(runTask(std::move(signIn)), OperationCancelled);
  // Measured in real time, since the fake clock does not follow the system timers used here.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
  EXPECT_TRUE(shown);
  EXPECT_TRUE(oauth.tokenRequests().empty());
  EXPECT_EQ(stored(), std::nullopt);
}

TEST_F(GitHubSessionTest, CommandLineToolMode) {
  GitHubSession session = appSession();
  session.setAuthenticationMode(Config::AuthenticationMode::githubCLI);
  // A record for the other mode lies in the keyring throughout. It must neither be used nor
  // touched while the command line tool is the source.
  store({"ghu_app"});

  // Sign-in is not for this mode and sends nothing.
  EXPECT_EQ(errorOf([&] { runTask(session.signIn([](const GitHubDeviceCode &) { FAIL(); })); }),
            "GitHub CLI is not authenticated. Run `gh auth login` in a terminal.");
  EXPECT_TRUE(oauth.deviceCodeRequests().empty());

  EXPECT_EQ(tokenOrError(session), "gho_cli");
  EXPECT_TRUE(runTask(session.isAuthenticated()));
  // Two questions, one run: isAuthenticated() is answered from the token that accessToken() has
  // just fetched.
  EXPECT_EQ(runner->runs, 1);

  // The same mode keeps the cached token; switching away and back forgets it.
  session.setAuthenticationMode(Config::AuthenticationMode::githubCLI);
  EXPECT_EQ(tokenOrError(session), "gho_cli");
  EXPECT_EQ(runner->runs, 1);
  session.setAuthenticationMode(Config::AuthenticationMode::githubApp);
  EXPECT_EQ(tokenOrError(session), "ghu_app");
  session.setAuthenticationMode(Config::AuthenticationMode::githubCLI);
  EXPECT_EQ(tokenOrError(session), "gho_cli");
  EXPECT_EQ(runner->runs, 2);

  // Signing out forgets the tool's token only: no notification, the keyring untouched.
  runTask(session.signOut());
  // Only the cached copy was dropped. The tool itself is still signed in, so the next call runs it
  // again and gets a token.
  EXPECT_EQ(tokenOrError(session), "gho_cli");
  EXPECT_EQ(runner->runs, 3);
  EXPECT_EQ(secrets->removes(), 0);
  EXPECT_EQ(stored(), GitHubCredentials{"ghu_app"});
  EXPECT_EQ(notifications, 0);

  runner->result = {ProcessResult::Ending::exited, 1, {}};
  // The sign-out is needed here to forget the cached token; otherwise the failing tool would not
  // be asked at all.
  runTask(session.signOut());
  EXPECT_FALSE(runTask(session.isAuthenticated()));
}

TEST_F(GitHubSessionTest, SignOutInAppMode) {
  const GitHubSession session = appSession();
  // Posts even when nothing was stored.
  runTask(session.signOut());
  EXPECT_EQ(notifications, 1);

  // Expired records still count as signed in until a token is asked for.
  store({"ghu_old", in(-100), QStringLiteral("ghr"), in(-50)});
  // Both tokens are past their end, yet the answer is true: this call goes by the presence of a
  // usable record and does not judge its dates or discard it.
  EXPECT_TRUE(runTask(session.isAuthenticated()));

  secrets->failWith(3, QString());
  EXPECT_EQ(errorOf([&] { runTask(session.signOut()); }), "Keyring error (status 3).");
  // A sign-out that could not remove the record must not announce one, so the count stays at 1
  // until the retry succeeds.
  EXPECT_EQ(notifications, 1);
  secrets->succeed();
  runTask(session.signOut());
  EXPECT_EQ(notifications, 2);
  EXPECT_FALSE(runTask(session.isAuthenticated()));
}

// A missing entry and an entry that is not text give the same empty result, so callers have one
// case to check for.
TEST(GitHubSessionClientID, ComesFromTheBuildValues) {
  EXPECT_EQ(GitHubSession::clientID(InfoDictionary({{"ZorvaneGitHubAppClientID", QStringLiteral("Iv1.x")}})), "Iv1.x");
  EXPECT_EQ(GitHubSession::clientID(InfoDictionary()), QString());
  EXPECT_EQ(GitHubSession::clientID(InfoDictionary({{"ZorvaneGitHubAppClientID", true}})), QString());
}
