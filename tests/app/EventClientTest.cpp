/*
 * Runs the event client against real HTTP and WebSocket servers on loopback, while its delays run
 * on fake timers that the tests advance by hand. A connection attempt reads an access token,
 * trades it for a ticket with POST /session, opens the socket with that ticket, subscribes to the
 * teams and calls the refresh callback. Network steps take real time, so a test first waits for a
 * state, a count or a frame, and then advances the timers. Advancing earlier could miss a delay
 * that the client has not yet begun.
 */
#include "app/EventClient.h"

#include "auth/GitHubAuthError.h"
#include "platform/DateText.h"
#include "platform/NetworkHttpTransport.h"

#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "support/FakeClock.h"
#include "support/FakeHttpTransport.h"
#include "support/FakeTimers.h"
#include "support/LogCapture.h"
#include "support/LoopbackHttpServer.h"
#include "support/LoopbackWebSocketServer.h"
#include "support/Patience.h"
#include "support/QtPrinters.h"
#include "support/RunTask.h"

using namespace zorvane;
using namespace std::chrono_literals;
using test::LoopbackHttpServer;
using test::LoopbackWebSocketServer;
using State = EventClient::State;
using Status = ConnectionDiagnostic::Status;
using Milliseconds = std::vector<std::chrono::milliseconds>;

namespace {

// Keeps the Qt event loop turning while it polls, so sockets and coroutines on this thread can
// progress. The limit is real time, not the fake clock.
bool waitFor(const std::function<bool()> &condition) {
  return QTest::qWaitFor(condition, test::patience);
}

// The event service on one loopback port: the ticket endpoint served by the
// HTTP server behind it, the WebSocket by the WebSocket server itself; and a
// client of it on fake time.
struct EventService {
  // The order matters: the HTTP server must be running before its port can be forwarded to, and
  // the client needs the URL of the started service.
  EventService() {
    // httplib runs this handler on a thread of its own, hence the atomics and the mutex around the
    // body. The handler must not touch the plain members.
    http.on("POST", "/session", [this](const httplib::Request &, httplib::Response &response) {
      if (ticketDelay.load() > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ticketDelay.load()));
      response.status = ticketStatus.load();
      // Refused requests count too, so the number in a ticket is the number of the attempt: a
      // success, a 500 and another success yield ticket-1 and then ticket-3.
      const int number = ++ticketsIssued;
      std::lock_guard lock(bodyMutex);
      response.set_content(ticketBody.empty() ? R"({"ticket":"ticket-)" + std::to_string(number) + R"("})" : ticketBody,
                           "application/json");
    });
    http.start();
    service.forwardHttpTo(http.port());
    service.start();
    // The base carries a path and a query on purpose; the tests still expect requests at /session
    // and /connect.
    client = makeClient(service.url(QStringLiteral("/base?x=1")));
  }

  // The client goes first, while the servers, the clock and the timers that its loop uses are
  // still there.
  ~EventService() {
    client.reset();
    QTest::qWait(10); // lets the ended loops run out while their fixtures exist
  }

  std::unique_ptr<EventClient> makeClient(const QUrl &base) {
    // This lambda is itself a coroutine that reaches the fixture through its closure, so the
    // closure has to live until the task ends.
    AccessTokenProvider token = [this]() -> QCoro::Task<QString> {
      if (tokenFails)
        throw GitHubAuthError(GitHubAuthError::refreshUnavailable);
      co_return QStringLiteral("gh-token");
    };
    // Jitter is read through a callback, so a test can change the field after the client has been
    // built.
    return std::make_unique<EventClient>(
        base, std::make_shared<NetworkHttpTransport>(), token, [this] { return jitter; }, clock, timers);
  }

  // The callback counts both the refresh that follows a new connection and those asked for by
  // messages, so a test's expected number includes one per connection.
  void start(std::vector<QString> teams = {QStringLiteral("acme/web")}) {
    client->start(std::move(teams), [this]() -> QCoro::Task<void> {
      ++refreshes;
      co_return;
    });
  }

