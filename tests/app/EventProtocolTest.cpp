/*
 * Pins down the text and requests of the event connection without opening a socket. Static
 * EventProtocol calls turn settings into requests and messages, and turn answers and incoming text
 * back into values. Bad input is reported in three ways: builders and the ticket reader throw
 * ClientError, an undecodable ticket body throws json::DecodingError, and an unusable refresh
 * message gives nullopt. The tests share no state, so they can run in any order.
 */
#include "app/EventProtocol.h"
#include "app/EventClient.h"

#include "platform/Json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include "support/QtPrinters.h"

using namespace zorvane;
using EventProtocol::ClientError;

namespace {

// Runs the operation and returns the case of the ClientError it throws, or nullopt if it returns
// normally. Another exception type passes through and fails the test, so comparing the result with
// a case checks both that something was thrown and what it was.
std::optional<ClientError::Case> clientError(const std::function<void()> &operation) {
  try {
    operation();
  } catch (const ClientError &error) {
    return error.value();
  }
  return std::nullopt;
}

HttpResponse answer(int status, const QByteArray &body) {
  HttpResponse response;
  response.statusCode = status;
  response.body = body;
  return response;
}

// "acme/" takes 5 characters, so the result is exactly as long as asked: 100 gives the prefix and
// 95 times "x". The length must be at least 5.
QString slugOfLength(qsizetype length) {
  return QStringLiteral("acme/") + QString(length - 5, u'x');
}

} // namespace

TEST(EventProtocol, TeamsAreNormalizedSortedAndCapped) {
  // Malformed entries are dropped, not repaired: an underscore, a hyphen at either end of the
  // name, a second slash, an empty half. The two spellings of web-team fold into one, and the
  // padded "Acme/Ops" is trimmed and lower-cased, which leaves two teams.
  const std::vector<QString> mixed{" Acme/Web-Team ", "acme/web-team", "acme/ops_team", "acme/-ops",
                                   "acme/ops/x",      "acme/",         "/ops",          "",
                                   "acme/ops-",       "\tAcme/Ops\n"};
  EXPECT_EQ(EventProtocol::normalizedTeams(mixed), (std::vector<QString>{"acme/ops", "acme/web-team"}));

  // The limit covers the whole slug, slash included: 100 characters pass and 101 do not.
  EXPECT_EQ(EventProtocol::normalizedTeams({slugOfLength(100)}), std::vector<QString>{slugOfLength(100)});
  EXPECT_TRUE(EventProtocol::normalizedTeams({slugOfLength(101)}).empty());

  // "-" sorts before "/".
  EXPECT_EQ(EventProtocol::normalizedTeams({"a/x", "a-b/x"}), (std::vector<QString>{"a-b/x", "a/x"}));

  // Filled from team69 down to team00, so the kept range shows that sorting comes before the cap.
  // Cutting to 64 first would keep team69 to team06, and the front would be team06.
  std::vector<QString> seventy;
  for (int i = 69; i >= 0; --i)
    seventy.push_back(QStringLiteral("org/team%1").arg(i, 2, 10, QLatin1Char('0')));
  const std::vector<QString> kept = EventProtocol::normalizedTeams(seventy);
  // Stops here on a wrong size, because front() and back() on an empty vector are undefined.
  ASSERT_EQ(kept.size(), 64u);
  EXPECT_EQ(kept.front(), "org/team00");
  EXPECT_EQ(kept.back(), "org/team63");
}

TEST(EventProtocol, EndpointsComeFromTheBaseURLsOrigin) {
  // Has a port, path, query and fragment, so the expected URLs show that just scheme, host and
  // port carry over.
  const QUrl base(QStringLiteral("https://events.example.com:8443/base/path?x=1#frag"));
  const HttpRequest session = EventProtocol::sessionRequest(base, QStringLiteral("gh-token"));
  EXPECT_EQ(session.method, "POST");
  EXPECT_EQ(session.url, QUrl(QStringLiteral("https://events.example.com:8443/session")));
  EXPECT_EQ(session.headers.value("Authorization"), QByteArray("Bearer gh-token"));
  EXPECT_FALSE(session.headers.contains("Content-Type"));
  EXPECT_TRUE(session.body.isEmpty());
  EXPECT_EQ(session.timeout, std::chrono::seconds(60));

  // The ticket goes into the header unchanged, hence the two blanks after "Bearer". The https base
  // turns into wss.
  const HttpRequest connect = EventProtocol::connectRequest(base, QStringLiteral(" ticket "));
  EXPECT_EQ(connect.url, QUrl(QStringLiteral("wss://events.example.com:8443/connect")));
  EXPECT_EQ(connect.headers.value("Authorization"), QByteArray("Bearer  ticket "));
  EXPECT_EQ(connect.timeout, std::chrono::seconds(60));

  // Plain http is accepted for a loopback address, and the connect URL then becomes ws instead of
  // wss.
  const QUrl loopback(QStringLiteral("http://127.0.0.1:9000/x"));
  EXPECT_EQ(EventProtocol::sessionRequest(loopback, "t").url, QUrl(QStringLiteral("http://127.0.0.1:9000/session")));
  EXPECT_EQ(EventProtocol::connectRequest(loopback, "t").url, QUrl(QStringLiteral("ws://127.0.0.1:9000/connect")));
}

