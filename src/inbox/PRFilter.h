#pragma once

#include "config/Config.h"
#include "inbox/PullRequest.h"
#include "inbox/SharedPullRequest.h"

#include <QDateTime>

#include <vector>

namespace zorvane {

// Applies one set of filter settings to a list of pull requests.
namespace PRFilter {

// The pull requests that pass every test, in input order. `isMyOpenSection` switches off only
// the built-in bot test: configured bot logins are excluded everywhere.
// Taken by value: pass an rvalue to filter in place. For lists of PullRequest and of SharedPullRequest.
template <typename Record>
std::vector<Record> apply(std::vector<Record> pullRequests, const Config::Filters &filters, bool isMyOpenSection,
                          const QDateTime &now);
// A list written in place, {pr}.
inline std::vector<PullRequest> apply(std::vector<PullRequest> pullRequests, const Config::Filters &filters,
                                      bool isMyOpenSection, const QDateTime &now) {
  return apply<PullRequest>(std::move(pullRequests), filters, isMyOpenSection, now);
}

} // namespace PRFilter

} // namespace zorvane
