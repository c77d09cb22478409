/*
 * Runs the notification poller over real HTTP against a scripted loopback server, with a fake
 * clock in place of waiting. A test queues an answer, moves the clock if time matters, runs poll()
 * to its end and then reads the result, the timestamps and the diagnostics row. The poller carries
 * state from one poll to the next: the last validator, a pause end and a disabled flag, which is
 * why several tests depend on the exact order of answers and polls. The last two tests call the
 * static header readers directly and need no server.
 */
#include "app/GitHubNotificationPoller.h"

#include "auth/GitHubAuthError.h"
#include "platform/DateText.h"
#include "platform/NetworkHttpTransport.h"

#include <QLocale>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <deque>
#include <mutex>

#include "support/FakeClock.h"
#include "support/LogCapture.h"
#include "support/LoopbackHttpServer.h"
#include "support/QtPrinters.h"
#include "support/RunTask.h"

using namespace zorvane;
using test::LoopbackHttpServer;
using test::runTask;
using Status = ConnectionDiagnostic::Status;

namespace {

// 2024-05-01T12:00:00Z, the fake clock's start, in Unix seconds.
constexpr qint64 startUnix = 1714564800;

// The defaults describe a successful empty list, so a request with no scripted answer completes
// its poll with false.
struct Answer {
  int status = 200;
  std::string body = "[]";
  httplib::Headers headers;
};

// GitHub's notifications endpoint on 127.0.0.1, answering from a script.
class GitHub {
public:
  // The handler captures this, so the object has to stay where it was built; the mutex member
  // already rules out copying and moving.
  GitHub() {
    server.on("GET", "/notifications", [this](const httplib::Request &, httplib::Response &response) {
      std::lock_guard lock(mutex);
      Answer answer;
      // Each scripted answer serves one request, in the order queued. An answer left over by a
      // skipped poll would go to the next request.
      if (!script.empty()) {
        answer = script.front();
        script.pop_front();
      }
      response.status = answer.status;
      for (const auto &[name, value] : answer.headers)
        response.set_header(name, value);
      // HTTP allows no body on 204 and 304, so their answers leave it out.
      if (answer.status != 204 && answer.status != 304)
        response.set_content(answer.body, "application/json");
    });
    server.start();
  }

  void answer(Answer next) {
    std::lock_guard lock(mutex);
    script.push_back(std::move(next));
  }

  std::size_t requests() const { return server.received().size(); }
  // Needs at least one request to have arrived, since back() on an empty list is undefined.
  LoopbackHttpServer::Received last() const { return server.received().back(); }

  LoopbackHttpServer server;

private:
  // Guards script: the test thread adds answers while httplib calls the handler on a thread of its
  // own.
  std::mutex mutex;
  std::deque<Answer> script;
};

// Member order matters. The initializer of poller calls makePoller(), which reads clock and the
// server's URL, so both must be declared and built before it.
struct PollerTest : ::testing::Test {
  GitHubNotificationPoller makePoller() {
    AccessTokenProvider token = [this]() -> QCoro::Task<QString> {
      // Read when a token is requested, not when the poller is made, so a test can switch failure
      // on later. The exception surfaces where the poll awaits the token.
      if (tokenFails)
        throw GitHubAuthError(GitHubAuthError::refreshUnavailable);
      co_return QStringLiteral("tok");
    };
    return GitHubNotificationPoller(
        GitHubConnection(token, std::make_shared<NetworkHttpTransport>(), github.server.url()), clock);
  }

  bool poll() { return runTask(poller.poll()); }

  QString detail() const { return poller.diagnostics().detail; }
  Status status() const { return poller.diagnostics().status; }

  test::FakeClock clock;
  GitHub github;
  bool tokenFails = false;
  GitHubNotificationPoller poller = makePoller();
};

// Expected row text for a poll that was attempted but did not complete; checked is the time of
// that attempt.
QString incompleteText(const QDateTime &checked) {
  return "Last attempt did not complete at " + DateText::standardTime(checked) +
         ". Retrying automatically. Scheduled refreshes remain active.";
}

} // namespace

TEST_F(PollerTest, FirstRowWaitsForTheFirstCheck) {
  EXPECT_EQ(poller.diagnostics(), (ConnectionDiagnostic{"poller", "Notification polling",
                                                        "Waiting for the first notification check.", Status::info}));
}

