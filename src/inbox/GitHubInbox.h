#pragma once

#include "inbox/SharedPullRequest.h"

#include <vector>

namespace zorvane {

// The classified inbox: ten lists from which the popover's six sections are drawn. Its records are
// shared with the lists it was made from and with every copy of it.
struct GitHubInbox {
  std::vector<SharedPullRequest> needsYourReview;
  std::vector<SharedPullRequest> needsTeamsReview;
  std::vector<SharedPullRequest> yourDrafts;
  std::vector<SharedPullRequest> waitingForReviewOrChecks;
  std::vector<SharedPullRequest> needsYourAttention;
  std::vector<SharedPullRequest> assigned;
  std::vector<SharedPullRequest> mentioned;
  std::vector<SharedPullRequest> botPRs;
  std::vector<SharedPullRequest> myTeam;
  std::vector<SharedPullRequest> following;

  static const GitHubInbox &empty();

  bool operator==(const GitHubInbox &) const = default;
  // Whether every list holds the very records `other`'s does, in the same order: then the two are
  // equal, found without comparing a field.
  bool sharesRecordsWith(const GitHubInbox &other) const;

  // The six section lists, worked out together: each pull request's identity once for all of them.
  struct SectionLists {
    std::vector<SharedPullRequest> myTeam, myPRs, myAttention, teamAttention, bots, following;
    // The menu-bar count: their sizes added up.
    qsizetype totalCount() const;
  };
  SectionLists sectionLists() const;

  // The section lists. My Team may repeat pull requests placed elsewhere, so the attention lists
  // leave them out.
  std::vector<SharedPullRequest> myAttention() const;
  std::vector<SharedPullRequest> myPRs() const;
  std::vector<SharedPullRequest> teamAttention() const;
  qsizetype totalCount() const;

  // The list without the pull requests that are in `myTeam`, order kept.
  std::vector<SharedPullRequest> excludingMyTeam(const std::vector<SharedPullRequest> &pullRequests) const;
};

} // namespace zorvane
