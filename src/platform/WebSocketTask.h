#pragma once

#include "platform/Completion.h"
#include "platform/HttpRequest.h"
#include "platform/Timers.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <deque>
#include <memory>
#include <optional>
#include <stdexcept>
#include <variant>
#include <vector>

class QWebSocket;

namespace zorvane {

// One message as the peer sent it: text, or the bytes of a binary message.
using WebSocketMessage = std::variant<QString, QByteArray>;

// Why a WebSocket operation could not finish.
class WebSocketError : public std::runtime_error {
public:
  enum class Kind {
    Closed,          // closed by either side, or cancelled
    HandshakeFailed, // no connection, or the server refused the upgrade
    TimedOut,        // not open within the request's timeout
    ConnectionLost,  // a socket error on an open connection
    UnsafeRequest,   // refused before sending, e.g. a credential for a clear-text remote host
  };

  WebSocketError(Kind kind, const QString &detail);

  Kind kind() const { return m_kind; }
  const QString &detail() const { return m_detail; }

private:
  Kind m_kind;
  QString m_detail;
};

// A client WebSocket whose operations are awaitable. Once it has closed,
// failed or been cancelled, every pending and later operation fails with
// WebSocketError. Always held by shared pointer: the tasks it returns keep it
// alive while they wait.
class WebSocketTask : public std::enable_shared_from_this<WebSocketTask> {
public:
  // The largest message, and frame, taken from a peer: a longer one closes the
  // connection with 1009 (message too big) before it is held in memory.
  static constexpr quint64 maxIncomingMessageSize = 1 << 20;

  // `request` gives the URL ("ws" or "wss"), extra handshake header fields and
  // the longest wait for the connection to open. The timers must outlive the task.
  static std::shared_ptr<WebSocketTask> create(HttpRequest request, Timers &timers = Timers::system());
  ~WebSocketTask();
  WebSocketTask(const WebSocketTask &) = delete;
  WebSocketTask &operator=(const WebSocketTask &) = delete;

  // Starts the opening handshake.
  void resume();
  // Waits until the connection is open, then hands `text` to it as one text message.
  QCoro::Task<void> send(QString text);
  // The next message, in arrival order; messages that arrived before a close are still delivered.
  QCoro::Task<WebSocketMessage> receive();
  // Sends a ping and completes when a pong arrives.
  QCoro::Task<void> sendPing();
  // Closes with `code` (or abandons the handshake); pending operations fail at once.
  void cancel(quint16 code, const QString &reason = {});

  // The code of the closing handshake, sent or received; 0 while there was none.
  quint16 closeCode() const { return m_closeCode; }

private:
  struct DeleteLater {
    void operator()(QWebSocket *socket) const;
  };

  WebSocketTask(HttpRequest request, Timers &timers);

  static QCoro::Task<void> sendOn(std::shared_ptr<WebSocketTask> self, QString text);
  static QCoro::Task<WebSocketMessage> receiveOn(std::shared_ptr<WebSocketTask> self);
  static QCoro::Task<void> pingOn(std::shared_ptr<WebSocketTask> self);

  QCoro::Task<void> untilOpen();
  void throwIfFailed() const;
  void deliver(WebSocketMessage message);
  void finish(WebSocketError::Kind kind, const QString &detail);

  HttpRequest m_request;
  Timers &m_timers;
  std::unique_ptr<QWebSocket, DeleteLater> m_socket;
  std::unique_ptr<Timers::Pending> m_openDeadline;
  bool m_open = false;
  std::optional<WebSocketError> m_failure;
  std::vector<Completion<void>> m_openWaiters;
  std::deque<WebSocketMessage> m_messages;
  std::deque<Completion<WebSocketMessage>> m_receivers;
  std::deque<Completion<void>> m_pongWaiters;
  quint16 m_closeCode = 0;
};

} // namespace zorvane
