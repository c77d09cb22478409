/*
 * Runs a reconnecting event session as coroutines over a shared Core. start() queues
 * connectLoop(), which gets a token and a ticket, opens a socket, sends the team subscription and
 * then stays in receiveMessages() while keepAlive() pings beside it. An error ends the attempt, is
 * named by errorCode() and leads to a wait from reconnectDelay(). There are no locks: any co_await
 * may let start(), stop() or updateTeams() run, so code that resumes must check the generation or
 * the socket before it touches Core.
 */
#include "app/EventClient.h"

#include "auth/GitHubAuthError.h"
#include "auth/GitHubCLIAuthError.h"
#include "platform/Cancellation.h"
#include "platform/DateText.h"
#include "platform/HttpTransportError.h"
#include "platform/Json.h"
#include "platform/Logging.h"
#include "platform/WebSocketTask.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QStringDecoder>

#include <cxxabi.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

ZORVANE_LOGGING_CATEGORY(lcRealtime, "realtime")

namespace zorvane {

// State shared by the client and its coroutines. Each coroutine that needs it holds a shared_ptr,
// so it outlives the client until the last of them has finished.
struct EventClient::Core {
  Core(QUrl baseURL, std::shared_ptr<HttpTransport> transport, AccessTokenProvider accessToken, Jitter jitter,
       const Clock &clock, Timers &timers)
      : baseURL(std::move(baseURL)), transport(std::move(transport)), accessToken(std::move(accessToken)),
        jitter(std::move(jitter)), clock(clock), timers(timers) {}

  bool isCurrent(quint64 generation) const { return connectionGeneration == generation; }

  // Ends the running loop and its socket and forgets the last connection's time stamps.
  void closeConnection() {
    // Raised before the cancellations, so whatever they wake already sees itself as outdated.
    ++connectionGeneration;
    if (connectionTask) {
      connectionTask->cancel();
      connectionTask.reset();
    }
    if (webSocket) {
      webSocket->cancel(goingAway);
      webSocket.reset();
    }
    lastConnectedAt.reset();
    lastEventAt.reset();
    lastFailure.reset();
  }

  const QUrl baseURL;
  const std::shared_ptr<HttpTransport> transport;
  const AccessTokenProvider accessToken;
  const Jitter jitter;
  const Clock &clock;
  // Clock and timers are held by reference, and a coroutine still suspended after the client is
  // gone may depend on them.
  Timers &timers;

