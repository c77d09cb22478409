#pragma once

#include "config/Config.h"
#include "github/following/FollowingResult.h"
#include "github/following/FollowingSource.h"
#include "inbox/PullRequest.h"

#include <QString>

#include <optional>
#include <vector>

namespace zorvane {

// The following client: the pull requests of the Following section, from
// followed, watched and team repositories, code ownership and the viewer's
// past reviews, comments and assignments.
class GitHubFollowingClient {
public:
  // The canonical "owner/name" of a typed or fetched repository name: trimmed,
  // lower-cased, two non-empty pieces of ASCII letters, digits, "-", "_" or ".";
  // none otherwise.
  static std::optional<QString> normalizedFollowingRepository(const QString &repository);

  // Whether a repository lies in the scope that applies to the Following section.
  static bool followingRepositoryAllowed(const QString &repository, const Config::Scope &scope, const QString &viewer);

  // One pull request per identity key, at its first place; a repeated one adds
  // its reasons to the kept one's, which then come sorted and without repeats.
  static std::vector<PullRequest> mergeFollowingPRs(std::vector<PullRequest> pullRequests);
};

} // namespace zorvane
