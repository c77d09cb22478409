#pragma once

#include "config/Config.h"
#include "inbox/PullRequest.h"
#include "notifications/ActivityNotification.h"
#include "notifications/ActivitySource.h"
#include "notifications/History.h"
#include "notifications/HistoryWriter.h"
#include "notifications/PRActivityEvent.h"
#include "notifications/PRActivitySnapshot.h"
#include "platform/AppFolder.h"
#include "platform/Clock.h"

#include <QCoroTask>
#include <QDateTime>
#include <QSet>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace zorvane {

class GitHubAPIClient;

// Watches the activity on the pull requests that the notification rules cover and raises
// notifications for it. Lives on the main thread; its operations are coroutines that keep the
// coordinator's state alive while they wait, so the object may go away meanwhile. A processing
// run compares its scans with the history on a worker thread (the records are shared and never
// change in place), one run at a time, and applies the result on the main thread.
class ActivityNotificationCoordinator {
public:
  // Delivers one notification: true when it is consumed, false to keep it queued.
  using Deliver = std::function<QCoro::Task<bool>(ActivityNotification)>;
  // Whether a refresh's results still count when its network work is done.
  using IsCurrent = std::function<QCoro::Task<bool>()>;

  // Loads the history from `storagePath`; without one the history lives in memory only. Every
  // change is written back by `writeFile` on a thread of its own.
  ActivityNotificationCoordinator(std::optional<QString> storagePath, Deliver deliver,
                                  const Clock &clock = Clock::system(),
                                  HistoryWriter::WriteFile writeFile = writeFileAtomically);
  // Waits for the last history write.
  ~ActivityNotificationCoordinator();
  ActivityNotificationCoordinator(const ActivityNotificationCoordinator &) = delete;
  ActivityNotificationCoordinator &operator=(const ActivityNotificationCoordinator &) = delete;

  // Returns when the history as it is now is on disk (or its write failed). Quitting calls it.
  void flush();

  // "notification-history.json" in the application folder.
  static QString defaultStoragePath();

  // Searches, scans and processes the pull requests of the enabled rules. Never throws. `isCurrent`
  // is asked when the scans are in and again once they are compared.
  QCoro::Task<void> refresh(GitHubAPIClient client, Config config, QString viewer, std::vector<QString> teams,
                            std::vector<QString> members, std::vector<PullRequest> followingPRs, IsCurrent isCurrent);
  QCoro::Task<void> refresh(std::shared_ptr<ActivitySource> source, Config config, QString viewer,
                            std::vector<QString> teams, std::vector<QString> members,
                            std::vector<PullRequest> followingPRs, IsCurrent isCurrent);

  // Records still worth re-scanning: open ones, and closed ones for a week.
  std::vector<PullRequest> trackedPullRequests(const QString &viewer, const QDateTime &now) const;
  // When the pull request was last scanned (the history's start when never); none without a history.
  std::optional<QDateTime> lastScan(const PullRequest &pullRequest, const QString &viewer) const;

  // Applies saved settings to the viewer's rule state and stops deliveries still running under the old ones.
  void updateSettings(const Config::Notifications &settings, const QString &viewer,
                      std::optional<QString> followingSelection, const QDateTime &now);

  // Compares the snapshots with the history, queues what notifies, prunes, writes the history and
  // delivers the queue. Never throws. A run that settings saved meanwhile overtake, or that the
  // application's quitting interrupts, while it compares changes nothing.
  QCoro::Task<void> process(std::vector<PRActivitySnapshot> snapshots, QString viewer, Config::Notifications settings,
                            std::vector<QString> teams, std::vector<QString> teamMembers, QDateTime now);

  const std::map<QString, QString> &followingSelections() const;
  qint64 settingsRevision() const;
  const std::map<QString, History> &histories() const;

  // The notification settings with the shared scope filled in when they have none.
  static Config::Notifications effectiveSettings(const Config &config);
  // A fingerprint of everything that decides which pull requests count as followed.
  static QString followingSelectionSignature(const Config &config);
  // Updates the rule state: a newly active or changed rule comes into force at `now`.
  static void applySettings(const Config::Notifications &settings, History &history, const QString &followingSelection,
                            const QDateTime &now);
  // Whether the settings let `event` notify. `viewer` is lower-cased; `teams` and `members` too.
  static bool matches(const PRActivityEvent &event, const PRActivitySnapshot &snapshot, const QString &viewer,
                      const Config::Notifications &settings, const QSet<QString> &teams, const QSet<QString> &members,
                      const QDateTime &now);
  // The two halves of matches: what depends on the event (its rule, actor and what it says about
  // the user), and what depends only on the pull request (scope and filters), which a loop over
  // one pull request's events can ask once.
  static bool eventMatches(const PRActivityEvent &event, const PRActivitySnapshot &snapshot, const QString &viewer,
                           const Config::Notifications &settings, const QSet<QString> &teams,
                           const QSet<QString> &members);
  static bool pullRequestMatches(const PullRequest &pullRequest, const QString &viewer,
                                 const Config::Notifications &settings, const QDateTime &now);
  // Whether the pull request's repository lies inside the scope.
  static bool inScope(const PullRequest &pullRequest, const Config::Scope &scope, const QString &viewer);

  // Records are dropped 30 days after their pull request closed or was last scanned.
  static constexpr qint64 recordRetentionSeconds = 2'592'000;
  // Closed pull requests are re-scanned for a week.
  static constexpr qint64 rescanSeconds = 604'800;
  // A queued event is offered for a day after it happened.
  static constexpr qint64 pendingLifetimeSeconds = 86'400;
  // Notification searches in flight at once.
  static constexpr std::size_t searchBatchSize = 4;

  struct State;

private:
  std::shared_ptr<State> d;
};

} // namespace zorvane
