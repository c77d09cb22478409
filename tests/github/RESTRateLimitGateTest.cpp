/*
 * Checks the gate that holds back REST requests once the remaining quota runs low. The gate reads
 * the quota headers of each HTTP answer, stores the reset time when fewer than 500 requests
 * remain, and refuses further requests until the clock reaches it. The tests feed headers either
 * through a full gated request with send() or straight into record(), then ask refuses() whether
 * the next request is held back. A fake clock and a scripted transport keep time and answers under
 * control.
 */
#include "github/RESTRateLimitGate.h"

#include "auth/GitHubAuthError.h"
#include "platform/HttpTransportError.h"

#include <gtest/gtest.h>

#include <deque>

#include "support/FakeClock.h"
#include "support/FakeHttpTransport.h"
#include "support/RunTask.h"

using namespace zorvane;
using test::FakeHttpTransport;

namespace {

// 2024-05-01T12:00:00Z, the fake clock's start, in Unix seconds.
constexpr qint64 startUnix = 1714564800;

QByteArray unixTime(qint64 secondsFromStart) {
  return QByteArray::number(startUnix + secondsFromStart);
}

// An empty optional leaves the reset header out altogether, which is a different case from a
// header with an unreadable value.
HttpHeaders quota(const QByteArray &remaining, const std::optional<QByteArray> &reset) {
  HttpHeaders headers{{"X-RateLimit-Remaining", remaining}};
  if (reset)
    headers.append("X-RateLimit-Reset", *reset);
  return headers;
}

// The order of the members matters: the gate is built from the clock and the connection from the
// transport, so those two have to be declared first.
struct GateFixture {
  test::FakeClock clock;
  RESTRateLimitGate gate{clock};
  std::shared_ptr<FakeHttpTransport> transport = std::make_shared<FakeHttpTransport>();
  GitHubConnection connection{[]() -> QCoro::Task<QString> { co_return QStringLiteral("tok"); }, transport};
  // Answers in order, then plain successes.
  std::deque<FakeHttpTransport::Answer> script;

  GateFixture() {
    // The handler captures this, so a fixture must stay where it was built; a copy or move would
    // leave the route pointing at the old object.
    transport->route([](const HttpRequest &) { return true; },
                     [this](const HttpRequest &) -> FakeHttpTransport::Answer {
                       if (script.empty())
                         return FakeHttpTransport::response(200, "[]");
                       // Moved out before pop_front(), which destroys the element.
                       FakeHttpTransport::Answer next = std::move(script.front());
                       script.pop_front();
                       return next;
                     });
  }

  HttpRequest request() const { return connection.restRequest(QStringLiteral("tok"), QStringLiteral("/x")); }

  // Sends one gated request answered with `headers` and `status`.
  HttpResponse send(HttpHeaders headers, int status = 200) {
    script.push_back(FakeHttpTransport::response(status, "[]", std::move(headers)));
    return test::runTask(gate.response(request(), connection));
  }

  // True when a gated request is refused without reaching the transport.
  bool refuses() {
    // An open gate lets this request through, so the call then uses up a scripted answer or gets
    // the plain 200, which has no quota headers and leaves the gate as it was.
    const std::size_t before = transport->requests().size();
    try {
      test::runTask(gate.response(request(), connection));
    } catch (const GitHubAuthError &error) {
      // The error value alone is not enough, because a non-HTTP answer raises the same one after
      // the request was sent. The unchanged request count shows that the gate itself refused.
      return error.value() == GitHubAuthError::invalidResponse && transport->requests().size() == before;
    }
    return false;
  }
};

} // namespace