  // Starts and waits for the connection's own refresh request.
  void connect(std::vector<QString> teams = {QStringLiteral("acme/web")}) {
    start(std::move(teams));
    ASSERT_TRUE(waitFor([&] { return refreshes == 1; }));
    ASSERT_EQ(client->state(), State::connected);
  }

  std::size_t ticketRequests() const { return http.received().size(); }

  // Row 0 is the connection and row 1 the last event. A client without a configured service has no
  // row 1.
  ConnectionDiagnostic realtimeRow() const { return client->diagnostics().at(0); }

  test::FakeClock clock;
  // Takes the clock's address, so the clock has to be declared before it.
  test::FakeTimers timers{&clock};
  LoopbackHttpServer http;
  LoopbackWebSocketServer service;
  std::atomic<int> ticketStatus{200};
  std::atomic<int> ticketDelay{0};
  std::atomic<int> ticketsIssued{0};
  std::mutex bodyMutex;
  std::string ticketBody; // empty: {"ticket":"ticket-<n>"}
  bool tokenFails = false;
  // With 0 the first retry waits 1 s, with 1 it waits 1250 ms: full jitter adds a quarter of the
  // delay.
  double jitter = 0;
  int refreshes = 0;
  std::unique_ptr<EventClient> client;
};

// EventService stays a plain struct so that the table test can build a fresh one per row;
// googletest does the same for each test of this fixture.
class EventClientTest : public ::testing::Test, public EventService {};

} // namespace

TEST_F(EventClientTest, DiagnosticsBeforeTheFirstStart) {
  const std::vector<ConnectionDiagnostic> expected{
      {"realtime", "Realtime connection", "Not connected. Sign in with GitHub App, then reconnect.", Status::warning},
      {"last-event", "Last GitHub event",
       "No event received on this connection yet. Request a review on a covered PR to test delivery. A connected "
       "socket alone does not verify webhook delivery.",
       Status::info},
  };
  EXPECT_EQ(client->diagnostics(), expected);
}

TEST(EventClient, WithoutAConfiguredServiceTheTokenGoesNowhere) {
  test::FakeClock clock;
  test::FakeTimers timers{&clock};
  auto transport = std::make_shared<test::FakeHttpTransport>();
  int tokenReads = 0;
  AccessTokenProvider token = [&tokenReads]() -> QCoro::Task<QString> {
    ++tokenReads;
    co_return QStringLiteral("gh-token");
  };
  EventClient client(QUrl(), transport, token, {}, clock, timers);
  EXPECT_FALSE(client.isConfigured());
  client.start({QStringLiteral("acme/web")}, []() -> QCoro::Task<void> { co_return; });
  EXPECT_EQ(client.state(), State::disconnected);
  // Real time would expose an immediate attempt, and the ten fake minutes a delayed one.
  QTest::qWait(50);
  timers.advance(10min);
  QTest::qWait(20);
  EXPECT_EQ(tokenReads, 0);
  EXPECT_TRUE(transport->requests().empty());
  EXPECT_EQ(client.state(), State::disconnected);
  // The teams are kept even though there is nothing to connect to.
  EXPECT_EQ(client.teams(), std::vector<QString>{"acme/web"});
  const std::vector<ConnectionDiagnostic> expected{
      {"realtime", "Realtime connection",
       "No event service is configured, so there is no realtime connection. The inbox refreshes on its schedule.",
       Status::info}};
  EXPECT_EQ(client.diagnostics(), expected);
}

