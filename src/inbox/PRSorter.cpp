#include "inbox/PRSorter.h"

#include "inbox/KeyTable.h"
#include "inbox/Prefetch.h"
#include "inbox/PullRequestDeduplicator.h"
#include "inbox/TextCase.h"

#include <algorithm>
#include <limits>

namespace zorvane::PRSorter {

namespace {

// Smart-mode key: smaller sorts first.
struct Rank {
  int reviewRank = 1;
  int checkRank = 1;
};

Rank rank(const PullRequest &pr) {
  Rank r;
  if (pr.isDraft) {
    r.reviewRank = 3;
  } else if (pr.reviewDecision) {
    if (TextCase::upperEquals(*pr.reviewDecision, QLatin1String("CHANGES_REQUESTED")))
      r.reviewRank = 0;
    else if (TextCase::upperEquals(*pr.reviewDecision, QLatin1String("APPROVED")))
      r.reviewRank = 2;
  }
  switch (pr.checks.priorityState()) {
  case PullRequestCheckState::passing:
    r.checkRank = 0;
    break;
  case PullRequestCheckState::unknown:
    r.checkRank = 1;
    break;
  case PullRequestCheckState::pending:
    r.checkRank = 2;
    break;
  case PullRequestCheckState::failing:
    r.checkRank = 3;
    break;
  }
  return r;
}

// Positions count the distinct non-empty keys only, in list order: the key table's numbers.
KeyTable repositoryPriorityIndex(const std::vector<QString> &repositoryPriority) {
  KeyTable index(repositoryPriority.size());
  for (const QString &entry : repositoryPriority) {
    const QString key = PullRequestDeduplicator::repositoryKey(entry);
    if (!key.isEmpty())
      index.add(key);
  }
  return index;
}

// Everything the comparator reads, computed once per pull request, packed so that most comparisons
// are two integer comparisons: `group` holds the priority position and the smart rank, `time` the
// date as an unsigned number that orders like the signed one, bit-inverted where later dates go
// first (unlike negation, that cannot overflow). The `repo` mode orders by number in that slot.
struct Key {
  quint64 group = 0;
  quint64 time = 0;
  int position = 0;
};

quint64 ordered(qint64 value, bool laterFirst) {
  const quint64 biased = quint64(value) ^ (quint64(1) << 63);
  return laterFirst ? ~biased : biased;
}

} // namespace

template <typename Record>
std::vector<Record> sort(std::vector<Record> pullRequests, Config::Sort mode, bool isReviewSection,
                         const QDateTime & /*now*/, const std::vector<QString> &repositoryPriority) {
  const KeyTable priorityIndex = isReviewSection ? repositoryPriorityIndex(repositoryPriority) : KeyTable();
  const bool usesPriority = priorityIndex.size() > 0;
  // Repository keys, only in `repo` mode; the other modes compare plain numbers.
  std::vector<QString> repositoryKeys(mode == Config::Sort::repo ? pullRequests.size() : 0);

  std::vector<Key> keys(pullRequests.size());
  QString repositoryKey;
  for (size_t i = 0; i < pullRequests.size(); ++i) {
    if (i + Prefetch::ahead < pullRequests.size()) {
      const PullRequest &next = pullRequests[i + Prefetch::ahead];
      Prefetch::text(next.repo);
      Prefetch::text(next.reviewDecision);
    }
    const PullRequest &pr = pullRequests[i];
    Key &key = keys[i];
    key.position = int(i);
    if (usesPriority || mode == Config::Sort::repo) {
      repositoryKey.resize(0);
      PullRequestDeduplicator::appendRepositoryKey(repositoryKey, pr.repo, &pr.url);
    }
    if (usesPriority) {
      // An unlisted repository comes after every listed one.
      key.group = quint64(priorityIndex.find(repositoryKey).value_or(std::numeric_limits<int>::max())) << 8;
    }
    switch (mode) {
    case Config::Sort::smart: {
      const Rank r = rank(pr);
      key.group |= quint64(r.reviewRank) << 4 | quint64(r.checkRank);
      key.time = ordered(pr.updatedAt.toMSecsSinceEpoch(), true);
      break;
    }
    case Config::Sort::newest:
      key.time = ordered(pr.createdAt.toMSecsSinceEpoch(), true);
      break;
    case Config::Sort::oldest:
      key.time = ordered(pr.createdAt.toMSecsSinceEpoch(), false);
      break;
    case Config::Sort::updated:
      key.time = ordered(pr.updatedAt.toMSecsSinceEpoch(), true);
      break;
    case Config::Sort::repo:
      repositoryKeys[i] = QString(repositoryKey.constData(), repositoryKey.size());
      key.time = ordered(pr.number, false);
      break;
    }
  }

  // Every tie falls back to the input position, so the order is fully determined.
  if (mode == Config::Sort::repo) {
    std::sort(keys.begin(), keys.end(), [&](const Key &a, const Key &b) {
      if (a.group != b.group)
        return a.group < b.group;
      if (const int order = QString::compare(repositoryKeys[size_t(a.position)], repositoryKeys[size_t(b.position)]);
          order != 0)
        return order < 0;
      if (a.time != b.time)
        return a.time < b.time;
      return a.position < b.position;
    });
  } else {
    std::sort(keys.begin(), keys.end(), [](const Key &a, const Key &b) {
      if (a.group != b.group)
        return a.group < b.group;
      if (a.time != b.time)
        return a.time < b.time;
      return a.position < b.position;
    });
  }

  // Rearranged in place, one cycle of the permutation at a time: no second list of records.
  std::vector<int> source(keys.size());
  for (size_t i = 0; i < keys.size(); ++i)
    source[i] = keys[i].position;
  for (size_t start = 0; start < source.size(); ++start) {
    if (source[start] == int(start))
      continue;
    Record first = std::move(pullRequests[start]);
    size_t to = start;
    while (size_t(source[to]) != start) {
      const size_t from = size_t(source[to]);
      pullRequests[to] = std::move(pullRequests[from]);
      source[to] = int(to);
      to = from;
    }
    pullRequests[to] = std::move(first);
    source[to] = int(to);
  }
  return pullRequests;
}

template std::vector<PullRequest> sort(std::vector<PullRequest>, Config::Sort, bool, const QDateTime &,
                                       const std::vector<QString> &);
template std::vector<SharedPullRequest> sort(std::vector<SharedPullRequest>, Config::Sort, bool, const QDateTime &,
                                             const std::vector<QString> &);

} // namespace zorvane::PRSorter
