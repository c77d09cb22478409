/*
 * Pairs each following source with its title and lists the sources for loops. The switch in
 * title() and the array behind allCases() are separate lists, so a new source needs an entry in
 * both.
 */
#include "github/following/FollowingSource.h"

#include <array>

namespace zorvane {

namespace {

constexpr std::array followingSourceCases{
    FollowingSource::followedRepository, FollowingSource::watchedRepository,  FollowingSource::teamRepository,
    FollowingSource::codeOwnership,      FollowingSource::previouslyReviewed, FollowingSource::previouslyCommented,
    FollowingSource::assignedToMe,
};

} // namespace

QString title(FollowingSource source) {
  switch (source) {
  case FollowingSource::followedRepository:
    return QStringLiteral("Following repository");
  case FollowingSource::watchedRepository:
    return QStringLiteral("Watched on GitHub");
  case FollowingSource::teamRepository:
    return QStringLiteral("Team repository");
  case FollowingSource::codeOwnership:
    return QStringLiteral("Touches code owned by me or my teams");
  case FollowingSource::previouslyReviewed:
    return QStringLiteral("Previously reviewed by me");
  case FollowingSource::previouslyCommented:
    return QStringLiteral("Previously commented on by me");
  case FollowingSource::assignedToMe:
    return QStringLiteral("Assigned to me");
  }
  // Reached only by a value that is none of the enumerators; it yields a null string.
  return QString();
}

// The span points into `followingSourceCases`, which has static storage, so callers may keep it.
template <> std::span<const FollowingSource> allCases<FollowingSource>() {
  return followingSourceCases;
}

} // namespace zorvane
