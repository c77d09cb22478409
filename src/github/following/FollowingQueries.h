#pragma once

#include <QString>

namespace zorvane {

// The texts of the GraphQL documents the following client sends.
namespace FollowingQueries {

// One page of the repositories the viewer watches; variable "after" from the second page on.
QString watchedRepositories();
// One page of a repository's open pull requests, most recently updated first;
// variables "owner", "name" and, from the second page on, "after".
QString openPullRequests();

} // namespace FollowingQueries

} // namespace zorvane
