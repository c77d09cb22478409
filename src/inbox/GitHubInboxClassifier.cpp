#include "inbox/GitHubInboxClassifier.h"

#include "inbox/BotDetector.h"
#include "inbox/PullRequestDeduplicator.h"

#include <functional>

namespace zorvane::GitHubInboxClassifier {

namespace {

// A pull request of an input list with its identity, computed once per call.
struct Entry {
  const PullRequest *pr = nullptr;
  QString identity;
};
using Entries = std::vector<Entry>;

Entries entries(const std::vector<PullRequest> &list) {
  Entries result;
  result.reserve(list.size());
  for (const PullRequest &pr : list)
    result.push_back({&pr, PullRequestDeduplicator::identity(pr)});
  return result;
}

Entries concatenated(std::initializer_list<const Entries *> lists) {
  Entries all;
  for (const Entries *list : lists)
    all.insert(all.end(), list->begin(), list->end());
  return all;
}

Entries filtered(const Entries &list, const std::function<bool(const Entry &)> &keep) {
  Entries result;
  result.reserve(list.size());
  for (const Entry &entry : list) {
    if (keep(entry))
      result.push_back(entry);
  }
  return result;
}

// First occurrence of each identity, order kept.
Entries deduplicated(const Entries &list) {
  QSet<QString> seen;
  seen.reserve(qsizetype(list.size()));
  return filtered(list, [&](const Entry &entry) {
    if (seen.contains(entry.identity))
      return false;
    seen.insert(entry.identity);
    return true;
  });
}

QSet<QString> identities(const Entries &list) {
  QSet<QString> result;
  result.reserve(qsizetype(list.size()));
  for (const Entry &entry : list)
    result.insert(entry.identity);
  return result;
}

std::vector<PullRequest> records(const Entries &list) {
  std::vector<PullRequest> result;
  result.reserve(list.size());
  for (const Entry &entry : list)
    result.push_back(*entry.pr);
  return result;
}

bool sameLogin(const QString &login, const std::optional<QString> &viewerLogin) {
  return viewerLogin && login.compare(*viewerLogin, Qt::CaseInsensitive) == 0;
}

bool needsAttention(const PullRequest &pr) {
  return (pr.reviewDecision && pr.reviewDecision->toUpper() == QLatin1String("CHANGES_REQUESTED")) ||
         (pr.checks.state == PullRequestCheckState::failing &&
          pr.checks.scope != PullRequestCheckSummary::Scope::optional);
}

} // namespace

GitHubInbox make(const std::vector<PullRequest> &directReviews, const std::vector<PullRequest> &teamReviews,
                 const std::vector<PullRequest> &authored, const std::vector<PullRequest> &assigned,
                 const std::vector<PullRequest> &mentioned, const std::vector<PullRequest> &teamAuthored,
                 const std::vector<PullRequest> &following, const std::optional<QString> &viewerLogin,
                 const std::vector<QString> &botLogins, const std::optional<QSet<QString>> &teamPriorityRequestIDs) {
  GitHubInbox inbox;
  const Entries direct = entries(directReviews);
  const Entries team = entries(teamReviews);
  const Entries own = entries(authored);
  const Entries assignedEntries = entries(assigned);
  const Entries mentionedEntries = entries(mentioned);

  const auto isBotAuthored = [&](const Entry &entry) { return BotDetector::isBot(entry.pr->authorLogin, botLogins); };

  // Bot-authored pull requests of the five sources are set apart first.
  const Entries all = concatenated({&direct, &team, &own, &assignedEntries, &mentionedEntries});
  const Entries union_ = deduplicated(all);
  const QSet<QString> botIdentities = identities(filtered(all, isBotAuthored));
  inbox.botPRs = records(filtered(union_, [&](const Entry &e) { return botIdentities.contains(e.identity); }));

  const auto nonBot = [&](const Entries &list) {
    return filtered(list, [&](const Entry &e) { return !botIdentities.contains(e.identity); });
  };
  const Entries humanDirect = nonBot(direct);
  const Entries humanTeam = nonBot(team);
  const Entries humanOwn = nonBot(own);
  const Entries humanAssigned = nonBot(assignedEntries);
  const Entries humanMentioned = nonBot(mentionedEntries);

  const QSet<QString> teamIdentities = identities(humanTeam);
  QSet<QString> individuallyRequested;
  if (viewerLogin) {
    for (const Entry &entry : humanDirect) {
      const auto &users = entry.pr->reviewRequestUsers;
      if (std::any_of(users.begin(), users.end(), [&](const QString &user) { return sameLogin(user, viewerLogin); }))
        individuallyRequested.insert(entry.identity);
    }
  }

  // Each pull request is placed in at most one of the lists built through `unique`.
  QSet<QString> placed;
  const auto unique = [&](const Entries &list) {
    return filtered(list, [&](const Entry &e) {
      if (placed.contains(e.identity))
        return false;
      placed.insert(e.identity);
      return true;
    });
  };

  const Entries mine = unique(deduplicated(humanOwn));
  Entries ready;
  for (const Entry &entry : mine) {
    if (entry.pr->isDraft)
      inbox.yourDrafts.push_back(*entry.pr);
    else
      ready.push_back(entry);
  }
  const Entries attention = filtered(ready, [](const Entry &e) { return needsAttention(*e.pr); });
  const QSet<QString> attentionIdentities = identities(attention);
  inbox.needsYourAttention = records(attention);
  inbox.waitingForReviewOrChecks =
      records(filtered(ready, [&](const Entry &e) { return !attentionIdentities.contains(e.identity); }));

  // A pull request that requests both a team and the viewer is the viewer's only when named personally.
  const Entries yourReview = unique(filtered(deduplicated(humanDirect), [&](const Entry &e) {
    return !teamIdentities.contains(e.identity) || individuallyRequested.contains(e.identity);
  }));
  inbox.needsYourReview = records(yourReview);
  inbox.assigned = records(unique(deduplicated(concatenated({&humanMentioned, &humanAssigned}))));
  const QSet<QString> yourReviewIdentities = identities(yourReview);
  inbox.needsTeamsReview = records(filtered(
      unique(deduplicated(humanTeam)), [&](const Entry &e) { return !yourReviewIdentities.contains(e.identity); }));

  const QSet<QString> mineIdentities = identities(mine);
  const QSet<QString> requestIdentities =
      teamPriorityRequestIDs ? *teamPriorityRequestIDs : identities(concatenated({&humanDirect, &humanTeam}));
  const Entries candidates = filtered(deduplicated(entries(teamAuthored)), [&](const Entry &e) {
    return !isBotAuthored(e) && !mineIdentities.contains(e.identity) && !sameLogin(e.pr->authorLogin, viewerLogin);
  });
  for (const bool requested : {true, false}) {
    for (const Entry &entry : candidates) {
      if (requestIdentities.contains(entry.identity) == requested)
        inbox.myTeam.push_back(*entry.pr);
    }
  }

  QSet<QString> known = identities(union_);
  known.unite(identities(candidates));
  inbox.following =
      records(filtered(deduplicated(entries(following)), [&](const Entry &e) { return !known.contains(e.identity); }));
  return inbox;
}

} // namespace zorvane::GitHubInboxClassifier
