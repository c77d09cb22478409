#include "inbox/GitHubInbox.h"

#include "inbox/PullRequestDeduplicator.h"

#include <QSet>

namespace zorvane {

namespace {

std::vector<PullRequest> concatenated(std::initializer_list<const std::vector<PullRequest> *> lists) {
  std::vector<PullRequest> all;
  size_t size = 0;
  for (const auto *list : lists)
    size += list->size();
  all.reserve(size);
  for (const auto *list : lists)
    all.insert(all.end(), list->begin(), list->end());
  return all;
}

} // namespace

const GitHubInbox &GitHubInbox::empty() {
  static const GitHubInbox inbox;
  return inbox;
}

std::vector<PullRequest> GitHubInbox::excludingMyTeam(const std::vector<PullRequest> &pullRequests) const {
  if (myTeam.empty())
    return pullRequests;
  QSet<QString> teamIdentities;
  teamIdentities.reserve(qsizetype(myTeam.size()));
  for (const PullRequest &pr : myTeam)
    teamIdentities.insert(PullRequestDeduplicator::identity(pr));
  std::vector<PullRequest> result;
  result.reserve(pullRequests.size());
  for (const PullRequest &pr : pullRequests) {
    if (!teamIdentities.contains(PullRequestDeduplicator::identity(pr)))
      result.push_back(pr);
  }
  return result;
}

std::vector<PullRequest> GitHubInbox::myAttention() const {
  return excludingMyTeam(PullRequestDeduplicator::byURL(concatenated({&needsYourReview, &mentioned, &assigned})));
}

std::vector<PullRequest> GitHubInbox::myPRs() const {
  return PullRequestDeduplicator::byURL(concatenated({&yourDrafts, &needsYourAttention, &waitingForReviewOrChecks}));
}

std::vector<PullRequest> GitHubInbox::teamAttention() const {
  return excludingMyTeam(needsTeamsReview);
}

qsizetype GitHubInbox::totalCount() const {
  return qsizetype(myPRs().size() + myTeam.size() + myAttention().size() + teamAttention().size() + botPRs.size() +
                   following.size());
}

} // namespace zorvane