TEST_F(PollerTest, NotificationListsAnswerWhetherAPullRequestIsAmongThem) {
  // result is what poll() returns, completed whether the list could be decoded. A subject may be
  // absent or null, and so may its type, but reason must be text: one bad item fails the whole
  // poll even if it names a pull request. The type match is case-sensitive, so "pullrequest" does
  // not count.
  const struct {
    const char *body;
    bool result;
    bool completed;
  } cases[] = {
      {R"([{"reason":"mention","subject":{"type":"Issue"}},{"reason":"review_requested","subject":{"type":"PullRequest"}}])",
       true, true},
      {R"([{"reason":"mention","subject":{"type":"Issue","title":"x"},"id":"1"}])", false, true},
      {R"([{"reason":"mention","subject":{"type":"pullrequest"}}])", false, true},
      {R"([{"reason":"mention"},{"reason":"x","subject":null},{"reason":"y","subject":{"type":null}}])", false, true},
      {R"([])", false, true},
      {R"([{"subject":{"type":"PullRequest"}}])", false, false},
      {R"([{"reason":5,"subject":{"type":"PullRequest"}}])", false, false},
      {R"([{"reason":"x","subject":"PullRequest"}])", false, false},
      {R"({"reason":"x"})", false, false},
      {R"(not json)", false, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.body);
    // A new poller for each row, so that no success time from an earlier row can hide a failed
    // decode.
    GitHubNotificationPoller fresh = makePoller();
    github.answer({200, c.body, {}});
    clock.advance(60);
    EXPECT_EQ(runTask(fresh.poll()), c.result);
    // The attempt is recorded whatever the outcome; the success time is set just for a list that
    // decoded.
    EXPECT_EQ(fresh.lastCheckedAt(), clock.now());
    EXPECT_EQ(fresh.lastSucceededAt(), c.completed ? std::optional(clock.now()) : std::nullopt);
    const ConnectionDiagnostic row = fresh.diagnostics();
    if (c.completed) {
      EXPECT_EQ(row.detail, "Last successful check " + DateText::abbreviatedDateTime(clock.now()) +
                                ". Polls every minute, with full refreshes throttled to four minutes.");
      EXPECT_EQ(row.status, Status::success);
    } else {
      EXPECT_EQ(row.detail, incompleteText(clock.now()));
      EXPECT_EQ(row.status, Status::warning);
    }
  }
}

TEST_F(PollerTest, RequestsAreConditionalOnTheLastModifiedSeen) {
  github.answer({200, R"([{"reason":"x"}])", {{"Last-Modified", "Wed, 01 May 2024 12:00:00 GMT"}}});
  EXPECT_FALSE(poll());
  const auto first = github.last();
  EXPECT_EQ(first.path, "/notifications");
  EXPECT_TRUE(first.query.empty());
  EXPECT_EQ(first.header("Authorization"), "Bearer tok");
  EXPECT_EQ(first.header("Accept"), "application/vnd.github+json");
  EXPECT_EQ(first.header("X-GitHub-Api-Version"), "2022-11-28");
  EXPECT_FALSE(first.hasHeader("If-Modified-Since"));

  // This answer has no Last-Modified header, and the validator from the first answer is what the
  // request sends.
  github.answer({304, "", {}});
  clock.advance(60);
  EXPECT_FALSE(poll());
  EXPECT_EQ(github.last().header("If-Modified-Since"), "Wed, 01 May 2024 12:00:00 GMT");
  EXPECT_EQ(poller.lastSucceededAt(), clock.now()) << "a 304 completes the poll";

  // An undecodable page still leaves its validator behind.
  github.answer({200, R"([{"subject":{}}])", {{"Last-Modified", "Wed, 01 May 2024 12:05:00 GMT"}}});
  EXPECT_FALSE(poll());
  // The undecodable poll before this one still sent the 12:00 validator. Just this further request
  // can show that 12:05 was stored.
  github.answer({200, "[]", {}});
  EXPECT_FALSE(poll());
  EXPECT_EQ(github.last().header("If-Modified-Since"), "Wed, 01 May 2024 12:05:00 GMT");

  // Forgets the validator along with the timestamps, so the next request is unconditional again.
  // That poll finds the script empty and gets the default answer.
  poller.reset();
  EXPECT_EQ(detail(), "Waiting for the first notification check.");
  EXPECT_EQ(status(), Status::info);
  EXPECT_FALSE(poll());
  EXPECT_FALSE(github.last().hasHeader("If-Modified-Since"));
}

