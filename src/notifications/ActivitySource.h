#pragma once

#include "inbox/PullRequest.h"
#include "inbox/PullRequestCheckSummary.h"
#include "notifications/PRActivitySnapshot.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <map>
#include <vector>

namespace zorvane {

// What a notification refresh reads from GitHub. GitHubActivitySource is the real one.
class ActivitySource {
public:
  virtual ~ActivitySource() = default;

  // The pull requests of one search; throws when the search fails.
  virtual QCoro::Task<std::vector<PullRequest>> search(QString search) = 0;
  // Timelines since each pull request's time in `since`; never throws.
  virtual QCoro::Task<std::vector<PRActivitySnapshot>> activitySnapshots(std::vector<PullRequest> pullRequests,
                                                                         QString viewer,
                                                                         std::map<QString, QDateTime> since,
                                                                         bool includeInline) = 0;
  // Required-check summaries by identity key; never throws.
  virtual QCoro::Task<std::map<QString, PullRequestCheckSummary>>
  checkSummaries(std::vector<PullRequest> pullRequests) = 0;
};

} // namespace zorvane