  std::shared_ptr<Cancellation> connectionTask;
  // Also serves as an identity: a coroutine compares its own socket with this one to learn whether
  // it was replaced.
  std::shared_ptr<WebSocketTask> webSocket;
  // Kept in the form normalizedTeams() gives, so comparing two lists shows whether the
  // subscription really changed.
  std::vector<QString> teams;
  // Names the loop that may write here. The first start() raises it from 0 to 1 and its loop keeps
  // 1; stop() makes it 2, and that loop ends at its next check.
  quint64 connectionGeneration = 0;
  RefreshCallback onRefresh;
  State state = State::disconnected;
  std::optional<QDateTime> lastConnectedAt;
  // Kept through the loop's own reconnects; only closeConnection() clears it.
  std::optional<QDateTime> lastEventAt;
  std::optional<QString> lastFailure;
};

namespace {

// Thrown inside an attempt when its loop is no longer the current one.
struct LoopEnded {};

// Raises a cancellation when the frame that owns it ends, however it ends.
struct CancelOnExit {
  std::shared_ptr<Cancellation> cancellation;
  ~CancelOnExit() { cancellation->cancel(); }
};

// Text frames pass unchanged and binary frames must be valid UTF-8. Nothing is returned for bad
// bytes, and the receive loop skips such a message without ending the connection.
std::optional<QString> messageText(const WebSocketMessage &message) {
  if (const QString *text = std::get_if<QString>(&message))
    return *text;
  const QByteArray &bytes = std::get<QByteArray>(message);
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  // The decoder converts lazily, on assignment to the QString, so hasError() tells something only
  // after this line. Being stateless, it counts a sequence cut off at the end as an error.
  QString text = decoder(bytes);
  if (decoder.hasError())
    return std::nullopt;
  return text;
}

QString typeName(const std::type_info &type) {
  int status = 0;
  // The demangled name is allocated with malloc and must be freed here; free() accepts the null of
  // a failed call, where the raw name is used instead.
  char *name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  const QString result = status == 0 && name ? QString::fromLatin1(name) : QString::fromLatin1(type.name());
  std::free(name);
  return result;
}

} // namespace

EventClient::EventClient(QUrl baseURL, std::shared_ptr<HttpTransport> transport, AccessTokenProvider accessToken,
                         Jitter jitter, const Clock &clock, Timers &timers) {
  // Core calls the function without a test, and an empty std::function would throw.
  if (!jitter)
    jitter = [] { return QRandomGenerator::global()->generateDouble(); };
  m_core = std::make_shared<Core>(std::move(baseURL), std::move(transport), std::move(accessToken), std::move(jitter),
                                  clock, timers);
}

// Does not wait for the coroutines: they hold Core themselves and finish when they next resume.
EventClient::~EventClient() {
  stop();
}

bool EventClient::isConfigured() const {
  return !m_core->baseURL.isEmpty();
}

void EventClient::start(std::vector<QString> teams, RefreshCallback onRefresh) {
  Core &core = *m_core;
  // Must come before the generation is read below, or the new loop would start out outdated.
  core.closeConnection();
  core.teams = EventProtocol::normalizedTeams(teams);
  core.onRefresh = std::move(onRefresh);
  if (!isConfigured()) {
    core.state = State::disconnected;
    return;
  }
  core.state = State::requestingTicket;
  const quint64 generation = core.connectionGeneration;
  auto cancellation = std::make_shared<Cancellation>();
  // Stored before the loop begins, so a stop() in between cancels it and connectLoop() returns
  // without asking for a token.
  core.connectionTask = cancellation;
  // Begins on a later turn of the event loop, like a task of its own.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [core = m_core, generation, cancellation] { connectLoop(core, generation, cancellation); }, Qt::QueuedConnection);
}

// Passes on Core instead of `this`, so the client may be destroyed while the message is still
// being sent.
QCoro::Task<void> EventClient::updateTeams(std::vector<QString> teams) {
  return resubscribe(m_core, std::move(teams));
}

void EventClient::stop() {
  m_core->closeConnection();
  m_core->state = State::disconnected;
}

// Attempt 3 with jitter 0.5 gives 8 + 0.5 * 2 = 9 seconds, and attempt 5 with jitter 1 gives 32 +
// 8 = 40. From attempt 6 on the base is 64, so the ceiling is 60 and the last line holds the
// result there whatever the jitter.
double EventClient::reconnectDelay(int attempt, double jitter) {
  const double base = std::pow(2.0, std::clamp(attempt, 0, 6));
  const double ceiling = base > 60 ? 60 : base;
  const double spread = base > 60 ? 15 : base / 4;
  // NaN is handled apart because clamp() would let it through into the delay.
  const double factor = std::isnan(jitter) ? 0 : std::clamp(jitter, 0.0, 1.0);
  return std::min(ceiling + factor * spread, 60.0);
}

EventClient::State EventClient::state() const {
  return m_core->state;
}

// Refers into Core, so the list changes with start() and updateTeams() and must not be used after
// the client is gone.
const std::vector<QString> &EventClient::teams() const {
  return m_core->teams;
}

std::optional<QDateTime> EventClient::lastConnectedAt() const {
  return m_core->lastConnectedAt;
}

std::optional<QDateTime> EventClient::lastEventAt() const {
  return m_core->lastEventAt;
}

std::optional<QString> EventClient::lastFailure() const {
  return m_core->lastFailure;
}

// Reads Core without changing it.
std::vector<ConnectionDiagnostic> EventClient::diagnostics() const {
  const Core &core = *m_core;
  using Status = ConnectionDiagnostic::Status;
  ConnectionDiagnostic realtime{QStringLiteral("realtime"), QStringLiteral("Realtime connection"), {}, Status::info};
  if (!isConfigured()) {
    realtime.detail = QStringLiteral("No event service is configured, so there is no realtime connection. The inbox "
                                     "refreshes on its schedule.");
    return {realtime};
  }
  switch (core.state) {
  case State::disconnected:
    realtime.detail = QStringLiteral("Not connected. Sign in with GitHub App, then reconnect.");
    realtime.status = Status::warning;
    break;
  case State::requestingTicket:
    realtime.detail = QStringLiteral("Requesting a connection ticket from the Zorvane event service.");
    break;
  case State::connecting:
    realtime.detail = QStringLiteral("Opening the event connection.");
    break;
  case State::connected: {
    const QString host = core.baseURL.host().isEmpty() ? QStringLiteral("the event service") : core.baseURL.host();
    // The time is optional, so the text falls back to "now" instead of reading an empty value.
    const QString since = core.lastConnectedAt ? DateText::shortTime(*core.lastConnectedAt) : QStringLiteral("now");
    realtime.detail = QStringLiteral("Connected to %1 since %2. %3 team subscriptions.")
                          .arg(host, since)
                          .arg(qulonglong(core.teams.size()));
    realtime.status = Status::success;
    break;
  }
  case State::waitingToReconnect:
    // connectLoop() records the failure before it enters this state, so the general advice is only
    // a fallback.
    realtime.detail = QStringLiteral("Waiting to reconnect automatically. ") +
                      core.lastFailure.value_or(QStringLiteral("Check your connection or sign in again."));
    realtime.status = Status::warning;
    break;
  }

  ConnectionDiagnostic lastEvent{QStringLiteral("last-event"), QStringLiteral("Last GitHub event"), {}, Status::info};
  if (core.lastEventAt) {
    lastEvent.detail = QStringLiteral("Refresh hint received ") + DateText::abbreviatedDateTime(*core.lastEventAt) +
                       QStringLiteral(".");
    lastEvent.status = Status::success;
  } else {
    lastEvent.detail = QStringLiteral("No event received on this connection yet. Request a review on a covered PR to "
                                      "test delivery. A connected socket alone does not verify webhook delivery.");
  }
  return {realtime, lastEvent};
}

// Rethrows the error to sort it by type, so the pointer must not be null. Only domain and code are
// kept; the exception's message text reaches neither the row nor the log.
EventClient::ErrorCode EventClient::errorCode(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const ClientError &e) {
    return {ClientError::domain(), e.value()};
  } catch (const HttpTransportError &e) {
    return {QStringLiteral("Zorvane.HttpTransportError"), static_cast<qint64>(e.kind())};
  } catch (const WebSocketError &e) {
    return {QStringLiteral("Zorvane.WebSocketError"), static_cast<qint64>(e.kind())};
  } catch (const json::DecodingError &) {
    return {QStringLiteral("Zorvane.JSONDecodingError"), 0};
  } catch (const GitHubAuthError &e) {
    return {QStringLiteral("Zorvane.GitHubAuthError"), e.value()};
  } catch (const GitHubCLIAuthError &e) {
    return {QStringLiteral("Zorvane.GitHubCLIAuthError"), e.value()};
  } catch (const std::exception &e) {
    // The first matching handler wins, so this general one must follow the specific ones. typeid
    // on the reference gives the actual thrown type.
    return {typeName(typeid(e)), 0};
  } catch (...) {
    return {QStringLiteral("Zorvane.UnknownError"), 0};
  }
}