TEST_F(PollerTest, RateLimitedCredentialPausesUntilTheReset) {
  // A 403 with no requests remaining is read as a rate limit, not as a rejected credential, so the
  // poller pauses until the reset time and stays enabled.
  github.answer({403,
                 R"({"message":"API rate limit exceeded"})",
                 {{"X-RateLimit-Remaining", "0"}, {"X-RateLimit-Reset", std::to_string(startUnix + 100)}}});
  EXPECT_FALSE(poll());
  const QDateTime end = QDateTime::fromSecsSinceEpoch(startUnix + 100, Qt::UTC);
  EXPECT_EQ(poller.rateLimitedUntil(), end);
  EXPECT_FALSE(poller.isDisabled());
  // Hours and minutes, also in the C locale, whose own short time format has seconds.
  const QLocale before;
  QLocale::setDefault(QLocale::c());
  // The default locale belongs to the whole process, so it must be put back for later tests
  // whichever way this one ends.
  const auto restore = qScopeGuard([&] { QLocale::setDefault(before); });
  EXPECT_EQ(detail(), "Paused until " + end.toLocalTime().time().toString(QStringLiteral("HH:mm")) +
                          " because GitHub rate-limited this credential.");
  EXPECT_EQ(status(), Status::warning);

  // A poll skipped during the pause is not an attempt, so the time of the last check must stay as
  // it is.
  const QDateTime checked = *poller.lastCheckedAt();
  clock.advance(99);
  EXPECT_FALSE(poll());
  EXPECT_EQ(github.requests(), 1u) << "no request while paused";
  EXPECT_EQ(poller.lastCheckedAt(), checked);

  // Now exactly at the reset, 100 seconds after the start. The end is exclusive: 99 seconds is
  // still paused, 100 sends a request.
  clock.advance(1);
  github.answer({200, R"([{"reason":"x","subject":{"type":"PullRequest"}}])", {}});
  EXPECT_TRUE(poll());
  EXPECT_EQ(github.requests(), 2u);
  EXPECT_EQ(status(), Status::success);
}

TEST_F(PollerTest, TooManyRequestsPausesForRetryAfterFromTheResponse) {
  github.answer({429, "", {{"Retry-After", "30"}}});
  // Moves off the start time to show that the 30 seconds run from the answer: the pause ends at
  // 12:00:35, not 12:00:30.
  clock.advance(5);
  EXPECT_FALSE(poll());
  EXPECT_EQ(poller.rateLimitedUntil(), clock.now().addSecs(30));
  clock.advance(29);
  EXPECT_FALSE(poll());
  EXPECT_EQ(github.requests(), 1u);
  clock.advance(1);
  EXPECT_FALSE(poll());
  EXPECT_EQ(github.requests(), 2u);
}

TEST_F(PollerTest, RateLimitWithoutAUsableTimeDoesNotPause) {
  // The mere presence of Retry-After makes this a rate limit, so the credential is not disabled.
  // "soon" gives no end time, though, so the next poll goes straight out.
  github.answer({403, "", {{"Retry-After", "soon"}}});
  EXPECT_FALSE(poll());
  EXPECT_FALSE(poller.isDisabled());
  EXPECT_FALSE(poller.rateLimitedUntil());
  EXPECT_FALSE(poll());
  EXPECT_EQ(github.requests(), 2u);
}

TEST_F(PollerTest, RejectedCredentialStopsPollingUntilReset) {
  // Neither answer has rate-limit headers, which is what separates this 403 from a pausing one.
  for (const Answer &rejection : {Answer{401, "", {}}, Answer{403, R"({"message":"Resource not accessible"})", {}}}) {
    SCOPED_TRACE(rejection.status);
    test::LogCapture log(QStringLiteral("dev.zorvane.app.notifications"));
    // The second round would otherwise begin with the poller disabled by the first, and its answer
    // would never be requested.
    poller.reset();
    github.answer(rejection);
    EXPECT_FALSE(poll());
    EXPECT_TRUE(poller.isDisabled());
    ASSERT_EQ(log.messages().size(), 1u);
    EXPECT_EQ(log.messages()[0].type, QtInfoMsg);
    EXPECT_EQ(log.messages()[0].text, "Notification polling unavailable for current GitHub credential");
    EXPECT_EQ(poller.diagnostics(),
              (ConnectionDiagnostic{"poller", "Notification polling",
                                    "Disabled after GitHub rejected notification access. Fix the CLI token "
                                    "permissions, then reconnect. Scheduled refreshes remain active.",
                                    Status::warning}));

    // While disabled, a poll neither sends a request nor moves the time of the last check, however
    // much time has passed.
    const std::size_t requests = github.requests();
    const auto checked = poller.lastCheckedAt();
    clock.advance(60);
    EXPECT_FALSE(poll());
    EXPECT_EQ(github.requests(), requests);
    EXPECT_EQ(poller.lastCheckedAt(), checked);
  }
}

