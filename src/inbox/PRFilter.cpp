#include "inbox/PRFilter.h"

#include "inbox/BotDetector.h"
#include "inbox/Prefetch.h"
#include "inbox/TextCase.h"

#include <limits>

namespace zorvane::PRFilter {

namespace {

std::vector<QString> normalizedTerms(const std::vector<QString> &values) {
  std::vector<QString> terms;
  for (const QString &value : values) {
    QString term = TextCase::lower(value.trimmed());
    if (!term.isEmpty())
      terms.push_back(std::move(term));
  }
  return terms;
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

bool passesReviewState(const std::optional<QString> &reviewDecision, Config::ReviewState reviewState) {
  if (reviewState == Config::ReviewState::any)
    return true;
  const QString decision = reviewDecision ? reviewDecision->trimmed() : QString();
  switch (reviewState) {
  case Config::ReviewState::any:
    return true;
  case Config::ReviewState::reviewRequired:
    return TextCase::upperEquals(decision, QLatin1String("REVIEW_REQUIRED"));
  case Config::ReviewState::changesRequested:
    return TextCase::upperEquals(decision, QLatin1String("CHANGES_REQUESTED"));
  case Config::ReviewState::approved:
    return TextCase::upperEquals(decision, QLatin1String("APPROVED"));
  case Config::ReviewState::notReviewed:
    return decision.isEmpty();
  }
  return true;
}

} // namespace

template <typename Record>
std::vector<Record> apply(std::vector<Record> pullRequests, const Config::Filters &filters, bool isMyOpenSection,
                          const QDateTime &now) {
  const std::vector<QString> hiddenLabels = normalizedTerms(filters.hideLabels);
  const std::vector<QString> requiredLabels = normalizedTerms(filters.includeLabels);
  const std::vector<QString> requiredTerms = normalizedTerms(filters.titleIncludes);
  const std::vector<QString> excludedTerms = normalizedTerms(filters.titleExcludes);
  const bool testsAge = filters.staleDays > 0;
  const qint64 cutoffMs = testsAge ? staleCutoffMs(now, filters.staleDays) : 0;

  const BotDetector::Matcher bots(filters.extraBotLogins);

  // The tests that read only the record come first: the others read texts kept elsewhere.
  const auto passes = [&](const PullRequest &pr) {
    if (filters.hideArchivedRepositories && pr.repositoryIsArchived)
      return false;
    if (filters.hideDrafts && pr.isDraft)
      return false;
    if (testsAge && pr.updatedAt.toMSecsSinceEpoch() < cutoffMs)
      return false;
    if (filters.hideBots || !filters.extraBotLogins.empty()) {
      const BotDetector::Matcher::Answers author = bots.answers(pr.authorLogin);
      if (filters.hideBots && !isMyOpenSection && author.isBot)
        return false;
      if (author.matchesConfiguredLogin)
        return false;
    }
    if (!hiddenLabels.empty() || !requiredLabels.empty()) {
      const auto hasLabel = [&](const QString &wanted) {
        return std::any_of(pr.labels.begin(), pr.labels.end(),
                           [&](const QString &label) { return TextCase::lowerEquals(label, wanted); });
      };
      if (std::any_of(hiddenLabels.begin(), hiddenLabels.end(), hasLabel))
        return false;
      if (!std::all_of(requiredLabels.begin(), requiredLabels.end(), hasLabel))
        return false;
    }
    if (!requiredTerms.empty() || !excludedTerms.empty()) {
      const QString title = TextCase::lower(pr.title);
      if (!std::all_of(requiredTerms.begin(), requiredTerms.end(), [&](const QString &t) { return title.contains(t); }))
        return false;
      if (std::any_of(excludedTerms.begin(), excludedTerms.end(), [&](const QString &t) { return title.contains(t); }))
        return false;
    }
    return passesReviewState(pr.reviewDecision, filters.reviewState);
  };
  size_t kept = 0;
  for (size_t i = 0; i < pullRequests.size(); ++i) {
    if (i + Prefetch::ahead < pullRequests.size()) {
      const PullRequest &next = pullRequests[i + Prefetch::ahead];
      Prefetch::text(next.authorLogin);
      Prefetch::texts(next.labels);
    }
    if (!passes(pullRequests[i]))
      continue;
    if (kept != i)
      pullRequests[kept] = std::move(pullRequests[i]);
    ++kept;
  }
  pullRequests.erase(pullRequests.begin() + std::ptrdiff_t(kept), pullRequests.end());
  return pullRequests;
}

template std::vector<PullRequest> apply(std::vector<PullRequest>, const Config::Filters &, bool, const QDateTime &);
template std::vector<SharedPullRequest> apply(std::vector<SharedPullRequest>, const Config::Filters &, bool,
                                              const QDateTime &);

} // namespace zorvane::PRFilter
