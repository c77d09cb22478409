#include "inbox/GitHubInbox.h"

#include "inbox/KeyTable.h"

namespace zorvane {

namespace {

using Lists = std::initializer_list<const std::vector<PullRequest> *>;

std::vector<PullRequest> copies(const std::vector<const PullRequest *> &selection) {
  std::vector<PullRequest> result;
  result.reserve(selection.size());
  for (const PullRequest *pr : selection)
    result.push_back(*pr);
  return result;
}

} // namespace

const GitHubInbox &GitHubInbox::empty() {
  static const GitHubInbox inbox;
  return inbox;
}

// The records of the concatenated lists a section shows, in order: with `deduplicate` only the first
// of each identity, with `withoutMyTeam` none whose identity is in `myTeam`.
std::vector<const PullRequest *> GitHubInbox::select(Lists lists, bool deduplicate, bool withoutMyTeam) const {
  size_t total = 0;
  for (const auto *list : lists)
    total += list->size();
  KeyTable identities(total + myTeam.size());
  if (withoutMyTeam) {
    for (const PullRequest &pr : myTeam)
      identities.addIdentity(pr);
  }
  const size_t teamCount = identities.size();
  std::vector<const PullRequest *> selection;
  selection.reserve(total);
  for (const auto *list : lists) {
    for (const PullRequest &pr : *list) {
      const KeyTable::Entry entry = identities.addIdentity(pr);
      // Numbers below `teamCount` are My Team identities.
      if (size_t(entry.number) < teamCount || (deduplicate && !entry.added))
        continue;
      selection.push_back(&pr);
    }
  }
  return selection;
}

std::vector<PullRequest> GitHubInbox::excludingMyTeam(const std::vector<PullRequest> &pullRequests) const {
  if (myTeam.empty())
    return pullRequests;
  return copies(select({&pullRequests}, false, true));
}

std::vector<PullRequest> GitHubInbox::myAttention() const {
  return copies(select({&needsYourReview, &mentioned, &assigned}, true, true));
}

std::vector<PullRequest> GitHubInbox::myPRs() const {
  return copies(select({&yourDrafts, &needsYourAttention, &waitingForReviewOrChecks}, true, false));
}

std::vector<PullRequest> GitHubInbox::teamAttention() const {
  return excludingMyTeam(needsTeamsReview);
}

qsizetype GitHubInbox::totalCount() const {
  const size_t sections = select({&yourDrafts, &needsYourAttention, &waitingForReviewOrChecks}, true, false).size() +
                          myTeam.size() + select({&needsYourReview, &mentioned, &assigned}, true, true).size() +
                          select({&needsTeamsReview}, false, true).size() + botPRs.size() + following.size();
  return qsizetype(sections);
}

} // namespace zorvane
