/*
 * Joins three GitHub clients behind the one interface that a refresh uses, handing each call to
 * the client that does the work. None of the methods is a coroutine: they return the inner
 * client's task as it is, so results pass through unchanged.
 */
#include "app/GitHubPullRequestClient.h"

namespace zorvane {

// The client is passed on three times and so must not be moved into the first member, which would
// leave the other two a moved-from object. The gate has one taker and can be moved.
GitHubPullRequestClient::GitHubPullRequestClient(GitHubAPIClient client, std::shared_ptr<RESTRateLimitGate> gate,
                                                 const Clock &clock)
    : m_client(client), m_activity(client, std::move(gate), clock), m_following(client) {}

QCoro::Task<GitHubReviewTeams> GitHubPullRequestClient::reviewTeams() const {
  return m_client.reviewTeams();
}

QCoro::Task<std::optional<std::vector<QString>>> GitHubPullRequestClient::teamMembers(QString team) const {
  return m_client.teamMembers(std::move(team));
}

QCoro::Task<std::optional<QString>> GitHubPullRequestClient::currentLogin() const {
  return m_client.currentLogin();
}

QCoro::Task<FollowingResult> GitHubPullRequestClient::followingPullRequests(Config config, QString viewer) const {
  return m_following.followingPullRequests(std::move(config), std::move(viewer));
}

QCoro::Task<GitHubPullRequestResponse> GitHubPullRequestClient::fetch(QString search) const {
  return m_client.fetch(std::move(search));
}

QCoro::Task<std::map<QString, PullRequestCheckSummary>>
GitHubPullRequestClient::checkSummaries(std::vector<PullRequest> pullRequests) const {
  return m_client.checkSummaries(std::move(pullRequests));
}

QCoro::Task<std::map<QString, PullRequestViewerActivity>>
GitHubPullRequestClient::viewerActivities(std::vector<PullRequest> pullRequests, QString viewer) const {
  return m_activity.viewerActivities(std::move(pullRequests), std::move(viewer));
}

} // namespace zorvane
