#pragma once

#include "inbox/PullRequest.h"

#include <QString>

#include <set>
#include <vector>

namespace zorvane {

// What a following run (or one repository scan) found, and what it could not
// confirm: the caller keeps older data for the failed repositories, source
// titles and pull-request identity keys.
struct FollowingResult {
  std::vector<PullRequest> pullRequests; // each with its reasons in `followingReasons`
  std::vector<QString> warnings;         // one sentence per failure, in order
  std::set<QString> failedRepositories;  // lower-cased "owner/name" whose open pull requests failed
  std::set<QString> failedReasons;       // titles of the sources that failed
  std::set<QString> failedPullRequests;  // identity keys whose code-ownership check failed

  bool operator==(const FollowingResult &) const = default;
};

} // namespace zorvane