TEST_F(EventClientTest, ConnectsWithTheTicketSubscribesAndAsksForOneRefresh) {
  test::LogCapture log(QStringLiteral("dev.zorvane.app.realtime"));
  // Names are trimmed, lowercased and sorted, and one that is not owner/team is dropped, so these
  // three become acme/ops and acme/web.
  start({QStringLiteral(" Acme/Web "), QStringLiteral("acme/ops"), QStringLiteral("not a team")});
  // start() sets the state before it returns; the event loop has not turned yet.
  EXPECT_EQ(client->state(), State::requestingTicket);
  EXPECT_EQ(realtimeRow().detail, "Requesting a connection ticket from the Zorvane event service.");
  ASSERT_TRUE(waitFor([&] { return refreshes == 1; }));

  const auto tickets = http.received();
  ASSERT_EQ(tickets.size(), 1u);
  EXPECT_EQ(tickets[0].method, "POST");
  EXPECT_EQ(tickets[0].path, "/session");
  EXPECT_EQ(tickets[0].header("Authorization"), "Bearer gh-token");
  EXPECT_TRUE(tickets[0].body.empty());

  ASSERT_EQ(service.connectionCount(), 1u);
  const auto &handshake = service.connection(0).handshake;
  EXPECT_EQ(handshake.path, "/connect");
  EXPECT_EQ(handshake.header("authorization"), "Bearer ticket-1");
  // The callback may run before the server has read the subscription, so the frame needs a wait of
  // its own.
  ASSERT_TRUE(waitFor([&] { return service.connection(0).texts.size() == 1; }));
  // Compared as text, so the key order and the escaped slashes are part of what is checked.
  EXPECT_EQ(service.connection(0).texts[0], R"({"version":1,"type":"subscribe","teams":["acme\/ops","acme\/web"]})");

  EXPECT_EQ(client->state(), State::connected);
  EXPECT_EQ(client->lastConnectedAt(), clock.now());
  EXPECT_FALSE(client->lastEventAt()) << "the connection's own refresh is not an event";
  EXPECT_EQ(realtimeRow(), (ConnectionDiagnostic{"realtime", "Realtime connection",
                                                 "Connected to 127.0.0.1 since " + DateText::shortTime(clock.now()) +
                                                     ". 2 team subscriptions.",
                                                 Status::success}));
  std::vector<QString> lines;
  for (const auto &message : log.messages())
    lines.push_back(message.text);
  // The exact list also shows that token, ticket and team names stay out of these log lines.
  EXPECT_EQ(lines, (std::vector<QString>{"Realtime session ticket received",
                                         "Realtime connection established with 2 team subscriptions"}));
}

TEST_F(EventClientTest, AcceptedRefreshMessagesReachTheCallback) {
  connect();
  // Capturing begins after the connection is up, so the two info lines expected at the end belong
  // to d-1 and d-4.
  test::LogCapture log(QStringLiteral("dev.zorvane.app.realtime"));
  // Moves the clock away from the connection time, so lastEventAt cannot match by coincidence.
  clock.advance(90);
  service.sendText(0, QStringLiteral(R"({"version":1,"type":"refresh","delivery":"d-1"})"));
  ASSERT_TRUE(waitFor([&] { return refreshes == 2; }));
  EXPECT_EQ(client->lastEventAt(), clock.now());
  EXPECT_EQ(client->diagnostics().at(1),
            (ConnectionDiagnostic{"last-event", "Last GitHub event",
                                  "Refresh hint received " + DateText::abbreviatedDateTime(clock.now()) + ".",
                                  Status::success}));

  // Ignored ones first; the accepted binary one after them shows they were read.
  service.sendText(0, QStringLiteral(R"({"version":2,"type":"refresh","delivery":"d-2"})"));
  // The type is matched with its case, so "Refresh" is ignored.
  service.sendText(0, QStringLiteral(R"({"version":1,"type":"Refresh","delivery":"d-3"})"));
  service.sendText(0, QStringLiteral("not json"));
  // The first two bytes are not valid UTF-8; such a message must be skipped without costing the
  // connection.
  service.sendBinary(0, QByteArray("\xff\xfe{}", 4));
  service.sendBinary(0, QByteArray(R"({"version":1,"type":"refresh","delivery":"d-4"})"));
  ASSERT_TRUE(waitFor([&] { return refreshes == 3; }));
  // Leaves time for a surplus refresh to show up before the count is checked again.
  QTest::qWait(20);
  EXPECT_EQ(refreshes, 3);
  EXPECT_EQ(client->state(), State::connected);
  EXPECT_EQ(log.count(QtInfoMsg), 2);
}

