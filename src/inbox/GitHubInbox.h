#pragma once

#include "inbox/PullRequest.h"

#include <initializer_list>
#include <vector>

namespace zorvane {

// The classified inbox: ten lists from which the popover's six sections are drawn.
struct GitHubInbox {
  std::vector<PullRequest> needsYourReview;
  std::vector<PullRequest> needsTeamsReview;
  std::vector<PullRequest> yourDrafts;
  std::vector<PullRequest> waitingForReviewOrChecks;
  std::vector<PullRequest> needsYourAttention;
  std::vector<PullRequest> assigned;
  std::vector<PullRequest> mentioned;
  std::vector<PullRequest> botPRs;
  std::vector<PullRequest> myTeam;
  std::vector<PullRequest> following;

  static const GitHubInbox &empty();

  bool operator==(const GitHubInbox &) const = default;

  // The section lists. My Team may repeat pull requests placed elsewhere, so the attention lists
  // leave them out.
  std::vector<PullRequest> myAttention() const;
  std::vector<PullRequest> myPRs() const;
  std::vector<PullRequest> teamAttention() const;
  // The menu-bar count: the sizes of the six section lists added up.
  qsizetype totalCount() const;

  // The list without the pull requests that are in `myTeam`, order kept.
  std::vector<PullRequest> excludingMyTeam(const std::vector<PullRequest> &pullRequests) const;

private:
  std::vector<const PullRequest *> select(std::initializer_list<const std::vector<PullRequest> *> lists,
                                          bool deduplicate, bool withoutMyTeam) const;
};

} // namespace zorvane
