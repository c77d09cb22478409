/*
 * Turns the signals of a QWebSocket into awaitable operations: each waiting coroutine holds a
 * Completion that a signal handler settles. resume() checks the request, arms the deadline and
 * opens the socket; sends and pings begun earlier wait in m_openWaiters until then. Each way of
 * ending, from a refused request to cancel(), goes through finish(), which keeps the first failure
 * and passes it to whoever waits. Later operations meet that failure in throwIfFailed().
 */
#include "platform/WebSocketTask.h"

#include "platform/CredentialDestination.h"

#include <QNetworkRequest>
#include <QWebSocket>

namespace zorvane {

using Kind = WebSocketError::Kind;

WebSocketError::WebSocketError(Kind kind, const QString &detail)
    : std::runtime_error(detail.toStdString()), m_kind(kind), m_detail(detail) {}

// The socket lives on until the event loop deletes it, while the handlers connected in the
// constructor hold a bare `this`. Disconnecting first keeps them from running on a destroyed task.
void WebSocketTask::DeleteLater::operator()(QWebSocket *socket) const {
  // Later, in case the last owner lets go from inside one of the socket's signals.
  socket->disconnect();
  socket->deleteLater();
}

std::shared_ptr<WebSocketTask> WebSocketTask::create(HttpRequest request, Timers &timers) {
  return std::shared_ptr<WebSocketTask>(new WebSocketTask(std::move(request), timers));
}

WebSocketTask::WebSocketTask(HttpRequest request, Timers &timers)
    : m_request(std::move(request)), m_timers(timers), m_socket(new QWebSocket) {
  QWebSocket *socket = m_socket.get();
  // Both limits are 1 << 20, or 1,048,576 bytes. The frame limit alone would not do, since a
  // message may be split over several frames.
  socket->setMaxAllowedIncomingMessageSize(maxIncomingMessageSize);
  socket->setMaxAllowedIncomingFrameSize(maxIncomingMessageSize);
  QObject::connect(socket, &QWebSocket::connected, socket, [this] {
    m_open = true;
    m_openDeadline.reset();
    for (Completion<void> &waiter : std::exchange(m_openWaiters, {}))
      waiter.resolve();
  });
  QObject::connect(socket, &QWebSocket::disconnected, socket, [this] {
    // A code already set by cancel() stays. Without an open connection there was no closing
    // handshake to take one from.
    if (m_closeCode == 0 && m_open)
      m_closeCode = static_cast<quint16>(m_socket->closeCode());
    // m_open is never set back to false, so here it tells a connection that ended from one that
    // never began. After an error or cancel() this call changes nothing.
    finish(m_open ? Kind::Closed : Kind::HandshakeFailed, m_open
                                                              ? QStringLiteral("The connection was closed.")
                                                              : QStringLiteral("The connection could not be opened."));
  });
  QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), socket,
                   [this](QAbstractSocket::SocketError) {
                     finish(m_open ? Kind::ConnectionLost : Kind::HandshakeFailed, m_socket->errorString());
                   });
  QObject::connect(socket, &QWebSocket::textMessageReceived, socket,
                   [this](const QString &text) { deliver(WebSocketMessage(std::in_place_index<0>, text)); });
  QObject::connect(socket, &QWebSocket::binaryMessageReceived, socket,
                   [this](const QByteArray &bytes) { deliver(WebSocketMessage(std::in_place_index<1>, bytes)); });
  QObject::connect(socket, &QWebSocket::pong, socket, [this] {
    // Pongs are matched to pings by order, not by payload: with two pings waiting, the first pong
    // completes the older one. A pong nobody waits for is ignored.
    if (m_pongWaiters.empty())
      return;
    Completion<void> waiter = m_pongWaiters.front();
    m_pongWaiters.pop_front();
    waiter.resolve();
  });
}

WebSocketTask::~WebSocketTask() = default;

void WebSocketTask::resume() {
  // A pending deadline marks a handshake under way, so a second call does not open the socket
  // again.
  if (m_failure || m_open || m_openDeadline)
    return;
  // The checks come before the deadline and the socket, so a refused request sends nothing, and
  // operations already waiting fail with UnsafeRequest.
  const QString scheme = m_request.url.scheme().toLower();
  if (scheme != QLatin1String("ws") && scheme != QLatin1String("wss")) {
    finish(Kind::UnsafeRequest, QStringLiteral("Unsupported URL."));
    return;
  }
  if (m_request.headers.contains("Authorization") && !mayCarryCredentials(m_request.url)) {
    finish(Kind::UnsafeRequest, QStringLiteral("Credentials are sent only over TLS."));
    return;
  }
  if (m_request.headers.hasUnsafeValue()) {
    finish(Kind::UnsafeRequest, QStringLiteral("A header value holds a line break or NUL."));
    return;
  }
  QNetworkRequest request(m_request.url);
  for (const auto &[name, value] : m_request.headers.fields())
    request.setRawHeader(name, value);
  m_openDeadline = m_timers.start(m_request.timeout, [this] {
    finish(Kind::TimedOut, QStringLiteral("The connection timed out."));
    m_socket->abort();
  });
  m_socket->open(request);
}