// Each turn of the loop is one full attempt with a fresh token, ticket and socket. Parameters are
// taken by value because the coroutine outlives the call that started it.
QCoro::Task<void> EventClient::connectLoop(std::shared_ptr<Core> core, quint64 generation,
                                           std::shared_ptr<Cancellation> cancellation) {
  // Checks both marks: the cancellation belongs to this loop alone, the generation tells whether
  // Core still does.
  const auto current = [&] { return !cancellation->isCancelled() && core->isCurrent(generation); };
  const auto endUnlessCurrent = [&] {
    if (!current())
      throw LoopEnded{};
  };
  // The socket this loop opened last; it stays through later attempts until replaced.
  std::shared_ptr<WebSocketTask> socket;
  int attempt = 0;

  while (current()) {
    core->state = State::requestingTicket;
    // The error is carried out of the handler because C++ allows no co_await inside a catch block,
    // and the wait before the next attempt needs one.
    std::exception_ptr failure;
    bool ended = false;
    // When this attempt's connection was established, and whether a pong came back on it.
    std::optional<std::chrono::milliseconds> establishedAt;
    // Shared, since keepAlive() runs on its own and may still hold it after this attempt has
    // ended.
    const auto answered = std::make_shared<bool>(false);
    try {
      const QString token = co_await core->accessToken();
      endUnlessCurrent();
      const QString ticket = co_await requestTicket(core, token);
      endUnlessCurrent();
      qCDebug(lcRealtime, "Realtime session ticket received");
      core->state = State::connecting;
      socket = WebSocketTask::create(EventProtocol::connectRequest(core->baseURL, ticket), core->timers);
      // Published before the first send, so that stop() can cancel a handshake that hangs.
      core->webSocket = socket;
      socket->resume();
      // A copy of what is sent, to be compared afterwards. If the teams change from A to B during
      // the send, resubscribe() only stores B because the state is not yet connected, and the loop
      // below sends it.
      std::vector<QString> subscribed = core->teams;
      const QString subscription = EventProtocol::subscriptionMessage(subscribed);
      co_await socket->send(subscription);
      endUnlessCurrent();
      // Teams replaced while the handshake ran missed that message.
      while (subscribed != core->teams) {
        subscribed = core->teams;
        const QString update = EventProtocol::subscriptionMessage(subscribed);
        co_await socket->send(update);
        endUnlessCurrent();
      }

      // Nothing suspends between the last comparison of the teams and this line, so no change
      // slips through: from here on resubscribe() sends changes itself.
      core->state = State::connected;
      core->lastConnectedAt = core->clock.now();
      core->lastFailure.reset();
      establishedAt = core->clock.uptime();
      qCInfo(lcRealtime, "Realtime connection established with %lld team subscriptions",
             static_cast<long long>(core->teams.size()));
      // A refresh on every new connection makes up for hints missed while no socket was open.
      // Receiving and pinging begin only once it is done, and an exception from it counts as a
      // failed connection.
      if (core->onRefresh) {
        // A copy, because start() may replace the stored callback while this one is suspended.
        const RefreshCallback callback = core->onRefresh;
        co_await callback();
      }
      endUnlessCurrent();
      // Returns only when the loop is outdated or the socket replaced; a broken connection arrives
      // as an exception.
      co_await receiveMessages(core, generation, socket, answered);
      endUnlessCurrent();
      // The receive loop gave up this socket without an error: it was replaced.
      throw ClientError(ClientError::invalidResponse);
    } catch (const LoopEnded &) {
      ended = true;
    } catch (...) {
      failure = std::current_exception();
    }
    // An error that arrives after stop() or a restart is dropped here, before it can overwrite the
    // newer state.
    if (ended || !current())
      break;

    const ErrorCode code = errorCode(failure);
    core->lastFailure = QStringLiteral("Connection failed (%1, code %2).").arg(code.domain).arg(code.code);
    // "none" appears only until this loop has created its first socket.
    const QString closeCode = socket ? QString::number(socket->closeCode()) : QStringLiteral("none");
    qCCritical(lcRealtime, "Realtime connection failed; domain=%s code=%lld closeCode=%s", qUtf8Printable(code.domain),
               static_cast<long long>(code.code), qUtf8Printable(closeCode));
    if (socket)
      socket->cancel(goingAway);
    // Clears the field only while it still holds this loop's socket.
    if (core->webSocket == socket)
      core->webSocket.reset();
    core->state = State::waitingToReconnect;
    // A service that accepts each connection and then fails it sees the delays grow.
    if (establishedAt && (*answered || core->clock.uptime() - *establishedAt >= healthyAfter))
      attempt = 0;
    // Failures in a row wait about 1, 2, 4 seconds and so on. A connection that drops after 5
    // seconds without a pong keeps the count growing; one that had its pong starts again at about
    // 1 second.
    const double delay = reconnectDelay(attempt, core->jitter());
    // The limit keeps the counter from overflowing; the delay stops growing long before it.
    attempt = std::min(attempt + 1, 1 << 20);
    const auto milliseconds = std::chrono::milliseconds(std::llround(delay * 1000));
    // The result is not needed, because the loop condition tests for cancellation anyway.
    co_await core->timers.sleep(milliseconds, cancellation);
  }

  if (socket)
    socket->cancel(goingAway);
  // After stop() or a new start() these fields belong to someone else, and an outdated loop must
  // leave them alone.
  if (core->isCurrent(generation)) {
    if (core->webSocket == socket)
      core->webSocket.reset();
    core->connectionTask.reset();
    core->state = State::disconnected;
  }
}