TEST(RESTRateLimitGate, RemainingCountIsAStrictWholeNumber) {
  // A sign is accepted, but blanks, line ends, fractions and exponents are not. The largest qint64
  // still reads, and one more gives nullopt instead of wrapping round.
  const struct {
    const char *text;
    std::optional<qint64> expected;
  } cases[] = {
      {"499", 499},
      {"+12", 12},
      {"-3", -3},
      {"0", 0},
      {"9223372036854775807", std::numeric_limits<qint64>::max()},
      {"9223372036854775808", std::nullopt},
      {"", std::nullopt},
      {" 499", std::nullopt},
      {"499 ", std::nullopt},
      {"499.0", std::nullopt},
      {"4e2", std::nullopt},
      {"0x1f", std::nullopt},
      {"+", std::nullopt},
      {"abc", std::nullopt},
      {"499\n", std::nullopt},
      {"499\r\n", std::nullopt},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(RESTRateLimitGate::parseRemaining(c.text), c.expected);
  }
}

TEST(RESTRateLimitGate, ResetTimeIsAFiniteRepresentableDecimalNumberOfUnixSeconds) {
  const QDateTime epoch = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
  // Looser than the count: fractions and exponents are read, so .25 becomes 250 milliseconds.
  // 1e300 is a finite number but lies beyond any date that can be held, so it gives nullopt.
  const struct {
    const char *text;
    std::optional<QDateTime> expected;
  } cases[] = {
      {"1714564800", QDateTime(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC)},
      {"1714564800.25", QDateTime(QDate(2024, 5, 1), QTime(12, 0, 0, 250), Qt::UTC)},
      {"1.7145648e9", QDateTime(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC)},
      {".5", epoch.addMSecs(500)},
      {"-60", epoch.addSecs(-60)},
      {"", std::nullopt},
      {"soon", std::nullopt},
      {"inf", std::nullopt},
      {"nan", std::nullopt},
      {"1e300", std::nullopt},
      {"0x10", std::nullopt},
      {" 1714564800", std::nullopt},
      {"1714564800\n", std::nullopt},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(RESTRateLimitGate::parseReset(c.text), c.expected);
  }
}

