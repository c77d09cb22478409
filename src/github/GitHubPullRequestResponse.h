#pragma once

#include "inbox/PullRequest.h"

#include <QString>

#include <vector>

namespace zorvane {

// The result of one pull-request search.
struct GitHubPullRequestResponse {
  QString login;                         // the viewer, as the first page reported it
  std::vector<PullRequest> pullRequests; // all pages in order, duplicates removed

  bool operator==(const GitHubPullRequestResponse &) const = default;
};

} // namespace zorvane