// Catches nothing, so a failed request ends the attempt in connectLoop().
QCoro::Task<QString> EventClient::requestTicket(std::shared_ptr<Core> core, QString githubToken) {
  HttpRequest request = EventProtocol::sessionRequest(core->baseURL, githubToken);
  const std::shared_ptr<HttpTransport> transport = core->transport;
  const HttpResponse response = co_await transport->send(std::move(request));
  co_return EventProtocol::ticket(response);
}

// Reads until the socket fails or is no longer the current one. keepAlive() is started without
// being awaited, and the guard ends it on return and on exception alike.
QCoro::Task<void> EventClient::receiveMessages(std::shared_ptr<Core> core, quint64 generation,
                                               std::shared_ptr<WebSocketTask> socket, std::shared_ptr<bool> answered) {
  auto pings = std::make_shared<Cancellation>();
  keepAlive(socket, &core->timers, pings, std::move(answered));
  const CancelOnExit endPings{pings};
  for (;;) {
    if (!core->isCurrent(generation))
      co_return;
    const WebSocketMessage message = co_await socket->receive();
    // Checked again after the wait: the generation shows a restart, the comparison a socket that
    // was dropped or replaced.
    if (!core->isCurrent(generation) || core->webSocket != socket)
      co_return;
    const std::optional<QString> text = messageText(message);
    // Other messages are ignored and leave lastEventAt as it was.
    if (!text || !EventProtocol::refreshDelivery(*text))
      continue;
    core->lastEventAt = core->clock.now();
    qCInfo(lcRealtime, "Realtime refresh received");
    if (core->onRefresh) {
      const RefreshCallback callback = core->onRefresh;
      // The next message is read only after the refresh has finished, so refreshes on one
      // connection do not overlap.
      co_await callback();
    }
  }
}

