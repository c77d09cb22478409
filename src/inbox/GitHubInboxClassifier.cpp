#include "inbox/GitHubInboxClassifier.h"

#include "inbox/BotDetector.h"
#include "inbox/KeyTable.h"
#include "inbox/TextCase.h"

namespace zorvane::GitHubInboxClassifier {

namespace {

// A pull request of an input list with its identity number.
struct Entry {
  SharedPullRequest *record = nullptr;
  const PullRequest *pr = nullptr;
  int id = 0;
};
using Entries = std::vector<Entry>;

// A set of identity numbers.
class IdSet {
public:
  explicit IdSet(size_t capacity) : m_flags(capacity, false) {}
  bool contains(int id) const { return m_flags[size_t(id)]; }
  // True when the identity was not in the set yet.
  bool insert(int id) {
    if (m_flags[size_t(id)])
      return false;
    m_flags[size_t(id)] = true;
    return true;
  }
  void insert(const Entries &list) {
    for (const Entry &entry : list)
      insert(entry.id);
  }

private:
  std::vector<bool> m_flags;
};

Entries entries(std::vector<SharedPullRequest> &list, KeyTable &identities) {
  Entries result;
  result.reserve(list.size());
  identities.addIdentities(list, [&](size_t i, KeyTable::Entry identity) {
    result.push_back({&list[i], &*list[i], identity.number});
  });
  return result;
}

Entries concatenated(std::initializer_list<const Entries *> lists) {
  Entries all;
  for (const Entries *list : lists)
    all.insert(all.end(), list->begin(), list->end());
  return all;
}

template <class Keep> Entries filtered(const Entries &list, Keep keep) {
  Entries result;
  result.reserve(list.size());
  for (const Entry &entry : list) {
    if (keep(entry))
      result.push_back(entry);
  }
  return result;
}

// Every input record lands in at most one list, so the records can be moved out.
std::vector<SharedPullRequest> take(const Entries &list) {
  std::vector<SharedPullRequest> result;
  result.reserve(list.size());
  for (const Entry &entry : list)
    result.push_back(std::move(*entry.record));
  return result;
}

bool sameLogin(const QString &login, const std::optional<QString> &viewerLogin) {
  return viewerLogin && login.compare(*viewerLogin, Qt::CaseInsensitive) == 0;
}

bool needsAttention(const PullRequest &pr) {
  return (pr.reviewDecision && TextCase::upperEquals(*pr.reviewDecision, QLatin1String("CHANGES_REQUESTED"))) ||
         (pr.checks.state == PullRequestCheckState::failing &&
          pr.checks.scope != PullRequestCheckSummary::Scope::optional);
}

} // namespace

GitHubInbox make(std::vector<SharedPullRequest> directReviews, std::vector<SharedPullRequest> teamReviews,
                 std::vector<SharedPullRequest> authored, std::vector<SharedPullRequest> assigned,
                 std::vector<SharedPullRequest> mentioned, std::vector<SharedPullRequest> teamAuthored,
                 std::vector<SharedPullRequest> following, const std::optional<QString> &viewerLogin,
                 const std::vector<QString> &botLogins, const std::optional<QSet<QString>> &teamPriorityRequestIDs) {
  KeyTable identities(directReviews.size() + teamReviews.size() + authored.size() + assigned.size() + mentioned.size() +
                      teamAuthored.size() + following.size());
  const Entries direct = entries(directReviews, identities);
  const Entries team = entries(teamReviews, identities);
  const Entries own = entries(authored, identities);
  const Entries assignedEntries = entries(assigned, identities);
  const Entries mentionedEntries = entries(mentioned, identities);
  const Entries teamAuthoredEntries = entries(teamAuthored, identities);
  const Entries followingEntries = entries(following, identities);
  const size_t count = identities.size();

  const auto deduplicated = [count](const Entries &list) {
    IdSet seen(count);
    return filtered(list, [&](const Entry &e) { return seen.insert(e.id); });
  };
  const BotDetector::Matcher bots(botLogins);
  const auto isBotAuthored = [&](const Entry &e) { return bots.isBot(e.pr->authorLogin); };

  // Bot-authored pull requests of the five sources are set apart first.
  const Entries all = concatenated({&direct, &team, &own, &assignedEntries, &mentionedEntries});
  const Entries union_ = deduplicated(all);
  IdSet botIds(count);
  botIds.insert(filtered(all, isBotAuthored));
  const Entries botPRs = filtered(union_, [&](const Entry &e) { return botIds.contains(e.id); });

  const auto nonBot = [&](const Entries &list) {
    return filtered(list, [&](const Entry &e) { return !botIds.contains(e.id); });
  };
  const Entries humanDirect = nonBot(direct);
  const Entries humanTeam = nonBot(team);
  const Entries humanOwn = nonBot(own);
  const Entries humanAssigned = nonBot(assignedEntries);
  const Entries humanMentioned = nonBot(mentionedEntries);

  IdSet teamRequested(count);
  teamRequested.insert(humanTeam);
  IdSet individuallyRequested(count);
  if (viewerLogin) {
    for (const Entry &entry : humanDirect) {
      const QStringList &users = entry.pr->reviewRequestUsers;
      if (std::any_of(users.begin(), users.end(), [&](const QString &user) { return sameLogin(user, viewerLogin); }))
        individuallyRequested.insert(entry.id);
    }
  }

  // Each pull request is placed in at most one of the lists built through `unique`.
  IdSet placed(count);
  const auto unique = [&](const Entries &list) {
    return filtered(list, [&](const Entry &e) { return placed.insert(e.id); });
  };

  const Entries mine = unique(deduplicated(humanOwn));
  const Entries drafts = filtered(mine, [](const Entry &e) { return e.pr->isDraft; });
  const Entries ready = filtered(mine, [](const Entry &e) { return !e.pr->isDraft; });
  IdSet attentionIds(count);
  attentionIds.insert(filtered(ready, [](const Entry &e) { return needsAttention(*e.pr); }));
  const Entries attention = filtered(ready, [&](const Entry &e) { return attentionIds.contains(e.id); });
  const Entries waiting = filtered(ready, [&](const Entry &e) { return !attentionIds.contains(e.id); });

  // A pull request that requests both a team and the viewer is the viewer's only when named personally.
  const Entries yourReview = unique(filtered(deduplicated(humanDirect), [&](const Entry &e) {
    return !teamRequested.contains(e.id) || individuallyRequested.contains(e.id);
  }));
  const Entries assignedPRs = unique(deduplicated(concatenated({&humanMentioned, &humanAssigned})));
  IdSet yourReviewIds(count);
  yourReviewIds.insert(yourReview);
  const Entries teamsReview =
      filtered(unique(deduplicated(humanTeam)), [&](const Entry &e) { return !yourReviewIds.contains(e.id); });

  IdSet mineIds(count);
  mineIds.insert(mine);
  IdSet requests(count);
  if (teamPriorityRequestIDs) {
    // Identities that none of the lists holds cannot match a candidate.
    for (const QString &identity : *teamPriorityRequestIDs) {
      if (const auto id = identities.find(identity))
        requests.insert(*id);
    }
  } else {
    requests.insert(humanDirect);
    requests.insert(humanTeam);
  }
  const Entries candidates = filtered(deduplicated(teamAuthoredEntries), [&](const Entry &e) {
    return !isBotAuthored(e) && !mineIds.contains(e.id) && !sameLogin(e.pr->authorLogin, viewerLogin);
  });
  const Entries requestedTeamPRs = filtered(candidates, [&](const Entry &e) { return requests.contains(e.id); });
  const Entries otherTeamPRs = filtered(candidates, [&](const Entry &e) { return !requests.contains(e.id); });

  IdSet known(count);
  known.insert(union_);
  known.insert(candidates);
  const Entries followingPRs =
      filtered(deduplicated(followingEntries), [&](const Entry &e) { return !known.contains(e.id); });

  GitHubInbox inbox;
  inbox.needsYourReview = take(yourReview);
  inbox.needsTeamsReview = take(teamsReview);
  inbox.yourDrafts = take(drafts);
  inbox.waitingForReviewOrChecks = take(waiting);
  inbox.needsYourAttention = take(attention);
  inbox.assigned = take(assignedPRs);
  inbox.botPRs = take(botPRs);
  inbox.myTeam = take(concatenated({&requestedTeamPRs, &otherTeamPRs}));
  inbox.following = take(followingPRs);
  return inbox;
}

} // namespace zorvane::GitHubInboxClassifier