TEST_F(EventClientTest, RefusedTicketsBackOffUpToAMinuteAndNeverGiveUp) {
  test::LogCapture log(QStringLiteral("dev.zorvane.app.realtime"));
  ticketStatus = 401;
  start();
  // The delay doubles from 1 s; after 32 s it would be 64 s, which is capped at 60 s.
  const int delays[] = {1, 2, 4, 8, 16, 32, 60, 60};
  std::size_t requests = 1;
  for (const int seconds : delays) {
    SCOPED_TRACE(seconds);
    // Both conditions are needed: the request arrives before its reply is handled, and the state
    // may still be the one from the previous round.
    ASSERT_TRUE(waitFor([&] { return ticketRequests() == requests && client->state() == State::waitingToReconnect; }));
    EXPECT_EQ(timers.pending(), Milliseconds{std::chrono::seconds(seconds)});
    // Stopping one millisecond short shows that the retry does not come early; the last
    // millisecond then sets it off.
    timers.advance(std::chrono::seconds(seconds) - 1ms);
    QTest::qWait(5);
    EXPECT_EQ(ticketRequests(), requests);
    timers.advance(1ms);
    ++requests;
  }
  EXPECT_EQ(realtimeRow(), (ConnectionDiagnostic{"realtime", "Realtime connection",
                                                 "Waiting to reconnect automatically. Connection failed "
                                                 "(Zorvane.EventClient.ClientError, code 1).",
                                                 Status::warning}));
  EXPECT_EQ(service.connectionCount(), 0u);
  EXPECT_EQ(refreshes, 0);
  EXPECT_EQ(log.messages().back().type, QtCriticalMsg);
  EXPECT_EQ(log.messages().back().text,
            "Realtime connection failed; domain=Zorvane.EventClient.ClientError code=1 closeCode=none");
}

TEST_F(EventClientTest, DroppedConnectionComesBackAfterTheShortestDelay) {
  test::LogCapture log(QStringLiteral("dev.zorvane.app.realtime"));
  jitter = 1;
  connect();
  // Even a normal close by the service counts as a failure, since the client did not ask for it.
  service.close(0, QWebSocketProtocol::CloseCodeNormal);
  ASSERT_TRUE(waitFor([&] { return client->state() == State::waitingToReconnect; }));
  // A single pending entry: 1 s plus a quarter for full jitter, with no ping timer beside it.
  EXPECT_EQ(timers.pending(), Milliseconds{1250ms}) << "the ping's wait ended with the connection";
  EXPECT_EQ(client->lastFailure(), "Connection failed (Zorvane.WebSocketError, code 0).");
  EXPECT_EQ(log.messages().back().text,
            "Realtime connection failed; domain=Zorvane.WebSocketError code=0 closeCode=1000");

  // The next attempt fails too: twice as long.
  ticketStatus = 500;
  timers.advance(1250ms);
  ASSERT_TRUE(waitFor([&] { return ticketRequests() == 2 && client->state() == State::waitingToReconnect; }));
  EXPECT_EQ(timers.pending(), Milliseconds{2500ms});
  EXPECT_EQ(log.messages().back().text,
            "Realtime connection failed; domain=Zorvane.EventClient.ClientError code=1 closeCode=1000")
      << "the loop reports the close code of its last socket";

  ticketStatus = 200;
  timers.advance(2500ms);
  ASSERT_TRUE(waitFor([&] { return refreshes == 2; }));
  EXPECT_EQ(client->state(), State::connected);
  EXPECT_FALSE(client->lastFailure());
  ASSERT_EQ(service.connectionCount(), 2u);
  EXPECT_EQ(service.connection(1).handshake.header("authorization"), "Bearer ticket-3");

  // A connection whose ping was answered proved healthy: the count starts again.
  const int started = timers.started();
  timers.advance(EventClient::pingInterval);
  ASSERT_TRUE(waitFor([&] { return timers.started() == started + 2; })) << "the pong came back";
  service.close(1, QWebSocketProtocol::CloseCodeGoingAway);
  ASSERT_TRUE(waitFor([&] { return client->state() == State::waitingToReconnect; }));
  // A third failure in the same run would wait 4 s plus a quarter, 5 s in all. 1250 ms shows that
  // the count went back to the start.
  EXPECT_EQ(timers.pending(), Milliseconds{1250ms});
}

