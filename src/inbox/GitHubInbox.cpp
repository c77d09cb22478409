#include "inbox/GitHubInbox.h"

#include "inbox/KeyTable.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace zorvane {

namespace {

using Lists = std::initializer_list<const std::vector<SharedPullRequest> *>;
using Section = std::vector<SharedPullRequest> GitHubInbox::SectionLists::*;

// Calls `add(section, record)` with each record of the sections drawn from several lists, in
// order: My PRs and My Attention show each pull request once, My Attention and Team Attention
// none that My Team shows. Each pull request's identity is worked out once for all of them.
template <typename Add> void forEachDrawnRecord(const GitHubInbox &inbox, Add add) {
  // Every list these sections and My Team draw on, in the order the selections below read them.
  const Lists read = {
      &inbox.myTeam,          &inbox.yourDrafts, &inbox.needsYourAttention, &inbox.waitingForReviewOrChecks,
      &inbox.needsYourReview, &inbox.mentioned,  &inbox.assigned,           &inbox.needsTeamsReview};
  size_t total = 0;
  for (const auto *list : read)
    total += list->size();
  KeyTable identities(total);
  std::vector<int> numbers; // of each record read, in that order
  numbers.reserve(total);
  for (const auto *list : read)
    identities.addIdentities(*list, [&](size_t, KeyTable::Entry identity) { numbers.push_back(identity.number); });
  std::vector<char> inMyTeam(identities.size(), 0), seen(identities.size(), 0);
  size_t next = 0;
  for (size_t i = 0; i < inbox.myTeam.size(); ++i)
    inMyTeam[size_t(numbers[next++])] = 1;
  // The records of the concatenated lists, in order: with `deduplicate` only the first of each
  // identity, with `withoutMyTeam` none whose identity is in `myTeam`.
  const auto select = [&](Section section, Lists lists, bool deduplicate, bool withoutMyTeam) {
    std::fill(seen.begin(), seen.end(), 0);
    for (const auto *list : lists) {
      for (const SharedPullRequest &pr : *list) {
        const size_t number = size_t(numbers[next++]);
        if ((withoutMyTeam && inMyTeam[number]) || (deduplicate && std::exchange(seen[number], 1)))
          continue;
        add(section, pr);
      }
    }
  };
  using Sections = GitHubInbox::SectionLists;
  select(&Sections::myPRs, {&inbox.yourDrafts, &inbox.needsYourAttention, &inbox.waitingForReviewOrChecks}, true,
         false);
  select(&Sections::myAttention, {&inbox.needsYourReview, &inbox.mentioned, &inbox.assigned}, true, true);
  select(&Sections::teamAttention, {&inbox.needsTeamsReview}, false, true);
}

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
  SectionLists sections;
  sections.myTeam = myTeam;
  forEachDrawnRecord(*this, [&](Section section, const SharedPullRequest &pr) { (sections.*section).push_back(pr); });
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
  // Counted, not gathered: a copy of each record's value touches every record.
  size_t count = myTeam.size() + botPRs.size() + following.size();
  forEachDrawnRecord(*this, [&](Section, const SharedPullRequest &) { ++count; });
  return qsizetype(count);
}

} // namespace zorvane