TEST(RESTRateLimitGate, OnlyALowQuotaWithAReadableResetPauses) {
  // The limit lies between 499 and 500. If either header is missing or unreadable the gate stays
  // open, since a pause needs both a low count and a time at which to end.
  const struct {
    const char *label;
    HttpHeaders headers;
    bool pauses;
  } cases[] = {
      {"499 with reset", quota("499", unixTime(3600)), true},
      {"negative with reset", quota("-1", unixTime(3600)), true},
      {"500", quota("500", unixTime(3600)), false},
      {"no reset", quota("0", std::nullopt), false},
      {"reset not a number", quota("0", QByteArray("later")), false},
      {"remaining missing", HttpHeaders{{"X-RateLimit-Reset", unixTime(3600)}}, false},
      {"remaining empty", quota("", unixTime(3600)), false},
      {"remaining a fraction", quota("1.5", unixTime(3600)), false},
      {"remaining not a number", quota("few", unixTime(3600)), false},
      {"header names in other case", HttpHeaders{{"x-ratelimit-remaining", "10"}, {"X-RATELIMIT-RESET", unixTime(60)}},
       true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    // A new gate for each row, because a pause left by one row would refuse the request of the
    // next.
    GateFixture f;
    f.send(c.headers);
    EXPECT_EQ(f.gate.pausedUntil().has_value(), c.pauses);
    EXPECT_EQ(f.refuses(), c.pauses);
  }
}

TEST(RESTRateLimitGate, APauseRefusesWithoutSendingUntilTheClockReachesTheResetTime) {
  GateFixture f;
  const HttpResponse answer = f.send(quota("499", unixTime(3600)));
  EXPECT_EQ(answer.statusCode, 200); // the low-quota answer itself is returned
  EXPECT_TRUE(f.gate.isPaused());
  EXPECT_TRUE(f.refuses());

  f.clock.advance(3599);
  EXPECT_TRUE(f.refuses());
  f.clock.advance(1); // exactly at the reset time: open again
  EXPECT_FALSE(f.gate.isPaused());
  // Passes only because the pause has ended. The count of 2 covers this request and the first, so
  // the refused ones in between never reached the transport.
  f.send(quota("4999", unixTime(7200)));
  EXPECT_EQ(f.transport->requests().size(), 2u);
}

TEST(RESTRateLimitGate, AHealthyQuotaDoesNotEndAPause) {
  GateFixture f;
  f.send(quota("10", unixTime(600)));
  // Neither lifts the pause nor moves it to 9999 seconds: a count of 500 or more leaves the stored
  // time untouched.
  f.gate.record(quota("4999", unixTime(9999)));
  EXPECT_EQ(f.gate.pausedUntil(), f.clock.now().addSecs(600));
  EXPECT_TRUE(f.refuses());
}

TEST(RESTRateLimitGate, TheLastLowQuotaResponseWinsEvenWithAnEarlierTime) {
  GateFixture f;
  f.gate.record(quota("10", unixTime(3600)));
  // The newest low answer replaces the stored time even when it shortens the pause, here from 3600
  // to 60 seconds.
  f.gate.record(quota("9", unixTime(60)));
  EXPECT_EQ(f.gate.pausedUntil(), f.clock.now().addSecs(60));
  f.gate.record(quota("8", unixTime(-60))); // already past: stored, refuses nothing
  // pausedUntil() still reports a time that has passed, so a value there does not by itself mean
  // that requests are refused.
  EXPECT_EQ(f.gate.pausedUntil(), f.clock.now().addSecs(-60));
  EXPECT_FALSE(f.refuses());
}

TEST(RESTRateLimitGate, ErrorStatusesAreReturnedAndStillRecorded) {
  GateFixture f;
  // A 403 comes back as an ordinary response for the caller to judge, and its headers start a
  // pause just as those of a 200 would.
  const HttpResponse answer = f.send(quota("0", unixTime(60)), 403);
  EXPECT_EQ(answer.statusCode, 403);
  EXPECT_TRUE(f.refuses());
}

TEST(RESTRateLimitGate, TransportFailuresAndNonHttpAnswersRecordNothing) {
  GateFixture f;
  f.script.push_back(FakeHttpTransport::error(HttpTransportError::Kind::TimedOut));
  EXPECT_THROW(test::runTask(f.gate.response(f.request(), f.connection)), HttpTransportError);

  // Keeps its default status code and so does not count as HTTP. Its headers would start a pause
  // if they were read, which makes the empty pausedUntil() at the end meaningful.
  HttpResponse notHttp;
  notHttp.headers = quota("0", unixTime(60));
  f.script.push_back(notHttp);
  try {
    test::runTask(f.gate.response(f.request(), f.connection));
    FAIL() << "a non-HTTP answer must fail";
  } catch (const GitHubAuthError &error) {
    EXPECT_EQ(error.value(), GitHubAuthError::invalidResponse);
  }
  EXPECT_EQ(f.gate.pausedUntil(), std::nullopt);
}

TEST(RESTRateLimitGate, RequestsAlreadyInFlightCompleteAfterAPauseIsRecorded) {
  GateFixture f;
  f.script.push_back(FakeHttpTransport::response(200, "[]", quota("1", unixTime(60))));
  f.script.push_back(FakeHttpTransport::response(200, "[]", quota("4000", std::nullopt)));
  // Both requests are started before either is awaited, so both pass the gate while it is open.
  // The first answer starts the pause, the second still completes, and its count of 4000 does not
  // lift the pause.
  auto first = f.gate.response(f.request(), f.connection);
  auto second = f.gate.response(f.request(), f.connection);
  EXPECT_EQ(test::runTask(std::move(first)).statusCode, 200);
  EXPECT_EQ(test::runTask(std::move(second)).statusCode, 200);
  EXPECT_EQ(f.transport->maxInFlight(), 2);
  EXPECT_TRUE(f.refuses());
}

TEST(RESTRateLimitGate, OneSharedGatePerProcess) {
  // Every caller gets the same gate, so a pause recorded by one holds for the others.
  EXPECT_EQ(RESTRateLimitGate::shared(), RESTRateLimitGate::shared());
  EXPECT_NE(RESTRateLimitGate::shared(), nullptr);
}
