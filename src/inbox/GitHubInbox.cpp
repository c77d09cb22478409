#include "inbox/GitHubInbox.h"

#include "inbox/KeyTable.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace zorvane {

namespace {

using Lists = std::initializer_list<const std::vector<SharedPullRequest> *>;

} // namespace

const GitHubInbox &GitHubInbox::empty() {
  static const GitHubInbox inbox;
  return inbox;
}

bool GitHubInbox::sharesRecordsWith(const GitHubInbox &other) const {
  const auto same = [](const std::vector<SharedPullRequest> &a, const std::vector<SharedPullRequest> &b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const SharedPullRequest &x, const SharedPullRequest &y) { return x.sharesRecordWith(y); });
  };
  return same(needsYourReview, other.needsYourReview) && same(needsTeamsReview, other.needsTeamsReview) &&
         same(yourDrafts, other.yourDrafts) && same(waitingForReviewOrChecks, other.waitingForReviewOrChecks) &&
         same(needsYourAttention, other.needsYourAttention) && same(assigned, other.assigned) &&
         same(mentioned, other.mentioned) && same(botPRs, other.botPRs) && same(myTeam, other.myTeam) &&
         same(following, other.following);
}

GitHubInbox::SectionLists GitHubInbox::sectionLists() const {
  // Every list a section draws on, in the order the selections below read them.
  const Lists read = {&myTeam,          &yourDrafts, &needsYourAttention, &waitingForReviewOrChecks,
                      &needsYourReview, &mentioned,  &assigned,           &needsTeamsReview};
  size_t total = 0;
  for (const auto *list : read)
    total += list->size();
  KeyTable identities(total);
  std::vector<int> numbers; // of each record read, in that order
  numbers.reserve(total);
  for (const auto *list : read) {
    for (const PullRequest &pr : *list)
      numbers.push_back(identities.addIdentity(pr).number);
  }
  std::vector<char> inMyTeam(identities.size(), 0), seen(identities.size(), 0);
  size_t next = 0;
  for (size_t i = 0; i < myTeam.size(); ++i)
    inMyTeam[size_t(numbers[next++])] = 1;
  // The records of the concatenated lists, in order: with `deduplicate` only the first of each
  // identity, with `withoutMyTeam` none whose identity is in `myTeam`.
  const auto select = [&](Lists lists, bool deduplicate, bool withoutMyTeam) {
    std::fill(seen.begin(), seen.end(), 0);
    std::vector<SharedPullRequest> selection;
    for (const auto *list : lists) {
      for (const SharedPullRequest &pr : *list) {
        const size_t number = size_t(numbers[next++]);
        if ((withoutMyTeam && inMyTeam[number]) || (deduplicate && std::exchange(seen[number], 1)))
          continue;
        selection.push_back(pr);
      }
    }
    return selection;
  };
  SectionLists sections;
  sections.myTeam = myTeam;
  sections.myPRs = select({&yourDrafts, &needsYourAttention, &waitingForReviewOrChecks}, true, false);
  sections.myAttention = select({&needsYourReview, &mentioned, &assigned}, true, true);
  sections.teamAttention = select({&needsTeamsReview}, false, true);
  sections.bots = botPRs;
  sections.following = following;
  return sections;
}

qsizetype GitHubInbox::SectionLists::totalCount() const {
  return qsizetype(myTeam.size() + myPRs.size() + myAttention.size() + teamAttention.size() + bots.size() +
                   following.size());
}

std::vector<SharedPullRequest> GitHubInbox::excludingMyTeam(const std::vector<SharedPullRequest> &pullRequests) const {
  if (myTeam.empty())
    return pullRequests;
  KeyTable identities(myTeam.size() + pullRequests.size());
  for (const PullRequest &pr : myTeam)
    identities.addIdentity(pr);
  const size_t teamCount = identities.size();
  std::vector<SharedPullRequest> kept;
  for (const SharedPullRequest &pr : pullRequests) {
    // Numbers below `teamCount` are My Team identities.
    if (size_t(identities.addIdentity(pr).number) >= teamCount)
      kept.push_back(pr);
  }
  return kept;
}

std::vector<SharedPullRequest> GitHubInbox::myAttention() const {
  return sectionLists().myAttention;
}

std::vector<SharedPullRequest> GitHubInbox::myPRs() const {
  return sectionLists().myPRs;
}

std::vector<SharedPullRequest> GitHubInbox::teamAttention() const {
  return sectionLists().teamAttention;
}

qsizetype GitHubInbox::totalCount() const {
  return sectionLists().totalCount();
}

} // namespace zorvane
