#pragma once

#include "github/GitHubAPIClient.h"
#include "github/GitHubConnection.h"
#include "github/GitHubViewerActivityNode.h"
#include "github/RESTRateLimitGate.h"
#include "github/ViewerInlineCommentCache.h"
#include "inbox/PullRequest.h"
#include "inbox/PullRequestViewerActivity.h"
#include "notifications/PRActivityEvent.h"
#include "notifications/PRActivitySnapshot.h"
#include "platform/Clock.h"

#include <QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace zorvane {

// The activity part of the GitHub client: the viewer's own activity on pull
// requests, and activity snapshots (timelines and inline review comments)
// for the notifications. A value over a GitHubAPIClient, sharing its
// transport, token source and inline-comment cache; every operation works on
// its own copy, so the value may go away while one runs.
class GitHubActivityClient {
public:
  using ViewerActivityNode = GitHubViewerActivityNode;

  // Pull requests per GraphQL request.
  static constexpr std::size_t batchSize = 20;
  // Inline-comment scans of the viewer activity that run at once.
  static constexpr std::size_t inlineScanChunk = 4;
  // Inline comments are read for pull requests updated no earlier than this before their since date.
  static constexpr qint64 inlineWindowSeconds = 120;
  // Bounds every scan that would otherwise follow pages or cursors for as long
  // as the server offers them; beyond it the scan fails.
  static constexpr int maximumPages = 100;

  explicit GitHubActivityClient(const GitHubAPIClient &client,
                                std::shared_ptr<RESTRateLimitGate> gate = RESTRateLimitGate::shared(),
                                const Clock &clock = Clock::system());

  // The viewer's review state and whether the viewer commented, by pull-request
  // identity key; a pull request whose activity cannot be read has no entry. Never throws.
  QCoro::Task<std::map<QString, PullRequestViewerActivity>> viewerActivities(std::vector<PullRequest> pullRequests,
                                                                             QString viewer) const;

  // One snapshot per pull request whose activity since `since[identity]` (else
  // its batch's start) could be read completely, in input order. Never throws.
  QCoro::Task<std::vector<PRActivitySnapshot>> activitySnapshots(std::vector<PullRequest> pullRequests, QString viewer,
                                                                 std::map<QString, QDateTime> since,
                                                                 bool includeInline) const;

  // The building blocks, each failing with an exception.

  // Sends the joined fields as one GraphQL document; returns "data" without
  // the aliases that GraphQL errors name. Throws HttpTransportError,
  // GitHubAuthError::invalidResponse (bad status, no data object, an error
  // naming no alias) or json::DecodingError (unreadable body).
  QCoro::Task<QJsonObject> activityGraphQL(QString fields, QString token) const;

  // Whether the viewer wrote an inline review comment on the pull request;
  // from the cache when it holds the answer, else by a REST scan whose answer is stored.
  QCoro::Task<bool> viewerHasInlineComment(PullRequest pullRequest, QString viewer, QString token) const;

  // The inline review comments created after `since` minus one second, as
  // events with their mention copies; all pages or nothing.
  QCoro::Task<std::vector<PRActivityEvent>> inlineActivity(PullRequest pullRequest, QDateTime since,
                                                           QString token) const;

  const GitHubConnection &connection() const { return m_connection; }
  const std::shared_ptr<ViewerInlineCommentCache> &viewerInlineCommentCache() const { return m_cache; }
  const std::shared_ptr<RESTRateLimitGate> &gate() const { return m_gate; }
  const Clock &clock() const { return *m_clock; }

private:
  GitHubConnection m_connection;
  std::shared_ptr<ViewerInlineCommentCache> m_cache;
  std::shared_ptr<RESTRateLimitGate> m_gate;
  const Clock *m_clock;
};

} // namespace zorvane