TEST_F(EventClientTest, AServiceThatFailsEachConnectionSeesTheDelaysGrow) {
  test::LogCapture log(QStringLiteral("dev.zorvane.app.realtime"));
  connect();
  // Expects exactly this one delay, lets it pass and waits for the new connection's refresh. On
  // return the next socket index is in use: 1, 2 and then 3.
  const auto reconnectAfter = [&](std::chrono::seconds delay, int refreshesBefore) {
    ASSERT_TRUE(waitFor([&] { return client->state() == State::waitingToReconnect; }));
    EXPECT_EQ(timers.pending(), Milliseconds{delay});
    timers.advance(delay);
    ASSERT_TRUE(waitFor([&] { return refreshes == refreshesBefore + 1; }));
  };

  // Accepted, then closed at once: each time a longer wait, though each connect asks for a refresh.
  service.close(0);
  reconnectAfter(1s, 1);
  service.close(1);
  // Set before the reconnect, so the sockets that follow complete their handshake but leave pings
  // unanswered.
  service.setSilent(true);
  reconnectAfter(2s, 2);

  // A message over the size limit: closed with 1009, and retried like any failure.
  const QByteArray chunk(64 * 1024, 'x');
  // The header announces 300,000,000 bytes while the loop below sends at most 128 chunks of 64
  // KiB, 8 MiB. The client therefore has to refuse the message before it is complete.
  service.writeRaw(2, LoopbackWebSocketServer::frameHead(0x1, 300'000'000, true));
  // Ends early once the client has closed the socket or a write fails.
  for (int i = 0; i < 128 && service.connection(2).open && service.writeRaw(2, chunk); ++i)
    QTest::qWait(0);
  ASSERT_TRUE(waitFor([&] { return service.connection(2).closeCode.has_value(); }));
  EXPECT_EQ(service.connection(2).closeCode, 1009);
  reconnectAfter(4s, 3);
  const auto lines = log.messages();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                          [](const auto &message) { return message.text.endsWith(QStringLiteral("closeCode=1009")); }));

  // A connection up for a minute proved healthy, though this silent one never answered its ping.
  timers.advance(EventClient::pingInterval);
  ASSERT_TRUE(waitFor([&] { return service.connection(3).frames.size() == 2; })) << "the ping";
  // The remaining time brings the connection to healthyAfter and also runs out the pong deadline,
  // so it drops at an age that counts as healthy.
  timers.advance(EventClient::healthyAfter - EventClient::pingInterval);
  ASSERT_TRUE(waitFor([&] { return client->state() == State::waitingToReconnect; }));
  // Without the reset the wait after 1, 2 and 4 s would be 8 s.
  EXPECT_EQ(timers.pending(), Milliseconds{1s});
}

TEST_F(EventClientTest, HealthyPeerKeepsTheConnectionThroughPings) {
  connect();
  EXPECT_EQ(timers.pending(), Milliseconds{EventClient::pingInterval});
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const int started = timers.started();
    timers.advance(EventClient::pingInterval);
    // The pong deadline, then the next interval once the pong is in.
    ASSERT_TRUE(waitFor([&] { return timers.started() == started + 2; }));
    // One entry means that the pong also withdrew its deadline; a deadline left behind would later
    // close a healthy connection.
    EXPECT_EQ(timers.pending(), Milliseconds{EventClient::pingInterval});
  }
  EXPECT_EQ(client->state(), State::connected);
  EXPECT_EQ(service.connectionCount(), 1u);
  EXPECT_TRUE(service.connection(0).open);
}

