#pragma once

#include "app/EventProtocol.h"
#include "auth/AccessTokenProvider.h"
#include "auth/ConnectionDiagnostic.h"
#include "platform/Clock.h"
#include "platform/HttpTransport.h"
#include "platform/Timers.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zorvane {

class Cancellation;
class WebSocketTask;

// Keeps one connection to the event service open and turns its refresh hints
// into calls of `onRefresh`: a ticket for the current GitHub token, a
// WebSocket, the team subscription, pings, and after any failure a new
// attempt with growing delays until stopped. Lives on the main thread; its
// connection loop runs there as a task of its own.
class EventClient {
public:
  using ClientError = EventProtocol::ClientError;
  using RefreshCallback = std::function<QCoro::Task<void>()>;
  using Jitter = std::function<double()>;

  enum class State { disconnected, requestingTicket, connecting, connected, waitingToReconnect };

  static constexpr std::chrono::seconds pingInterval{30};
  // A connection counts as healthy once its first pong came back or it has been up this long;
  // only then does the next failure start the reconnect delays again.
  static constexpr std::chrono::seconds healthyAfter{60};
  static constexpr quint16 goingAway = 1001;

  // `jitter` gives the random share of each reconnect delay, 0 to 1 (uniform
  // when none is given). The clock and timers must outlive the client. An empty
  // `baseURL` means no event service is configured: the client never connects,
  // so the GitHub token goes nowhere.
  EventClient(QUrl baseURL, std::shared_ptr<HttpTransport> transport, AccessTokenProvider accessToken,
              Jitter jitter = {}, const Clock &clock = Clock::system(), Timers &timers = Timers::system());
  ~EventClient();
  EventClient(const EventClient &) = delete;
  EventClient &operator=(const EventClient &) = delete;

  // Whether an event service is configured at all.
  bool isConfigured() const;

  // (Re)starts the connection loop: always a new ticket and a new socket.
  // Without a configured service it only keeps the teams and callback.
  void start(std::vector<QString> teams, RefreshCallback onRefresh);
  // Replaces the subscribed teams; when connected, subscribes again on the same socket.
  QCoro::Task<void> updateTeams(std::vector<QString> teams);
  // Ends the loop and closes the socket; the teams and callback stay.
  void stop();

  // The "realtime" and "last-event" status rows; without a configured service only a
  // "realtime" row that says so.
  std::vector<ConnectionDiagnostic> diagnostics() const;

  // Seconds to wait after the failed attempt number `attempt` (0 first): 1, 2,
  // 4, 8, 16, 32 plus up to a quarter, then 60. Attempts count from the start or
  // from the last connection that proved healthy.
  static double reconnectDelay(int attempt, double jitter);

  State state() const;
  const std::vector<QString> &teams() const;
  std::optional<QDateTime> lastConnectedAt() const;
  std::optional<QDateTime> lastEventAt() const;
  std::optional<QString> lastFailure() const;

  // An error as the status row and log name it: its domain and code.
  struct ErrorCode {
    QString domain;
    qint64 code = 0;
  };
  static ErrorCode errorCode(std::exception_ptr error);

private:
  struct Core;

  static QCoro::Task<void> connectLoop(std::shared_ptr<Core> core, quint64 generation,
                                       std::shared_ptr<Cancellation> cancellation);
  static QCoro::Task<QString> requestTicket(std::shared_ptr<Core> core, QString githubToken);
  // `answered` is set once a pong has come back on the socket.
  static QCoro::Task<void> receiveMessages(std::shared_ptr<Core> core, quint64 generation,
                                           std::shared_ptr<WebSocketTask> socket, std::shared_ptr<bool> answered);
  static QCoro::Task<void> keepAlive(std::shared_ptr<WebSocketTask> socket, Timers *timers,
                                     std::shared_ptr<Cancellation> cancellation, std::shared_ptr<bool> answered);
  static QCoro::Task<void> resubscribe(std::shared_ptr<Core> core, std::vector<QString> teams);

  std::shared_ptr<Core> m_core;
};

} // namespace zorvane
