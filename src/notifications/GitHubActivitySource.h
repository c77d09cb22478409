/*
 * Adapts two GitHub clients to the interface that a refresh reads through, so the code that
 * compares and delivers does not depend on them.
 */
#pragma once

#include "github/GitHubAPIClient.h"
#include "github/GitHubActivityClient.h"
#include "notifications/ActivitySource.h"
#include "platform/Clock.h"

namespace zorvane {

// A notification refresh's reads, answered by the GitHub client.
class GitHubActivitySource final : public ActivitySource {
public:
  explicit GitHubActivitySource(GitHubAPIClient client, const Clock &clock = Clock::system());

  QCoro::Task<std::vector<PullRequest>> search(QString search) override;
  QCoro::Task<std::vector<PRActivitySnapshot>> activitySnapshots(std::vector<PullRequest> pullRequests, QString viewer,
                                                                 std::map<QString, QDateTime> since,
                                                                 bool includeInline) override;
  QCoro::Task<std::map<QString, PullRequestCheckSummary>>
  checkSummaries(std::vector<PullRequest> pullRequests) override;

private:
  // Has to stay declared before m_activity: members are initialized in declaration order, whatever
  // the initializer list says, and m_activity is built from this one.
  GitHubAPIClient m_client;
  GitHubActivityClient m_activity;
};

} // namespace zorvane
