#pragma once

#include "github/GitHubConnection.h"
#include "platform/Clock.h"
#include "platform/HttpHeaders.h"
#include "platform/HttpRequest.h"
#include "platform/HttpResponse.h"

#include <QCoroTask>
#include <QDateTime>

#include <memory>
#include <mutex>
#include <optional>

namespace zorvane {

// Keeps the per-pull-request REST lookups within GitHub's REST quota: once a
// response reports 499 or fewer requests left, further gated requests are
// refused without being sent until the announced reset time. Requests in
// flight are never held back or queued.
class RESTRateLimitGate {
public:
  static constexpr qint64 lowQuota = 499;

  explicit RESTRateLimitGate(const Clock &clock = Clock::system());
  RESTRateLimitGate(const RESTRateLimitGate &) = delete;
  RESTRateLimitGate &operator=(const RESTRateLimitGate &) = delete;

  // The one gate of the process, so a pause holds for every client.
  static const std::shared_ptr<RESTRateLimitGate> &shared();

  std::optional<QDateTime> pausedUntil() const;
  bool isPaused() const;

  // Reads the rate-limit headers of one response; a healthy or unreadable
  // quota changes nothing, a low one with a readable reset time sets the pause.
  void record(const HttpHeaders &headers);

  // Sends the prepared request unless paused (then GitHubAuthError::invalidResponse)
  // and returns every HTTP answer, whatever its status, after recording it.
  // The gate must outlive the returned task.
  QCoro::Task<HttpResponse> response(HttpRequest request, GitHubConnection connection);

  // Header readers: a base-10 whole number that fits in 64 bits, Unix seconds
  // (fractions and exponents allowed) that make a representable time, and a
  // finite decimal number in the same form.
  static std::optional<qint64> parseRemaining(const QByteArray &text);
  static std::optional<QDateTime> parseReset(const QByteArray &text);
  static std::optional<double> parseDecimal(const QByteArray &text);

private:
  const Clock &m_clock;
  mutable std::mutex m_mutex;
  std::optional<QDateTime> m_pausedUntil;
};

} // namespace zorvane
