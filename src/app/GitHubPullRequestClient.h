/*
 * Declares the implementation of PullRequestClient that talks to GitHub. It adds no state of its
 * own beyond the three clients it forwards to, which are all built from the same API client.
 */
#pragma once

#include "app/PullRequestClient.h"
#include "github/GitHubAPIClient.h"
#include "github/GitHubActivityClient.h"
#include "github/RESTRateLimitGate.h"
#include "github/following/GitHubFollowingClient.h"
#include "platform/Clock.h"

#include <memory>

namespace zorvane {

// The refresh's client over the real GitHub client, its activity part and the following client.
class GitHubPullRequestClient final : public PullRequestClient {
public:
  // The gate and the clock serve the activity part alone. The clock is taken by reference and is
  // not owned here.
  explicit GitHubPullRequestClient(GitHubAPIClient client,
                                   std::shared_ptr<RESTRateLimitGate> gate = RESTRateLimitGate::shared(),
                                   const Clock &clock = Clock::system());

  QCoro::Task<GitHubReviewTeams> reviewTeams() const override;
  QCoro::Task<std::optional<std::vector<QString>>> teamMembers(QString team) const override;
  QCoro::Task<std::optional<QString>> currentLogin() const override;
  QCoro::Task<FollowingResult> followingPullRequests(Config config, QString viewer) const override;
  // Arguments come by value throughout, so that they can be moved on to the client that runs the
  // request.
  QCoro::Task<GitHubPullRequestResponse> fetch(QString search) const override;
  QCoro::Task<std::map<QString, PullRequestCheckSummary>>
  checkSummaries(std::vector<PullRequest> pullRequests) const override;
  QCoro::Task<std::map<QString, PullRequestViewerActivity>> viewerActivities(std::vector<PullRequest> pullRequests,
                                                                             QString viewer) const override;

private:
  GitHubAPIClient m_client;
  GitHubActivityClient m_activity;
  GitHubFollowingClient m_following;
};

} // namespace zorvane
