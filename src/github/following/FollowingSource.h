#pragma once

#include "config/Config.h"

#include <QString>

#include <span>

namespace zorvane {

// Where a followed pull request came from. The titles are what pull requests
// carry in `followingReasons` and what a run reports in its failed reasons.
enum class FollowingSource {
  followedRepository,
  watchedRepository,
  teamRepository,
  codeOwnership,
  previouslyReviewed,
  previouslyCommented,
  assignedToMe,
};

QString title(FollowingSource source);

template <> std::span<const FollowingSource> allCases<FollowingSource>();

} // namespace zorvane
