#include "inbox/PRFilter.h"

#include "inbox/BotDetector.h"

#include <QSet>

#include <limits>

namespace zorvane::PRFilter {

namespace {

std::vector<QString> normalizedTerms(const std::vector<QString> &values) {
  std::vector<QString> terms;
  for (const QString &value : values) {
    QString term = value.trimmed().toLower();
    if (!term.isEmpty())
      terms.push_back(std::move(term));
  }
  return terms;
}

QSet<QString> normalizedSet(const std::vector<QString> &values) {
  const std::vector<QString> terms = normalizedTerms(values);
  return QSet<QString>(terms.begin(), terms.end());
}

// Milliseconds since the epoch before which an update counts as stale. Saturates instead of
// overflowing, so any number of days is safe: a span beyond the clock's range keeps everything.
qint64 staleCutoffMs(const QDateTime &now, qint64 staleDays) {
  constexpr qint64 msPerDay = 86'400'000;
  qint64 span = 0;
  qint64 cutoff = 0;
  if (__builtin_mul_overflow(staleDays, msPerDay, &span) ||
      __builtin_sub_overflow(now.toMSecsSinceEpoch(), span, &cutoff))
    return std::numeric_limits<qint64>::min();
  return cutoff;
}

bool containsAll(const QSet<QString> &required, const QSet<QString> &labels) {
  for (const QString &label : required) {
    if (!labels.contains(label))
      return false;
  }
  return true;
}

bool passesReviewState(const std::optional<QString> &reviewDecision, Config::ReviewState reviewState) {
  const QString decision = reviewDecision ? reviewDecision->trimmed().toUpper() : QString();
  switch (reviewState) {
  case Config::ReviewState::any:
    return true;
  case Config::ReviewState::reviewRequired:
    return decision == QLatin1String("REVIEW_REQUIRED");
  case Config::ReviewState::changesRequested:
    return decision == QLatin1String("CHANGES_REQUESTED");
  case Config::ReviewState::approved:
    return decision == QLatin1String("APPROVED");
  case Config::ReviewState::notReviewed:
    return decision.isEmpty();
  }
  return true;
}

} // namespace

std::vector<PullRequest> apply(const std::vector<PullRequest> &pullRequests, const Config::Filters &filters,
                               bool isMyOpenSection, const QDateTime &now) {
  const QSet<QString> hiddenLabels = normalizedSet(filters.hideLabels);
  const QSet<QString> requiredLabels = normalizedSet(filters.includeLabels);
  const std::vector<QString> requiredTerms = normalizedTerms(filters.titleIncludes);
  const std::vector<QString> excludedTerms = normalizedTerms(filters.titleExcludes);
  const bool testsAge = filters.staleDays > 0;
  const qint64 cutoffMs = testsAge ? staleCutoffMs(now, filters.staleDays) : 0;

  std::vector<PullRequest> kept;
  kept.reserve(pullRequests.size());
  for (const PullRequest &pr : pullRequests) {
    if (filters.hideArchivedRepositories && pr.repositoryIsArchived)
      continue;
    if (filters.hideBots && !isMyOpenSection && BotDetector::isBot(pr.authorLogin, filters.extraBotLogins))
      continue;
    if (std::any_of(filters.extraBotLogins.begin(), filters.extraBotLogins.end(), [&](const QString &configured) {
          return BotDetector::matchesConfiguredLogin(pr.authorLogin, configured);
        }))
      continue;
    if (filters.hideDrafts && pr.isDraft)
      continue;
    if (testsAge && pr.updatedAt.toMSecsSinceEpoch() < cutoffMs)
      continue;
    if (!hiddenLabels.isEmpty() || !requiredLabels.isEmpty()) {
      QSet<QString> labels;
      labels.reserve(qsizetype(pr.labels.size()));
      for (const QString &label : pr.labels)
        labels.insert(label.toLower());
      if (std::any_of(labels.begin(), labels.end(), [&](const QString &l) { return hiddenLabels.contains(l); }))
        continue;
      if (!containsAll(requiredLabels, labels))
        continue;
    }
    if (!requiredTerms.empty() || !excludedTerms.empty()) {
      const QString title = pr.title.toLower();
      if (!std::all_of(requiredTerms.begin(), requiredTerms.end(), [&](const QString &t) { return title.contains(t); }))
        continue;
      if (std::any_of(excludedTerms.begin(), excludedTerms.end(), [&](const QString &t) { return title.contains(t); }))
        continue;
    }
    if (!passesReviewState(pr.reviewDecision, filters.reviewState))
      continue;
    kept.push_back(pr);
  }
  return kept;
}

} // namespace zorvane::PRFilter
