#pragma once

#include "auth/ConnectionDiagnostic.h"
#include "github/GitHubConnection.h"
#include "platform/Clock.h"
#include "platform/HttpHeaders.h"

#include <QCoroTask>
#include <QDateTime>

#include <chrono>
#include <memory>
#include <optional>

namespace zorvane {

// Polls GitHub's notifications for the command-line-tool mode, where no event
// connection tells the application about new activity: one conditional request
// per poll, a pause while GitHub rate-limits the credential, and a stop for good
// once GitHub refuses the credential notification access.
class GitHubNotificationPoller {
public:
  // The longest rate-limit pause a response can impose.
  static constexpr std::chrono::hours longestPause{24};

  // The clock must outlive the poller.
  explicit GitHubNotificationPoller(GitHubConnection connection, const Clock &clock = Clock::system());
  GitHubNotificationPoller(const GitHubNotificationPoller &) = delete;
  GitHubNotificationPoller &operator=(const GitHubNotificationPoller &) = delete;

  // True when the notification list holds a pull-request notification. Never
  // throws: every failure answers false. Polls that overlap each run in full.
  QCoro::Task<bool> poll();
  // Forgets the validator, the pause, the disabled state and the time stamps.
  void reset();
  // The "poller" status row.
  ConnectionDiagnostic diagnostics() const;

  bool isDisabled() const;
  std::optional<QDateTime> rateLimitedUntil() const;
  std::optional<QDateTime> lastCheckedAt() const;
  std::optional<QDateTime> lastSucceededAt() const;

  // A 403 that is about the rate limit rather than about access.
  static bool isRateLimited(const HttpHeaders &headers);
  // When a rate-limit pause ends: "Retry-After" seconds from `now`, else the
  // "X-RateLimit-Reset" time; none when neither reads as a number. Never more
  // than `longestPause` after `now`.
  static std::optional<QDateTime> resetDate(const HttpHeaders &headers, const QDateTime &now);

private:
  struct Core;
  static QCoro::Task<bool> pollOn(std::shared_ptr<Core> core);

  std::shared_ptr<Core> m_core;
};

} // namespace zorvane
