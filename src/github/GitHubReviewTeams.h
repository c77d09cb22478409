#pragma once

#include <QString>

#include <vector>

namespace zorvane {

// The signed-in user's teams ("org/slug", normalized). `isComplete` is false
// when the lookup failed part-way or at all, so a caller can keep the teams it
// had instead of taking a failure for "no teams".
struct GitHubReviewTeams {
  std::vector<QString> teams;
  bool isComplete = false;

  bool operator==(const GitHubReviewTeams &) const = default;
};

} // namespace zorvane
