/*
 * Drives a WebSocket client against a loopback server in the same process, from handshake to
 * close. Every operation is a coroutine that either yields its result or throws a WebSocketError,
 * and the tests compare the kind of that error and the close code on both ends. A socket is
 * created, resumed, and then used. What the server sees arrives through the event loop, so such
 * checks poll, while runTask() drives the client's own operations.
 */
#include "platform/WebSocketTask.h"

#include <QTest>

#include <functional>

#include <gtest/gtest.h>

#include "support/FakeTimers.h"
#include "support/LoopbackWebSocketServer.h"
#include "support/Patience.h"
#include "support/QtPrinters.h"
#include "support/RunTask.h"

using namespace zorvane;
using namespace std::chrono_literals;
using test::LoopbackWebSocketServer;
using test::runTask;
using Kind = WebSocketError::Kind;

namespace {

HttpRequest requestFor(const LoopbackWebSocketServer &server, const QString &path = QStringLiteral("/socket")) {
  HttpRequest request;
  request.url = server.url(path);
  request.url.setScheme(QStringLiteral("ws"));
  // Goes with every request built here, so the remote host case in HandshakeFailures has a
  // credential to protect.
  request.headers.set("Authorization", "Bearer ticket");
  return request;
}

// Runs the task and returns the kind it failed with; exceptions of other types pass through to the
// test.
template <class T> Kind failureKind(QCoro::Task<T> task) {
  try {
    runTask(std::move(task));
  } catch (const WebSocketError &error) {
    return error.kind();
  }
  ADD_FAILURE() << "the operation did not fail";
  // Only a filler. ADD_FAILURE() has already failed the test, so a caller expecting Closed cannot
  // pass by accident.
  return Kind::Closed;
}

// A socket whose first message has been handed to the open connection.
std::shared_ptr<WebSocketTask> openSocket(const LoopbackWebSocketServer &server, const QString &first) {
  auto socket = WebSocketTask::create(requestFor(server));
  socket->resume();
  runTask(socket->send(first));
  return socket;
}

} // namespace

TEST(WebSocketTask, SendsReceivesAndPingsOnAnOpenConnection) {
  LoopbackWebSocketServer server;
  server.start();
  auto socket = openSocket(server, QStringLiteral("hello"));

  ASSERT_EQ(server.connectionCount(), 1u);
  const auto &handshake = server.connection(0).handshake;
  EXPECT_EQ(handshake.path, "/socket");
  EXPECT_EQ(handshake.header("authorization"), "Bearer ticket");
  // A finished send does not mean the server has read the text, so this is polled, unlike the
  // connection count above.
  ASSERT_TRUE(QTest::qWaitFor([&] { return server.connection(0).texts.size() == 1; }, test::patience));
  EXPECT_EQ(server.connection(0).texts[0], "hello");

  server.sendText(0, QStringLiteral("one"));
  server.sendBinary(0, QByteArray("\x01\x02", 2));
  // Both messages were sent before the first receive(), and must come out in order with text and
  // binary kept apart.
  EXPECT_EQ(runTask(socket->receive()), WebSocketMessage(QStringLiteral("one")));
  EXPECT_EQ(runTask(socket->receive()), WebSocketMessage(QByteArray("\x01\x02", 2)));
  runTask(socket->sendPing());
  // Zero means that no close has happened yet.
  EXPECT_EQ(socket->closeCode(), 0);
}

TEST(WebSocketTask, CancelFailsPendingOperationsAndClosesWithItsCode) {
  LoopbackWebSocketServer server;
  server.start();
  auto socket = openSocket(server, QStringLiteral("hi"));

  // The task starts eagerly, so this receive is already waiting when cancel() comes.
  QCoro::Task<WebSocketMessage> pending = socket->receive();
  socket->cancel(1001);
  EXPECT_EQ(failureKind(std::move(pending)), Kind::Closed);
  EXPECT_EQ(failureKind(socket->send(QStringLiteral("late"))), Kind::Closed);
  EXPECT_EQ(socket->closeCode(), 1001);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !server.connection(0).open; }, test::patience));
  EXPECT_EQ(server.connection(0).closeCode, 1001);
}

TEST(WebSocketTask, PeerCloseEndsReceivingAfterQueuedMessages) {
  LoopbackWebSocketServer server;
  server.start();
  auto socket = openSocket(server, QStringLiteral("hi"));
  server.sendText(0, QStringLiteral("last words"));
  // Text and close leave back to back with no receive() waiting, so the client has to keep the
  // text and deliver it before reporting the close.
  server.close(0, QWebSocketProtocol::CloseCodeNormal);
  EXPECT_EQ(runTask(socket->receive()), WebSocketMessage(QStringLiteral("last words")));
  EXPECT_EQ(failureKind(socket->receive()), Kind::Closed);
  EXPECT_EQ(socket->closeCode(), 1000);
}

