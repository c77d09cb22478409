#pragma once

#include "app/InboxDisplay.h"
#include "app/PullRequestClient.h"
#include "config/Config.h"
#include "github/following/FollowingResult.h"
#include "inbox/GitHubInbox.h"
#include "inbox/PullRequest.h"
#include "inbox/PullRequestViewerActivity.h"
#include "inbox/QueryPlan.h"
#include "inbox/SharedPullRequest.h"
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

// What the application fetched from GitHub and the configuration in force, with the refresh
// pipeline that fills it and the inbox the menu bar and popover show. Lives on the main thread;
// only the refresh coordinator calls refresh(), so two refreshes never overlap.
class AppState {
public:
  struct CachedViewerActivity {
    PullRequest pullRequest; // as it was when its activity was fetched
    QDateTime fetchedAt;
    PullRequestViewerActivity activity;
  };

  // What the activity notifications need after a refresh.
  struct NotificationContext {
    Config config;
    std::optional<QString> login;
    std::vector<QString> teams;
    std::vector<QString> members;
    std::vector<PullRequest> followingPullRequests;
  };

  // A cached viewer activity is reused for less than this many seconds.
  static constexpr qint64 viewerActivityLifetime = 900;

  // `configPath` is where hiding and restoring write the configuration.
  AppState(std::shared_ptr<const PullRequestClient> client, Config config, QString configPath = Config::filePath(),
           const Clock &clock = Clock::system());
  ~AppState();
  AppState(const AppState &) = delete;
  AppState &operator=(const AppState &) = delete;

  // One whole refresh. True when it ran to its end without any error message. A client that throws
  // ends it as failed, with the error's message.
  QCoro::Task<bool> refresh();

  // The viewer's login, asked of GitHub at most once per authentication after a success.
  QCoro::Task<std::optional<QString>> resolveLogin();

  // The inbox to show. Derived once per change of what it depends on (and, with stale-day filters,
  // again when the time crosses a pull request's stale moment). The reference stays valid until
  // the state changes or the next read.
  const GitHubInbox &displayInbox() const;

  void hidePullRequest(const PullRequest &pullRequest);
  void restoreHiddenPullRequest(const QString &id);
  // Restores every hidden pull request; nothing is written when none is hidden.
  void clearHiddenPullRequests();
  // Forgets everything fetched under the previous credential; a running refresh drops its results.
  void authenticationDidChange();

  NotificationContext notificationContext() const;
  QSet<QString> reviewRequestIDs() const;

  const Config &config() const { return m_config; }
  // Replaces the configuration in force (settings saves); nothing is written.
  void setConfig(Config config);
  void setOnChange(std::function<void()> onChange) { m_onChange = std::move(onChange); }
  // Calls the change callback, for an owner that changed what the state shows.
  void notifyChange() { notify(); }

  const std::vector<SharedPullRequest> &myPrs() const { return m_myPrs; }
  // Direct requests followed by team requests, each pull request once.
  const std::vector<SharedPullRequest> &reviewRequests() const { return m_reviewRequests; }
  const std::vector<SharedPullRequest> &directReviewRequests() const { return m_directReviewRequests; }
  const std::vector<SharedPullRequest> &teamReviewRequests() const { return m_teamReviewRequests; }
  const std::vector<SharedPullRequest> &assigned() const { return m_assigned; }
  const std::vector<SharedPullRequest> &mentioned() const { return m_mentioned; }
  const std::vector<SharedPullRequest> &following() const { return m_following; }
  const std::vector<SharedPullRequest> &teamAuthored() const { return m_teamAuthored; }
  const std::vector<QString> &discoveredReviewTeams() const { return m_discoveredReviewTeams; }
  const GitHubInbox &inbox() const { return m_inbox; }
  const std::optional<QString> &error() const { return m_error; }
  bool hasLoadedOnce() const { return m_hasLoadedOnce; }
  bool isLoading() const { return m_isLoading; }
  const std::optional<QDateTime> &lastSuccessfulRefresh() const { return m_lastSuccessfulRefresh; }
  qint64 authenticationGeneration() const { return m_authenticationGeneration; }
  const std::vector<QString> &resolvedNotificationMembers() const { return m_resolvedNotificationMembers; }
  const std::optional<QString> &cachedLogin() const { return m_cachedLogin; }
  bool loginResolved() const { return m_loginResolved; }
  const InboxSources &inboxSources() const { return m_inboxSources; }
  bool hasCustomizedSources() const { return m_hasCustomizedSources; }
  const std::map<QString, CachedViewerActivity> &viewerActivityCache() const { return m_viewerActivityCache; }

private:
  struct Refresh;
  struct MemberResolution {
    std::vector<QString> members;
    std::vector<QString> errors;
  };

  QCoro::Task<bool> refreshSteps();
  QCoro::Task<MemberResolution> resolveMyTeamMembers();
  void mergeFollowing(Refresh &refresh, FollowingResult result);
  void applyResults(Refresh &refresh, const std::optional<QString> &login, const QDateTime &refreshTime);
  // Every end of a refresh, stale ones included.
  bool finish(bool result);
  bool isStale(const Refresh &refresh) const;
  void assign(QueryPlan::Section source, std::vector<SharedPullRequest> list);
  void invalidateDisplay();
  void notify();
  InboxDisplay::Inputs displayInputs() const;

  std::vector<SharedPullRequest> m_myPrs;
  std::vector<SharedPullRequest> m_reviewRequests;
  std::vector<SharedPullRequest> m_directReviewRequests;
  std::vector<SharedPullRequest> m_teamReviewRequests;
  std::vector<SharedPullRequest> m_assigned;
  std::vector<SharedPullRequest> m_mentioned;
  std::vector<SharedPullRequest> m_following;
  std::vector<SharedPullRequest> m_teamAuthored;
  std::vector<QString> m_discoveredReviewTeams;
  GitHubInbox m_inbox;
  std::optional<QString> m_error;
  bool m_hasLoadedOnce = false;
  bool m_isLoading = false;
  std::optional<QDateTime> m_lastSuccessfulRefresh;
  Config m_config;
  std::function<void()> m_onChange;
  std::shared_ptr<const PullRequestClient> m_client;
  qint64 m_authenticationGeneration = 0;
  std::vector<QString> m_resolvedNotificationMembers;
  std::optional<QString> m_cachedLogin;
  bool m_loginResolved = false;
  InboxSources m_inboxSources;
  bool m_hasCustomizedSources = false;
  std::map<QString, CachedViewerActivity> m_viewerActivityCache;

  QString m_configPath;
  const Clock *m_clock;
  // Cleared on destruction: a refresh suspended in a request stops touching the state.
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

  struct DisplayCache {
    GitHubInbox inbox;
    InboxDisplay::Validity validity;
  };
  mutable std::optional<DisplayCache> m_display;
};

} // namespace zorvane
