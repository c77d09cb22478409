#pragma once

#include "config/Config.h"
#include "inbox/PullRequest.h"

#include <QDateTime>

#include <vector>

namespace zorvane {

// Applies one set of filter settings to a list of pull requests.
namespace PRFilter {

// The pull requests that pass every test, in input order. `isMyOpenSection` switches off only
// the built-in bot test: configured bot logins are excluded everywhere.
// Taken by value: pass an rvalue to filter in place.
std::vector<PullRequest> apply(std::vector<PullRequest> pullRequests, const Config::Filters &filters,
                               bool isMyOpenSection, const QDateTime &now);

} // namespace PRFilter

} // namespace zorvane
