#pragma once

#include "config/Config.h"
#include "inbox/PullRequest.h"

#include <QDateTime>

#include <vector>

namespace zorvane {

// Orders pull requests by one sort mode; in review sections, prioritized repositories come first.
namespace PRSorter {

// Fully determined: every tie falls back to the input order. The order does not depend on `now`.
// Taken by value: pass an rvalue to sort without copying the records.
std::vector<PullRequest> sort(std::vector<PullRequest> pullRequests, Config::Sort mode, bool isReviewSection,
                              const QDateTime &now, const std::vector<QString> &repositoryPriority);

} // namespace PRSorter

} // namespace zorvane
