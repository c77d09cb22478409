#include "inbox/PRSorter.h"

#include "inbox/PullRequestDeduplicator.h"

#include <QHash>

#include <algorithm>
#include <limits>

namespace zorvane::PRSorter {

namespace {

// Smart-mode key: smaller sorts first.
struct Rank {
  int reviewRank = 1;
  int checkRank = 1;
  auto operator<=>(const Rank &) const = default;
};

Rank rank(const PullRequest &pr) {
  Rank r;
  if (pr.isDraft) {
    r.reviewRank = 3;
  } else if (pr.reviewDecision) {
    const QString decision = pr.reviewDecision->toUpper();
    if (decision == QLatin1String("CHANGES_REQUESTED"))
      r.reviewRank = 0;
    else if (decision == QLatin1String("APPROVED"))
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

QHash<QString, int> repositoryPriorityIndex(const std::vector<QString> &repositoryPriority) {
  QHash<QString, int> index;
  for (const QString &entry : repositoryPriority) {
    QString key = PullRequestDeduplicator::repositoryKey(entry);
    if (key.isEmpty() || index.contains(key))
      continue;
    const int position = int(index.size());
    index.insert(std::move(key), position);
  }
  return index;
}

// Everything the comparator reads, computed once per pull request.
struct Key {
  int priority = std::numeric_limits<int>::max();
  Rank rank;
  qint64 createdMs = 0;
  qint64 updatedMs = 0;
  QString repositoryKey;
  int number = 0;
  size_t position = 0;
};

} // namespace

std::vector<PullRequest> sort(const std::vector<PullRequest> &pullRequests, Config::Sort mode, bool isReviewSection,
                              const QDateTime & /*now*/, const std::vector<QString> &repositoryPriority) {
  const QHash<QString, int> priorityIndex =
      isReviewSection ? repositoryPriorityIndex(repositoryPriority) : QHash<QString, int>();
  const bool needsRepositoryKey = !priorityIndex.isEmpty() || mode == Config::Sort::repo;

  std::vector<Key> keys(pullRequests.size());
  for (size_t i = 0; i < pullRequests.size(); ++i) {
    const PullRequest &pr = pullRequests[i];
    Key &key = keys[i];
    key.position = i;
    if (needsRepositoryKey)
      key.repositoryKey = PullRequestDeduplicator::repositoryKey(pr.repo, pr.url);
    if (!priorityIndex.isEmpty())
      key.priority = priorityIndex.value(key.repositoryKey, std::numeric_limits<int>::max());
    switch (mode) {
    case Config::Sort::smart:
      key.rank = rank(pr);
      key.updatedMs = pr.updatedAt.toMSecsSinceEpoch();
      break;
    case Config::Sort::newest:
    case Config::Sort::oldest:
      key.createdMs = pr.createdAt.toMSecsSinceEpoch();
      break;
    case Config::Sort::updated:
      key.updatedMs = pr.updatedAt.toMSecsSinceEpoch();
      break;
    case Config::Sort::repo:
      key.number = pr.number;
      break;
    }
  }

  const auto before = [mode](const Key &a, const Key &b) {
    if (a.priority != b.priority)
      return a.priority < b.priority;
    switch (mode) {
    case Config::Sort::smart:
      if (a.rank != b.rank)
        return a.rank < b.rank;
      if (a.updatedMs != b.updatedMs)
        return a.updatedMs > b.updatedMs;
      break;
    case Config::Sort::newest:
      if (a.createdMs != b.createdMs)
        return a.createdMs > b.createdMs;
      break;
    case Config::Sort::oldest:
      if (a.createdMs != b.createdMs)
        return a.createdMs < b.createdMs;
      break;
    case Config::Sort::updated:
      if (a.updatedMs != b.updatedMs)
        return a.updatedMs > b.updatedMs;
      break;
    case Config::Sort::repo:
      if (const int order = QString::compare(a.repositoryKey, b.repositoryKey); order != 0)
        return order < 0;
      if (a.number != b.number)
        return a.number < b.number;
      break;
    }
    return a.position < b.position;
  };
  std::sort(keys.begin(), keys.end(), before);

  std::vector<PullRequest> sorted;
  sorted.reserve(pullRequests.size());
  for (const Key &key : keys)
    sorted.push_back(pullRequests[key.position]);
  return sorted;
}

} // namespace zorvane::PRSorter
