#pragma once

#include "config/Config.h"
#include "github/GitHubPullRequestResponse.h"
#include "github/GitHubReviewTeams.h"
#include "github/following/FollowingResult.h"
#include "inbox/PullRequest.h"
#include "inbox/PullRequestCheckSummary.h"
#include "inbox/PullRequestViewerActivity.h"

#include <QCoroTask>
#include <QString>

#include <map>
#include <optional>
#include <vector>

namespace zorvane {

// Everything a refresh asks of GitHub, so that the application state can be driven by a scripted
// client in tests. Listed in the order a refresh first calls them.
class PullRequestClient {
public:
  virtual ~PullRequestClient() = default;

  // The viewer's teams ("org/slug"); what could be read, with `isComplete` false on a failure.
  virtual QCoro::Task<GitHubReviewTeams> reviewTeams() const = 0;
  // Member logins of one "org/slug"; none on failure.
  virtual QCoro::Task<std::optional<std::vector<QString>>> teamMembers(QString team) const = 0;
  // The signed-in login; none on failure.
  virtual QCoro::Task<std::optional<QString>> currentLogin() const = 0;
  // Never throws: failures come back as warnings and failed sets.
  virtual QCoro::Task<FollowingResult> followingPullRequests(Config config, QString viewer) const = 0;
  // One search, all pages; throws on any failure.
  virtual QCoro::Task<GitHubPullRequestResponse> fetch(QString search) const = 0;
  // By pull-request identity key; what could be read. Never throws.
  virtual QCoro::Task<std::map<QString, PullRequestCheckSummary>>
  checkSummaries(std::vector<PullRequest> pullRequests) const = 0;
  // By pull-request identity key; what could be read. Never throws.
  virtual QCoro::Task<std::map<QString, PullRequestViewerActivity>>
  viewerActivities(std::vector<PullRequest> pullRequests, QString viewer) const = 0;
};

// Why one search of a refresh failed, as the user reads it.
struct PullRequestClientError {
  QString message;

  bool operator==(const PullRequestClientError &) const = default;
};

} // namespace zorvane
