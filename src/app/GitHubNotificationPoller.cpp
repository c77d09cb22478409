/*
 * Asks GitHub for the notification list and remembers, between polls, what decides whether and how
 * the next one is sent. A poll first checks the disabled flag and the pause, then gets a token,
 * sends the request and sorts the answer by status. Everything it learns goes into the shared
 * Core, from which diagnostics() and the getters read. The time of the last check and of the last
 * success are compared to tell a failed attempt from a good one. Only reset() lifts the disabled
 * state.
 */
#include "app/GitHubNotificationPoller.h"

#include "github/RESTRateLimitGate.h"
#include "platform/DateText.h"
#include "platform/Json.h"
#include "platform/Logging.h"

#include <algorithm>
#include <cmath>

ZORVANE_LOGGING_CATEGORY(lcNotifications, "notifications")

namespace zorvane {

// The state lives apart from the poller so that a running poll can share its ownership.
struct GitHubNotificationPoller::Core {
  Core(GitHubConnection connection, const Clock &clock) : connection(std::move(connection)), clock(clock) {}

  const GitHubConnection connection;
  const Clock &clock;
  std::optional<QByteArray> lastModified;
  bool disabled = false;
  std::optional<QDateTime> rateLimitedUntil;
  std::optional<QDateTime> lastCheckedAt;
  std::optional<QDateTime> lastSucceededAt;
};

namespace {

// Whether a notifications page names a pull request; throws when the page is
// not a list of records that each carry a text "reason".
bool holdsPullRequest(const QByteArray &body) {
  // The loop goes on after a match because every record has to be checked: a later one without a
  // "reason" must still throw.
  bool found = false;
  for (const json::Value &record : json::Value::parse(body).elements()) {
    record.required<QString>("reason");
    const std::optional<json::Value> subject = record.optional<json::Value>("subject");
    if (!subject)
      continue;
    const std::optional<QString> type = subject->optional<QString>("type");
    found = found || type == QLatin1String("PullRequest");
  }
  return found;
}

} // namespace

GitHubNotificationPoller::GitHubNotificationPoller(GitHubConnection connection, const Clock &clock)
    : m_core(std::make_shared<Core>(std::move(connection), clock)) {}

QCoro::Task<bool> GitHubNotificationPoller::poll() {
  return pollOn(m_core);
}

// Static, with the Core passed by value: the coroutine holds its own reference, so the state
// survives if the poller is destroyed while a request is awaited.
QCoro::Task<bool> GitHubNotificationPoller::pollOn(std::shared_ptr<Core> core) {
  if (core->disabled)
    co_return false;
  if (core->rateLimitedUntil && core->clock.now() < *core->rateLimitedUntil)
    co_return false;
  // Stamped before the first suspension, so that a missing token or a failed request also counts
  // as an attempt. Polls turned away above leave the stamp as it was.
  core->lastCheckedAt = core->clock.now();

  const std::optional<QString> token = co_await core->connection.tryAccessToken();
  if (!token)
    co_return false;
  HttpRequest request = core->connection.restRequest(*token, QStringLiteral("/notifications"));
  if (core->lastModified)
    request.headers.set("If-Modified-Since", *core->lastModified);
  const std::optional<HttpResponse> response = co_await core->connection.trySend(std::move(request));
  if (!response || !response->isHttp())
    co_return false;

  // An answer without the header leaves the earlier validator in place.
  if (const std::optional<QByteArray> lastModified = response->headers.value("Last-Modified"))
    core->lastModified = *lastModified;

  const int status = *response->statusCode;
  if (status == 200) {
    bool found = false;
    try {
      found = holdsPullRequest(response->body);
    } catch (const json::DecodingError &) {
      co_return false;
    }
    // Copies the stamp of the check instead of reading the clock again, because diagnostics()
    // takes equal stamps as the sign of success.
    core->lastSucceededAt = core->lastCheckedAt;
    co_return found;
  }
  // Not modified: the check succeeded, but there is nothing new to report.
  if (status == 304) {
    core->lastSucceededAt = core->lastCheckedAt;
    co_return false;
  }
  // Must come before the test for 401 and 403 below, or a 403 sent for the rate limit would
  // disable polling instead of pausing it.
  const bool rateLimited = status == 429 || (status == 403 && isRateLimited(response->headers));
  if (rateLimited) {
    core->rateLimitedUntil = resetDate(response->headers, core->clock.now());
    co_return false;
  }
  if (status == 401 || status == 403) {
    core->disabled = true;
    qCInfo(lcNotifications, "Notification polling unavailable for current GitHub credential");
  }
  co_return false;
}

void GitHubNotificationPoller::reset() {
  Core &core = *m_core;
  core.lastModified.reset();
  core.disabled = false;
  core.rateLimitedUntil.reset();
  core.lastCheckedAt.reset();
  core.lastSucceededAt.reset();
}

ConnectionDiagnostic GitHubNotificationPoller::diagnostics() const {
  const Core &core = *m_core;
  using Status = ConnectionDiagnostic::Status;
  ConnectionDiagnostic row{QStringLiteral("poller"), QStringLiteral("Notification polling"), {}, Status::warning};
  // The order of the cases matters: a refusal outranks a pause, and a pause outranks a failed
  // attempt. These three keep the warning status set above. Once a pause has run out, the row
  // reports the unfinished attempt until a later poll succeeds.
  if (core.disabled) {
    row.detail = QStringLiteral("Disabled after GitHub rejected notification access. Fix the CLI token permissions, "
                                "then reconnect. Scheduled refreshes remain active.");
  } else if (core.rateLimitedUntil && *core.rateLimitedUntil > core.clock.now()) {
    row.detail = QStringLiteral("Paused until ") + DateText::shortTime(*core.rateLimitedUntil) +
                 QStringLiteral(" because GitHub rate-limited this credential.");
  } else if (core.lastCheckedAt && core.lastSucceededAt != core.lastCheckedAt) {
    row.detail = QStringLiteral("Last attempt did not complete at ") + DateText::standardTime(*core.lastCheckedAt) +
                 QStringLiteral(". Retrying automatically. Scheduled refreshes remain active.");
  } else if (core.lastSucceededAt) {
    row.detail = QStringLiteral("Last successful check ") + DateText::abbreviatedDateTime(*core.lastSucceededAt) +
                 QStringLiteral(". Polls every minute, with full refreshes throttled to four minutes.");
    row.status = Status::success;
  } else {
    row.detail = QStringLiteral("Waiting for the first notification check.");
    row.status = Status::info;
  }
  return row;
}

bool GitHubNotificationPoller::isDisabled() const {
  return m_core->disabled;
}

std::optional<QDateTime> GitHubNotificationPoller::rateLimitedUntil() const {
  return m_core->rateLimitedUntil;
}

std::optional<QDateTime> GitHubNotificationPoller::lastCheckedAt() const {
  return m_core->lastCheckedAt;
}

std::optional<QDateTime> GitHubNotificationPoller::lastSucceededAt() const {
  return m_core->lastSucceededAt;
}

bool GitHubNotificationPoller::isRateLimited(const HttpHeaders &headers) {
  // A missing header compares unequal to "0", so it does not count as an exhausted limit.
  if (headers.value("X-RateLimit-Remaining") == QByteArray("0"))
    return true;
  return headers.contains("Retry-After");
}

std::optional<QDateTime> GitHubNotificationPoller::resetDate(const HttpHeaders &headers, const QDateTime &now) {
  const QDateTime latest = now.addSecs(std::chrono::duration_cast<std::chrono::seconds>(longestPause).count());
  if (const std::optional<QByteArray> retryAfter = headers.value("Retry-After")) {
    if (const std::optional<double> seconds = RESTRateLimitGate::parseDecimal(*retryAfter)) {
      // Limited to 0 through 86400 seconds: a value of 90000 pauses for 24 hours. Fractions
      // survive as milliseconds, so 1.5 becomes 1500.
      const double bounded = std::clamp(*seconds, 0.0, double(longestPause / std::chrono::seconds(1)));
      return now.addMSecs(std::llround(bounded * 1000.0));
    }
  }
  // Reached when "Retry-After" is missing or does not parse as a number of seconds.
  if (const std::optional<QByteArray> reset = headers.value("X-RateLimit-Reset")) {
    if (const std::optional<QDateTime> date = RESTRateLimitGate::parseReset(*reset))
      return std::min(*date, latest);
  }
  return std::nullopt;
}

} // namespace zorvane