TEST(WebSocketTask, APeerCannotMakeItHoldMoreThanTheMessageLimit) {
  constexpr qint64 limit = qint64(WebSocketTask::maxIncomingMessageSize);
  const QByteArray chunk(64 * 1024, 'a');
  using Writer = std::function<QByteArray(qint64 written)>;
  const struct {
    const char *label;
    Writer next;
    bool closes;
  } cases[] = {
      {"one frame of 300 MB",
       [&](qint64 written) {
         // Only the first piece has a frame head, which announces 300,000,000 bytes; the later
         // ones are bare payload of that same frame.
         return written == 0 ? LoopbackWebSocketServer::frameHead(0x1, 300'000'000, true) + chunk : chunk;
       },
       true},
      {"a message that never ends",
       [&](qint64 written) {
         // Opcode 0x1 starts a text message and 0x0 continues it. The final flag stays false, so
         // each frame is small and only their sum can pass the limit.
         return LoopbackWebSocketServer::frameHead(written == 0 ? 0x1 : 0x0, chunk.size(), false) + chunk;
       },
       true},
      {"a message of exactly the limit, in two frames",
       [&](qint64 written) {
         const bool first = written == 0;
         // Two halves add up to exactly the limit, with the final flag on the second, which shows
         // that the limit itself is still allowed.
         return LoopbackWebSocketServer::frameHead(first ? 0x1 : 0x0, limit / 2, !first) + QByteArray(limit / 2, 'b');
       },
       false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    LoopbackWebSocketServer server;
    server.setSilent(true);
    server.start();
    auto socket = openSocket(server, QStringLiteral("hi"));
    auto &connection = server.connection(0);
    // Waits during the whole transfer, so the limit is hit with a receiver pending, which must
    // fail rather than hang.
    QCoro::Task<WebSocketMessage> next = socket->receive();

    // Written a piece at a time, as the client reads it, up to eight times the limit.
    qint64 written = 0;
    int pieces = 0;
    // The closing cases write until the client's close code arrives; the allowed one stops after
    // its two frames, since a third would begin a new message.
    while (written < 8 * limit && !connection.closeCode && (c.closes || pieces < 2)) {
      const QByteArray bytes = c.next(written);
      if (!server.writeRaw(0, bytes))
        break;
      written += bytes.size();
      ++pieces;
      // Turns the event loop between pieces, so the client can read and its close can show up in
      // the loop condition.
      QTest::qWait(0);
    }
    if (!c.closes) {
      const WebSocketMessage message = runTask(std::move(next));
      EXPECT_EQ(std::get<QString>(message).size(), limit);
      EXPECT_EQ(socket->closeCode(), 0);
      continue;
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return connection.closeCode.has_value(); }, test::patience))
        << written << " bytes taken";
    EXPECT_EQ(connection.closeCode, 1009);
    // `written` counts what the server handed over, which may include bytes still in socket
    // buffers, hence the slack above the limit.
    EXPECT_LT(written, 4 * limit) << "closed near the limit, not at the end of the message";
    EXPECT_EQ(failureKind(std::move(next)), Kind::Closed);
    EXPECT_EQ(socket->closeCode(), 1009);
  }
}

TEST(WebSocketTask, HandshakeFailures) {
  LoopbackWebSocketServer server;
  server.refuseUpgrades(401);
  server.start();
  auto refused = WebSocketTask::create(requestFor(server));
  refused->resume();
  EXPECT_EQ(failureKind(refused->send(QStringLiteral("x"))), Kind::HandshakeFailed);

  // A credential never travels in clear to another host; nothing is opened.
  HttpRequest remote = requestFor(server);
  remote.url = QUrl(QStringLiteral("ws://example.com/socket"));
  auto unsafe = WebSocketTask::create(remote);
  unsafe->resume();
  EXPECT_EQ(failureKind(unsafe->send(QStringLiteral("x"))), Kind::UnsafeRequest);

  // A header value that would add fields of its own is not sent either.
  HttpRequest injected = requestFor(server);
  injected.headers.set("Authorization", "Bearer ticket\r\nX-Injected: yes");
  auto split = WebSocketTask::create(injected);
  split->resume();
  EXPECT_EQ(failureKind(split->send(QStringLiteral("x"))), Kind::UnsafeRequest);
  // The one connection is the refused handshake; neither unsafe request reached the server.
  EXPECT_EQ(server.connectionCount(), 1u);
}

TEST(WebSocketTask, HandshakeThatNeverCompletesTimesOut) {
  LoopbackWebSocketServer server;
  server.holdUpgrades(true);
  server.start();
  test::FakeTimers timers;
  HttpRequest request = requestFor(server);
  request.timeout = 60s;
  auto socket = WebSocketTask::create(request, timers);
  socket->resume();
  QCoro::Task<void> send = socket->send(QStringLiteral("x"));
  // Time moves only once the server holds the connection, so the timeout strikes during the
  // upgrade and not before connecting.
  ASSERT_TRUE(QTest::qWaitFor([&] { return server.connectionCount() == 1; }, test::patience));
  // The request's 60 s run on the fake timers, so the test reaches the timeout without waiting for
  // it.
  timers.advance(60s);
  EXPECT_EQ(failureKind(std::move(send)), Kind::TimedOut);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !server.connection(0).open; }, test::patience));
}
