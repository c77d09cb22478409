#pragma once

#include <QString>

namespace zorvane {

// The texts of the GraphQL documents the client sends.
namespace GitHubQueries {

// One page of the pull-request search; variables "search" and, after the first page, "after".
QString pullRequestSearch();
// The viewer's first 100 organizations; no variables.
QString organizations();
// Required checks of `count` pull requests, aliases "p0"... with variables "owner<i>", "repo<i>", "number<i>".
QString requiredChecks(int count);

} // namespace GitHubQueries

} // namespace zorvane
