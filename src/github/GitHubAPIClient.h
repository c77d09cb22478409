#pragma once

#include "github/GitHubConnection.h"
#include "github/GitHubGraphQLError.h"
#include "github/GitHubOrganization.h"
#include "github/GitHubPageInfo.h"
#include "github/GitHubPullRequestNode.h"
#include "github/GitHubPullRequestResponse.h"
#include "github/GitHubReviewTeams.h"
#include "github/GitHubStatusCheckRollup.h"
#include "github/ViewerInlineCommentCache.h"
#include "inbox/PullRequest.h"
#include "inbox/PullRequestCheckSummary.h"

#include <QString>

#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace zorvane {

// The value through which the application talks to GitHub. Copies share the
// transport, the token source and the inline-comment cache; every operation
// keeps what it needs alive by itself, so a copy may go away while it runs.
class GitHubAPIClient {
public:
  using Node = GitHubPullRequestNode;
  using StatusCheckRollup = GitHubStatusCheckRollup;
  using CheckContexts = GitHubStatusCheckRollup::CheckContexts;
  using CheckContext = GitHubStatusCheckRollup::CheckContext;
  using PageInfo = GitHubPageInfo;
  using Organization = GitHubOrganization;
  using GraphQLError = GitHubGraphQLError;

  // Pull requests per required-checks request; pages a search reads at most.
  static constexpr int checkSummaryBatchSize = 20;
  static constexpr int maximumSearchPages = 20;

  // A new client with a new, empty inline-comment cache.
  explicit GitHubAPIClient(GitHubConnection connection);
  GitHubAPIClient(AccessTokenProvider tokenProvider, std::shared_ptr<HttpTransport> transport,
                  QUrl apiRoot = GitHubConnection::defaultAPIRoot());

  const GitHubConnection &connection() const { return m_connection; }
  const std::shared_ptr<ViewerInlineCommentCache> &viewerInlineCommentCache() const { return m_inlineCommentCache; }

  // The viewer's login and the pull requests of every page. Throws the token
  // error, HttpTransportError, GitHubAuthError::invalidResponse, json::DecodingError
  // or GitHubGraphQLError; never a partial result.
  QCoro::Task<GitHubPullRequestResponse> fetch(QString search) const;

  // Summaries of the required checks, by pull-request identity key; pull
  // requests without an entry keep what they had. Never throws.
  QCoro::Task<std::map<QString, PullRequestCheckSummary>> checkSummaries(std::vector<PullRequest> pullRequests) const;

  // The lookups below never throw; see each result for what a failure gives.
  QCoro::Task<GitHubReviewTeams> reviewTeams() const;
  // Member logins of "org/slug"; none on any failure or an invalid team.
  QCoro::Task<std::optional<std::vector<QString>>> teamMembers(QString team) const;
  QCoro::Task<std::optional<QString>> currentLogin() const;
  // Empty on any failure.
  QCoro::Task<std::vector<QString>> organizations() const;

  // One short sentence for the interface, for any error.
  static QString userFacingMessage(std::exception_ptr error);
  static QString userFacingMessage(const std::exception &error);

private:
  GitHubConnection m_connection;
  std::shared_ptr<ViewerInlineCommentCache> m_inlineCommentCache;
};

} // namespace zorvane
