/*
 * Holds back REST requests while GitHub's quota is nearly used up. response() asks isPaused()
 * first, sends the request and hands the answer's headers to record(), which stores the reset time
 * that later calls are checked against. The pause ends by itself once the clock reaches that time.
 * m_mutex guards the stored time, as calls may come from several threads.
 */
#include "github/RESTRateLimitGate.h"

#include "auth/GitHubAuthError.h"

#include <QRegularExpression>

#include <cmath>

namespace zorvane {

RESTRateLimitGate::RESTRateLimitGate(const Clock &clock) : m_clock(clock) {}

// One gate for the whole process, built on first use, so that callers who take it see the same
// pause.
const std::shared_ptr<RESTRateLimitGate> &RESTRateLimitGate::shared() {
  static const std::shared_ptr<RESTRateLimitGate> gate = std::make_shared<RESTRateLimitGate>();
  return gate;
}

// The time may already have passed; isPaused() is what compares it with the clock.
std::optional<QDateTime> RESTRateLimitGate::pausedUntil() const {
  std::lock_guard lock(m_mutex);
  return m_pausedUntil;
}

bool RESTRateLimitGate::isPaused() const {
  std::lock_guard lock(m_mutex);
  return m_pausedUntil && m_clock.now() < *m_pausedUntil;
}

std::optional<qint64> RESTRateLimitGate::parseRemaining(const QByteArray &text) {
  // Anchored to the very end: "$" would also match before a final line feed.
  static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral(R"([+-]?[0-9]+)")));
  const QString string = QString::fromLatin1(text);
  if (!pattern.match(string).hasMatch())
    return std::nullopt;
  bool ok = false;
  const qint64 value = string.toLongLong(&ok, 10);
  if (!ok)
    return std::nullopt; // beyond 64 bits
  return value;
}

std::optional<double> RESTRateLimitGate::parseDecimal(const QByteArray &text) {
  // Decimal only: no "inf", "nan", hexadecimal or surrounding blanks.
  static const QRegularExpression pattern(
      QRegularExpression::anchoredPattern(QStringLiteral(R"([+-]?([0-9]+(\.[0-9]*)?|\.[0-9]+)([eE][+-]?[0-9]+)?)")));
  const QString string = QString::fromLatin1(text);
  if (!pattern.match(string).hasMatch())
    return std::nullopt;
  // The pattern does not bound the size: "1e999" matches but has no finite value and is refused
  // here.
  bool ok = false;
  const double value = string.toDouble(&ok);
  if (!ok || !std::isfinite(value))
    return std::nullopt;
  return value;
}

std::optional<QDateTime> RESTRateLimitGate::parseReset(const QByteArray &text) {
  const std::optional<double> seconds = parseDecimal(text);
  if (!seconds)
    return std::nullopt;
  // Fractions are kept to the millisecond: "1.5" gives 1500.
  const double milliseconds = std::round(*seconds * 1000.0);
  // Beyond this a millisecond count overflows, and far earlier QDateTime stops being valid.
  if (std::fabs(milliseconds) >= 9.0e18)
    return std::nullopt;
  const QDateTime time = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(milliseconds), Qt::UTC);
  if (!time.isValid())
    return std::nullopt;
  return time;
}

// Each early return leaves an existing pause as it is: an answer with a missing, unreadable or
// ample quota does not lift it.
void RESTRateLimitGate::record(const HttpHeaders &headers) {
  const std::optional<QByteArray> remainingText = headers.value("X-RateLimit-Remaining");
  if (!remainingText || remainingText->isEmpty())
    return;
  const std::optional<qint64> remaining = parseRemaining(*remainingText);
  if (!remaining || *remaining > lowQuota)
    return;
  const std::optional<QByteArray> resetText = headers.value("X-RateLimit-Reset");
  if (!resetText)
    return;
  const std::optional<QDateTime> reset = parseReset(*resetText);
  if (!reset)
    return;
  std::lock_guard lock(m_mutex);
  // The latest low-quota answer wins, even with an earlier time.
  m_pausedUntil = *reset;
}

// Takes its arguments by value, so they live in the coroutine across the suspension. The gate
// itself must outlive the task, because record() runs after the answer arrives.
QCoro::Task<HttpResponse> RESTRateLimitGate::response(HttpRequest request, GitHubConnection connection) {
  // Throws before anything is sent, so a call made during the pause uses no quota.
  if (isPaused())
    throw GitHubAuthError(GitHubAuthError::invalidResponse);
  HttpResponse answer = co_await connection.send(std::move(request));
  if (!answer.isHttp())
    throw GitHubAuthError(GitHubAuthError::invalidResponse);
  record(answer.headers);
  co_return answer;
}

} // namespace zorvane