// The peer accepts the connection and reads frames but sends no pong, so the deadline is what ends
// the connection. The wait for the pong is as long as the ping interval.
TEST_F(EventClientTest, SilentPeerIsGivenUpWhenThePongIsLate) {
  service.setSilent(true);
  connect();
  auto &silent = service.connection(0);
  ASSERT_TRUE(waitFor([&] { return !silent.frames.empty(); }));
  EXPECT_EQ(silent.frames[0].opcode, 0x1) << "the subscription";

  timers.advance(EventClient::pingInterval);
  ASSERT_TRUE(waitFor([&] { return silent.frames.size() == 2; }));
  EXPECT_EQ(silent.frames[1].opcode, 0x9) << "a ping";
  // One millisecond before the deadline the connection must still stand.
  timers.advance(EventClient::pingInterval - 1ms);
  QTest::qWait(5);
  EXPECT_EQ(client->state(), State::connected);

  timers.advance(1ms);
  ASSERT_TRUE(waitFor([&] { return client->state() == State::waitingToReconnect; }));
  ASSERT_TRUE(waitFor([&] { return silent.closeCode.has_value(); }));
  EXPECT_EQ(silent.closeCode, 1001);

  service.setSilent(false);
  timers.advance(1s);
  ASSERT_TRUE(waitFor([&] { return refreshes == 2; }));
  EXPECT_EQ(client->state(), State::connected);
  EXPECT_EQ(service.connectionCount(), 2u);
}