TEST(EventProtocol, CredentialsTravelOnlyOverTlsOrToThisMachine) {
  const char *unsafe[] = {"http://events.example.com",
                          "ws://127.0.0.1:9000",
                          "wss://events.example.com",
                          "ftp://events.example.com",
                          "https:///session",
                          "not a url",
                          ""};
  for (const char *base : unsafe) {
    SCOPED_TRACE(base);
    const QUrl url(QString::fromLatin1(base));
    EXPECT_EQ(clientError([&] { EventProtocol::sessionRequest(url, "t"); }), ClientError::invalidEndpoint);
    EXPECT_EQ(clientError([&] { EventProtocol::connectRequest(url, "t"); }), ClientError::invalidEndpoint);
  }
}

TEST(EventProtocol, TicketAnswers) {
  const struct {
    const char *label;
    int status;
    QByteArray body;
    std::optional<QString> ticket;          // accepted
    std::optional<ClientError::Case> error; // else this, or a decoding error
  } cases[] = {
      {"200", 200, R"({"ticket":"abc","expires":5})", "abc", {}},
      {"201", 201, R"({"ticket":"abc"})", "abc", {}},
      {"blanks kept", 200, R"({"ticket":"  abc "})", "  abc ", {}},
      {"empty ticket", 200, R"({"ticket":""})", {}, ClientError::invalidResponse},
      {"401", 401, R"({"ticket":"abc"})", {}, ClientError::invalidResponse},
      {"403", 403, R"({"ticket":"abc"})", {}, ClientError::invalidResponse},
      {"500", 500, R"({"ticket":"abc"})", {}, ClientError::invalidResponse},
      {"line break", 200, R"({"ticket":"abc\r\nX-Evil: 1"})", {}, ClientError::invalidResponse},
      {"tab", 200, R"({"ticket":"a\tb"})", {}, ClientError::invalidResponse},
      {"C1 control", 200, R"({"ticket":"a\u0085b"})", {}, ClientError::invalidResponse},
      {"204 empty body", 204, "", {}, {}},
      {"ticket not text", 200, R"({"ticket":5})", {}, {}},
      {"no ticket", 200, R"({"token":"abc"})", {}, {}},
      {"array", 200, R"(["abc"])", {}, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    const HttpResponse response = answer(c.status, c.body);
    if (c.ticket) {
      EXPECT_EQ(EventProtocol::ticket(response), *c.ticket);
    } else if (c.error) {
      EXPECT_EQ(clientError([&] { EventProtocol::ticket(response); }), *c.error);
    } else {
      EXPECT_THROW(EventProtocol::ticket(response), json::DecodingError);
    }
  }
}

TEST(EventProtocol, SubscriptionMessageCarriesTheNormalizedTeamsInKeyOrder) {
  const QString message = EventProtocol::subscriptionMessage({"Acme/Web", "acme/web", "bad team", "acme/ops"});
  // Compares the exact text, which fixes key order and the escaped slash. QJsonObject writes its
  // keys alphabetically and would put "teams" first.
  EXPECT_EQ(message, R"({"version":1,"type":"subscribe","teams":["acme\/ops","acme\/web"]})");
  const QJsonObject decoded = QJsonDocument::fromJson(message.toUtf8()).object();
  EXPECT_EQ(decoded.value("teams").toArray(), (QJsonArray{"acme/ops", "acme/web"}));

  // No teams still gives a complete message with an empty array.
  EXPECT_EQ(EventProtocol::subscriptionMessage({}), R"({"version":1,"type":"subscribe","teams":[]})");
}

TEST(EventProtocol, RefreshMessagesAcceptedOnlyWhenWhole) {
  // A missing delivery means the message is ignored. Key order and extra keys do not matter, but
  // types do: version "1" as text is not 1. A blank delivery counts as present, an empty one does
  // not.
  const struct {
    const char *text;
    std::optional<QString> delivery;
  } cases[] = {
      {R"({"version":1,"type":"refresh","delivery":"d-1"})", "d-1"},
      {R"({"type":"refresh","delivery":"d-1","version":1,"extra":[1]})", "d-1"},
      {R"({"version":1,"type":"refresh","delivery":" "})", " "},
      {R"({"version":2,"type":"refresh","delivery":"d-1"})", {}},
      {R"({"version":1,"type":"Refresh","delivery":"d-1"})", {}},
      {R"({"version":1,"type":"refresh","delivery":""})", {}},
      {R"({"version":1,"type":"refresh"})", {}},
      {R"({"version":"1","type":"refresh","delivery":"d-1"})", {}},
      {R"({"version":1,"type":"refresh","delivery":7})", {}},
      {R"({"version":1,"type":"refresh","delivery":null})", {}},
      {R"([1])", {}},
      {"not json", {}},
      {"", {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(EventProtocol::refreshDelivery(QString::fromUtf8(c.text)), c.delivery);
  }
}

TEST(EventClient, ReconnectDelays) {
  // The delay is 2^attempt seconds, lengthened by up to a quarter through jitter, then capped at
  // 60. Attempt 2 with jitter 0.5 gives 4 * 1.125 = 4.5, and attempt 6 would give 64 but stops at
  // 60. A negative attempt counts as 0, jitter is held within 0 to 1, and NaN counts as no jitter.
  const struct {
    int attempt;
    double jitter;
    double seconds;
  } cases[] = {
      {0, 0, 1},     {0, 1, 1.25}, {1, 0, 2},    {1, 1, 2.5},
      {2, 0.5, 4.5}, {3, 1, 10},   {4, 0, 16},   {5, 1, 40},
      {5, 0, 32},    {6, 0, 60},   {6, 1, 60},   {60, 1, 60},
      {-3, 0, 1},    {0, -2, 1},   {0, 7, 1.25}, {0, std::numeric_limits<double>::quiet_NaN(), 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "attempt " << c.attempt << " jitter " << c.jitter);
    EXPECT_DOUBLE_EQ(EventClient::reconnectDelay(c.attempt, c.jitter), c.seconds);
  }
}
