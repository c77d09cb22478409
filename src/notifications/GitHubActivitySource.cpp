/*
 * Hands each read of a refresh to a client: searches and check summaries go to the API client,
 * timelines to the activity client built from it.
 */
#include "notifications/GitHubActivitySource.h"

namespace zorvane {

namespace {

// The clients keep what they use alive by themselves, so plain copies go into each task.
QCoro::Task<std::vector<PullRequest>> searchWith(GitHubAPIClient client, QString search) {
  GitHubPullRequestResponse response = co_await client.fetch(std::move(search));
  co_return std::move(response.pullRequests);
}

} // namespace

// The activity client is built from the member, because the parameter has already been moved from
// by then.
GitHubActivitySource::GitHubActivitySource(GitHubAPIClient client, const Clock &clock)
    : m_client(std::move(client)), m_activity(m_client, RESTRateLimitGate::shared(), clock) {}

// Not a coroutine itself: m_client is copied into searchWith's parameter during this call, so the
// waiting task does not reach back through `this`.
QCoro::Task<std::vector<PullRequest>> GitHubActivitySource::search(QString search) {
  return searchWith(m_client, std::move(search));
}

QCoro::Task<std::vector<PRActivitySnapshot>>
GitHubActivitySource::activitySnapshots(std::vector<PullRequest> pullRequests, QString viewer,
                                        std::map<QString, QDateTime> since, bool includeInline) {
  return m_activity.activitySnapshots(std::move(pullRequests), std::move(viewer), std::move(since), includeInline);
}

QCoro::Task<std::map<QString, PullRequestCheckSummary>>
GitHubActivitySource::checkSummaries(std::vector<PullRequest> pullRequests) {
  return m_client.checkSummaries(std::move(pullRequests));
}

} // namespace zorvane
