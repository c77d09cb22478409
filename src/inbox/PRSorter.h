#pragma once

#include "config/Config.h"
#include "inbox/PullRequest.h"
#include "inbox/SharedPullRequest.h"

#include <QDateTime>

#include <vector>

namespace zorvane {

// Orders pull requests by one sort mode; in review sections, prioritized repositories come first.
namespace PRSorter {

// Fully determined: every tie falls back to the input order. The order does not depend on `now`.
// Taken by value: pass an rvalue to sort without copying the records. For lists of PullRequest and
// of SharedPullRequest.
template <typename Record>
std::vector<Record> sort(std::vector<Record> pullRequests, Config::Sort mode, bool isReviewSection,
                         const QDateTime &now, const std::vector<QString> &repositoryPriority);
// A list written in place, {a, b}.
inline std::vector<PullRequest> sort(std::vector<PullRequest> pullRequests, Config::Sort mode, bool isReviewSection,
                                     const QDateTime &now, const std::vector<QString> &repositoryPriority) {
  return sort<PullRequest>(std::move(pullRequests), mode, isReviewSection, now, repositoryPriority);
}

} // namespace PRSorter

} // namespace zorvane