// Pings after every 30 seconds of waiting. With the first ping at 30 seconds and no pong, the
// socket is given up at about 60, which makes the pending receive() fail and the loop reconnect.
QCoro::Task<void> EventClient::keepAlive(std::shared_ptr<WebSocketTask> socket, Timers *timers,
                                         std::shared_ptr<Cancellation> cancellation, std::shared_ptr<bool> answered) {
  for (;;) {
    if (cancellation->isCancelled())
      co_return;
    const bool elapsed = co_await timers->sleep(pingInterval, cancellation);
    // The sleep was cut short, which happens once receiveMessages() has ended, so the socket is of
    // no more use.
    if (!elapsed) {
      socket->cancel(goingAway);
      co_return;
    }
    // A peer that went away without closing never answers: give up the socket
    // after one more interval instead of waiting for the pong forever.
    std::unique_ptr<Timers::Pending> deadline = timers->start(pingInterval, [socket] { socket->cancel(goingAway); });
    bool ponged = true;
    try {
      co_await socket->sendPing();
    } catch (...) {
      ponged = false;
    }
    // The deadline must go before the next round; fired after the pong, it would close a healthy
    // socket.
    deadline.reset();
    if (!ponged) {
      socket->cancel(goingAway);
      co_return;
    }
    *answered = true;
  }
}

// Stores the new teams even when nothing can be sent, so the next connection subscribes with them.
// A list that normalizes to the present one sends nothing.
QCoro::Task<void> EventClient::resubscribe(std::shared_ptr<Core> core, std::vector<QString> teams) {
  std::vector<QString> normalized = EventProtocol::normalizedTeams(teams);
  if (normalized == core->teams)
    co_return;
  core->teams = std::move(normalized);
  if (core->state != State::connected || !core->webSocket)
    co_return;
  // Held separately, because the field may change while the send is suspended; the comparison at
  // the end then spares a newer socket.
  const std::shared_ptr<WebSocketTask> socket = core->webSocket;
  std::exception_ptr failure;
  try {
    const QString subscription = EventProtocol::subscriptionMessage(core->teams);
    co_await socket->send(subscription);
  } catch (...) {
    // A failed send is not passed on to the caller of updateTeams(); it is logged and handled
    // through the socket.
    failure = std::current_exception();
  }
  if (!failure) {
    qCInfo(lcRealtime, "Realtime team subscriptions updated to %lld", static_cast<long long>(core->teams.size()));
    co_return;
  }
  const ErrorCode code = errorCode(failure);
  qCCritical(lcRealtime, "Realtime subscription update failed; domain=%s code=%lld", qUtf8Printable(code.domain),
             static_cast<long long>(code.code));
  // The receive loop then fails and the connection loop subscribes afresh.
  if (core->webSocket == socket)
    socket->cancel(goingAway);
}

} // namespace zorvane