TEST_F(PollerTest, OtherOutcomesAreIncompleteAndSilent) {
  test::LogCapture log(QStringLiteral("dev.zorvane.app.notifications"));
  // Being in the 2xx range is not enough: 201 and 204 leave the poll incomplete just as 404 and
  // 500 do, without disabling the poller or logging.
  for (const int status : {201, 204, 404, 500}) {
    SCOPED_TRACE(status);
    github.answer({status, "[]", {}});
    clock.advance(60);
    EXPECT_FALSE(poll());
    EXPECT_FALSE(poller.lastSucceededAt());
    EXPECT_EQ(detail(), incompleteText(clock.now()));
  }

  tokenFails = true;
  GitHubNotificationPoller withoutToken = makePoller();
  // An unchanged count shows that the token failure ends the poll before anything is sent. poll()
  // turns the exception into a false result.
  const std::size_t requests = github.requests();
  EXPECT_FALSE(runTask(withoutToken.poll()));
  EXPECT_EQ(github.requests(), requests);
  EXPECT_EQ(withoutToken.diagnostics().detail, incompleteText(clock.now()));

  // Has its own token provider because tokenFails is still set, and here the failure has to come
  // from the connection to port 1.
  GitHubNotificationPoller unreachable(
      GitHubConnection([]() -> QCoro::Task<QString> { co_return QStringLiteral("tok"); },
                       std::make_shared<NetworkHttpTransport>(), QUrl(QStringLiteral("http://127.0.0.1:1"))),
      clock);
  EXPECT_FALSE(runTask(unreachable.poll()));
  EXPECT_EQ(unreachable.diagnostics().status, Status::warning);

  // The capture was opened at the top, so this covers every outcome above, including the missing
  // token and the failed connection.
  EXPECT_TRUE(log.messages().empty());
  EXPECT_FALSE(poller.isDisabled());
}

TEST(GitHubNotificationPoller, RateLimitReading) {
  // The remaining count is compared as text, so "0" is a limit and "00" is not. Retry-After counts
  // with any value, even next to a remaining count of 5, and header names match in any letter
  // case.
  const struct {
    const char *label;
    HttpHeaders headers;
    bool limited;
  } cases[] = {
      {"remaining 0", {{"X-RateLimit-Remaining", "0"}}, true},
      {"remaining 00", {{"X-RateLimit-Remaining", "00"}}, false},
      {"remaining 1", {{"X-RateLimit-Remaining", "1"}}, false},
      {"retry-after of any form", {{"retry-after", "later"}}, true},
      {"remaining 5 with retry-after", {{"X-RateLimit-Remaining", "5"}, {"Retry-After", "1"}}, true},
      {"nothing", {}, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(GitHubNotificationPoller::isRateLimited(c.headers), c.limited);
  }
}

TEST(GitHubNotificationPoller, PauseEndsAreFiniteAndAtMostADayAway) {
  const QDateTime now = QDateTime::fromSecsSinceEpoch(startUnix, Qt::UTC);
  const QDateTime dayLater = now.addDays(1);
  const QByteArray reset = QByteArray::number(startUnix + 100);
  const QDateTime resetTime = now.addSecs(100);
  // Retry-After wins when its whole text is a number; a date, blanks or an empty value fall
  // through to X-RateLimit-Reset. Ends are capped at one day, so a reset ten days off becomes
  // dayLater. The headers differ on 1e300: Retry-After gives the cap, the reset gives no end. A
  // negative Retry-After ends at now, while a reset in the past is returned unchanged.
  const struct {
    const char *label;
    HttpHeaders headers;
    std::optional<QDateTime> end;
  } cases[] = {
      {"retry-after seconds", {{"Retry-After", "30"}}, now.addSecs(30)},
      {"retry-after fraction", {{"Retry-After", "1.5"}}, now.addMSecs(1500)},
      {"retry-after first", {{"Retry-After", "30"}, {"X-RateLimit-Reset", reset}}, now.addSecs(30)},
      {"retry-after date falls through",
       {{"Retry-After", "Wed, 21 Oct 2015 07:28:00 GMT"}, {"X-RateLimit-Reset", reset}},
       resetTime},
      {"retry-after with blanks falls through", {{"Retry-After", " 30"}, {"X-RateLimit-Reset", reset}}, resetTime},
      {"retry-after empty falls through", {{"Retry-After", ""}, {"X-RateLimit-Reset", reset}}, resetTime},
      {"retry-after inf", {{"Retry-After", "inf"}}, std::nullopt},
      {"retry-after nan", {{"Retry-After", "nan"}}, std::nullopt},
      {"retry-after huge", {{"Retry-After", "1e300"}}, dayLater},
      {"retry-after beyond double", {{"Retry-After", "1e400"}}, std::nullopt},
      {"retry-after negative", {{"Retry-After", "-5"}}, now},
      {"reset", {{"X-RateLimit-Reset", reset}}, resetTime},
      {"reset far away", {{"X-RateLimit-Reset", QByteArray::number(startUnix + 10 * 86400)}}, dayLater},
      {"reset huge", {{"X-RateLimit-Reset", "1e300"}}, std::nullopt},
      {"reset negative", {{"X-RateLimit-Reset", "-1"}}, QDateTime::fromSecsSinceEpoch(-1, Qt::UTC)},
      {"reset text", {{"X-RateLimit-Reset", "soon"}}, std::nullopt},
      {"nothing", {}, std::nullopt},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(GitHubNotificationPoller::resetDate(c.headers, now), c.end);
  }
}