TEST(EventClient, EachFailingStepIsRetried) {
  // The two counts tell how far an attempt got: no ticket request if it failed before that step,
  // no socket if the ticket was unusable.
  const struct {
    const char *label;
    // Runs on a finished fixture before start(), so it may change the servers or replace the
    // client.
    std::function<void(EventService &)> arrange;
    QString failure;
    std::size_t ticketRequests;
    std::size_t sockets;
  } cases[] = {
      {"token unavailable", [](EventService &t) { t.tokenFails = true; },
       "Connection failed (Zorvane.GitHubAuthError, code 4).", 0, 0},
      {"ticket body not a ticket",
       [](EventService &t) {
         std::lock_guard lock(t.bodyMutex);
         t.ticketBody = R"({"ticket":7})";
       },
       "Connection failed (Zorvane.JSONDecodingError, code 0).", 1, 0},
      {"ticket with a line break",
       [](EventService &t) {
         std::lock_guard lock(t.bodyMutex);
         // JSON decoding turns the escapes into a real CR and LF, which would start a new header
         // line in the handshake. The ticket has to be refused before a socket is opened.
         t.ticketBody = R"({"ticket":"a\r\nX-Injected: 1"})";
       },
       "Connection failed (Zorvane.EventClient.ClientError, code 1).", 1, 0},
      {"handshake refused", [](EventService &t) { t.service.refuseUpgrades(401); },
       "Connection failed (Zorvane.WebSocketError, code 1).", 1, 1},
      {"token would travel in clear",
       [](EventService &t) { t.client = t.makeClient(QUrl(QStringLiteral("http://events.example.com"))); },
       "Connection failed (Zorvane.EventClient.ClientError, code 0).", 0, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    // A new fixture for each row starts the delays afresh, which is why 1 s is expected every
    // time.
    EventService env;
    c.arrange(env);
    env.start();
    ASSERT_TRUE(waitFor([&] { return env.client->state() == State::waitingToReconnect; }));
    EXPECT_EQ(env.client->lastFailure(), c.failure);
    EXPECT_EQ(env.ticketRequests(), c.ticketRequests);
    EXPECT_EQ(env.service.connectionCount(), c.sockets);
    EXPECT_EQ(env.timers.pending(), Milliseconds{1s});
    EXPECT_EQ(env.refreshes, 0);
  }
}

TEST_F(EventClientTest, StartingTwiceRunsOneLoop) {
  start();
  // The first loop has not sent its request yet. It must end without one, so a single ticket
  // request arrives and the subscription has the second list.
  start({QStringLiteral("acme/ops")});
  EXPECT_EQ(client->state(), State::requestingTicket);
  ASSERT_TRUE(waitFor([&] { return refreshes == 1; }));
  QTest::qWait(20);
  EXPECT_EQ(ticketRequests(), 1u);
  ASSERT_EQ(service.connectionCount(), 1u);
  EXPECT_EQ(service.connection(0).texts.at(0), R"({"version":1,"type":"subscribe","teams":["acme\/ops"]})");
}

TEST_F(EventClientTest, StartingAConnectedClientReplacesItsSocket) {
  connect();
  // Gives lastEventAt a value, so that clearing it on the restart can be seen.
  service.sendText(0, QStringLiteral(R"({"version":1,"type":"refresh","delivery":"d"})"));
  ASSERT_TRUE(waitFor([&] { return refreshes == 2; }));
  start({QStringLiteral("acme/new")});
  EXPECT_EQ(client->state(), State::requestingTicket);
  EXPECT_FALSE(client->lastConnectedAt());
  EXPECT_FALSE(client->lastEventAt());
  // The third refresh belongs to the new connection, after one for the first connection and one
  // for the message.
  ASSERT_TRUE(waitFor([&] { return refreshes == 3 && service.connectionCount() == 2; }));
  ASSERT_TRUE(waitFor([&] { return !service.connection(0).open; }));
  EXPECT_EQ(service.connection(0).closeCode, 1001);
  EXPECT_EQ(service.connection(1).handshake.header("authorization"), "Bearer ticket-2");
  EXPECT_EQ(client->state(), State::connected);
}

TEST_F(EventClientTest, StopWhileTheTicketIsOnItsWay) {
  // The reply is held for 150 ms and the test waits 300 ms after stop(), so the ticket comes back
  // to a stopped client and must not open a socket.
  ticketDelay = 150;
  start();
  ASSERT_TRUE(waitFor([&] { return ticketRequests() == 1; }));
  client->stop();
  EXPECT_EQ(client->state(), State::disconnected);
  QTest::qWait(300);
  EXPECT_EQ(client->state(), State::disconnected);
  EXPECT_EQ(service.connectionCount(), 0u);
  EXPECT_TRUE(timers.pending().empty());
}

TEST_F(EventClientTest, StopWhileTheHandshakeHangs) {
  // The server takes the connection but leaves the upgrade unanswered, which holds the client in
  // connecting.
  service.holdUpgrades(true);
  start();
  ASSERT_TRUE(waitFor([&] { return service.connectionCount() == 1; }));
  EXPECT_EQ(client->state(), State::connecting);
  EXPECT_EQ(realtimeRow().detail, "Opening the event connection.");
  client->stop();
  EXPECT_EQ(client->state(), State::disconnected);
  // stop() has to end the pending handshake too, or the socket would stay open on the server.
  ASSERT_TRUE(waitFor([&] { return !service.connection(0).open; }));
  QTest::qWait(20);
  EXPECT_EQ(client->state(), State::disconnected);
  EXPECT_EQ(refreshes, 0);
}

TEST_F(EventClientTest, StopWhileConnectedClosesWithGoingAway) {
  connect();
  client->stop();
  EXPECT_EQ(client->state(), State::disconnected);
  EXPECT_FALSE(client->lastConnectedAt());
  ASSERT_TRUE(waitFor([&] { return !service.connection(0).open; }));
  EXPECT_EQ(service.connection(0).closeCode, 1001);
  QTest::qWait(20);
  EXPECT_EQ(client->state(), State::disconnected);
  EXPECT_TRUE(timers.pending().empty()) << "no ping or reconnect left waiting";
  EXPECT_EQ(client->teams(), std::vector<QString>{"acme/web"}) << "kept for the next start";
}

TEST_F(EventClientTest, StopDuringTheReconnectDelay) {
  ticketStatus = 500;
  start();
  ASSERT_TRUE(waitFor([&] { return client->state() == State::waitingToReconnect; }));
  client->stop();
  EXPECT_EQ(client->state(), State::disconnected);
  EXPECT_FALSE(client->lastFailure());
  EXPECT_TRUE(timers.pending().empty());
  // Twice the longest delay, so a retry left behind would have fired by now.
  timers.advance(120s);
  QTest::qWait(20);
  EXPECT_EQ(client->state(), State::disconnected);
  EXPECT_EQ(ticketRequests(), 1u);
}

TEST_F(EventClientTest, TeamUpdatesResubscribeOnlyWhenTheListChanges) {
  test::LogCapture log(QStringLiteral("dev.zorvane.app.realtime"));
  connect({QStringLiteral("acme/web"), QStringLiteral("acme/ops")});
  auto &connection = service.connection(0);
  ASSERT_TRUE(waitFor([&] { return connection.texts.size() == 1; }));

  // The same teams in another order and case, with a space, normalize to the current list and send
  // nothing. The next call does change it, so the second frame must hold acme/web alone.
  test::runTask(client->updateTeams({QStringLiteral("ACME/OPS"), QStringLiteral(" acme/web")}));
  test::runTask(client->updateTeams({QStringLiteral("acme/web")}));
  ASSERT_TRUE(waitFor([&] { return connection.texts.size() == 2; }));
  EXPECT_EQ(connection.texts[1], R"({"version":1,"type":"subscribe","teams":["acme\/web"]})");
  EXPECT_EQ(log.messages().back().text, "Realtime team subscriptions updated to 1");

  // While waiting to reconnect the list is kept for the next subscription.
  service.close(0);
  ASSERT_TRUE(waitFor([&] { return client->state() == State::waitingToReconnect; }));
  // With no socket open the list is just stored; the old connection still has two texts at the
  // end.
  test::runTask(client->updateTeams({QStringLiteral("acme/new")}));
  EXPECT_EQ(client->teams(), std::vector<QString>{"acme/new"});
  timers.advance(1s);
  ASSERT_TRUE(waitFor([&] { return refreshes == 2; }));
  ASSERT_TRUE(waitFor([&] { return service.connection(1).texts.size() == 1; }));
  EXPECT_EQ(service.connection(1).texts[0], R"({"version":1,"type":"subscribe","teams":["acme\/new"]})");
  EXPECT_EQ(connection.texts.size(), 2u);
}

TEST_F(EventClientTest, TeamsReplacedWhileTheHandshakeRunsAreSubscribedOnceItCompletes) {
  service.holdUpgrades(true);
  start({QStringLiteral("acme/web")});
  ASSERT_TRUE(waitFor([&] { return service.connectionCount() == 1; }));
  ASSERT_EQ(client->state(), State::connecting);

  // Lands between the start of the handshake and its completion, when nothing can be sent yet.
  test::runTask(client->updateTeams({QStringLiteral("acme/web"), QStringLiteral("acme/ops")}));
  service.holdUpgrades(false);
  service.releaseHeldUpgrades();
  ASSERT_TRUE(waitFor([&] { return refreshes == 1; }));
  const auto &texts = service.connection(0).texts;
  // Looks at the last text, so a first subscription with the old list is allowed as long as the
  // new list follows it.
  EXPECT_TRUE(waitFor([&] {
    return !texts.empty() && texts.back() == R"({"version":1,"type":"subscribe","teams":["acme\/ops","acme\/web"]})";
  })) << "the service keeps the list it was sent last";
  EXPECT_EQ(client->state(), State::connected);
}