// The work is done in a static coroutine because its frame keeps the `self` parameter, and so the
// task, alive; a member coroutine would keep only `this`.
QCoro::Task<void> WebSocketTask::send(QString text) {
  return sendOn(shared_from_this(), std::move(text));
}

QCoro::Task<WebSocketMessage> WebSocketTask::receive() {
  return receiveOn(shared_from_this());
}

QCoro::Task<void> WebSocketTask::sendPing() {
  return pingOn(shared_from_this());
}

// Holds only `this`, so it is awaited just from sendOn() and pingOn(), whose `self` outlasts it.
QCoro::Task<void> WebSocketTask::untilOpen() {
  throwIfFailed();
  if (m_open)
    co_return;
  Completion<void> opened;
  m_openWaiters.push_back(opened);
  co_await opened;
}

QCoro::Task<void> WebSocketTask::sendOn(std::shared_ptr<WebSocketTask> self, QString text) {
  co_await self->untilOpen();
  self->throwIfFailed();
  // sendTextMessage() counts UTF-8 bytes, not QChars: "héllo" is 5 QChars but 6 bytes, and
  // comparing with text.size() would report a failure.
  const qint64 size = text.toUtf8().size();
  if (self->m_socket->sendTextMessage(text) != size)
    throw WebSocketError(Kind::ConnectionLost, QStringLiteral("The message could not be sent."));
}

QCoro::Task<WebSocketMessage> WebSocketTask::receiveOn(std::shared_ptr<WebSocketTask> self) {
  // The queue is looked at before the failure. If two messages arrive and the peer then closes,
  // two calls return them and the third throws.
  if (!self->m_messages.empty()) {
    WebSocketMessage message = std::move(self->m_messages.front());
    self->m_messages.pop_front();
    co_return message;
  }
  self->throwIfFailed();
  Completion<WebSocketMessage> next;
  self->m_receivers.push_back(next);
  co_return co_await next;
}

QCoro::Task<void> WebSocketTask::pingOn(std::shared_ptr<WebSocketTask> self) {
  co_await self->untilOpen();
  self->throwIfFailed();
  Completion<void> pong;
  self->m_pongWaiters.push_back(pong);
  self->m_socket->ping();
  co_await pong;
}

void WebSocketTask::cancel(quint16 code, const QString &reason) {
  // The first code wins: if the peer closed with 1001, a later cancel(1000) leaves 1001.
  if (m_closeCode == 0)
    m_closeCode = code;
  m_openDeadline.reset();
  const bool open = m_open && m_socket->state() == QAbstractSocket::ConnectedState;
  // Recorded before the socket is touched, since a disconnected signal from abort() during the
  // handshake would otherwise count as HandshakeFailed. Whether to close or abort was read
  // beforehand.
  finish(Kind::Closed, QStringLiteral("The connection was cancelled."));
  if (open)
    m_socket->close(static_cast<QWebSocketProtocol::CloseCode>(code), reason);
  else
    m_socket->abort();
}

void WebSocketTask::throwIfFailed() const {
  if (m_failure)
    throw *m_failure;
}

void WebSocketTask::deliver(WebSocketMessage message) {
  // Messages that still come in while the closing handshake runs are dropped.
  if (m_failure)
    return;
  // At most one of m_messages and m_receivers holds anything: a message is stored only when nobody
  // waits, and receiveOn() waits only when none is stored. That keeps arrival order.
  if (m_receivers.empty()) {
    m_messages.push_back(std::move(message));
    return;
  }
  Completion<WebSocketMessage> receiver = m_receivers.front();
  m_receivers.pop_front();
  receiver.resolve(std::move(message));
}

void WebSocketTask::finish(Kind kind, const QString &detail) {
  if (m_failure)
    return;
  // Set before any waiter fails, so code that resumes and starts another operation already finds
  // the failure. The lists are emptied by std::exchange first, so the loops do not walk a
  // container that such code could change.
  m_failure.emplace(kind, detail);
  m_openDeadline.reset();
  const auto error = std::make_exception_ptr(*m_failure);
  for (Completion<void> &waiter : std::exchange(m_openWaiters, {}))
    waiter.fail(error);
  for (Completion<WebSocketMessage> &receiver : std::exchange(m_receivers, {}))
    receiver.fail(error);
  for (Completion<void> &waiter : std::exchange(m_pongWaiters, {}))
    waiter.fail(error);
}

} // namespace zorvane
