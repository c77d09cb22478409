/*
 * Holds the rules of a following run that need no request: which repository names are well formed,
 * which repositories the configured scope admits, and how pull requests found more than once
 * become one. Names are compared in lower case, and configured entries are trimmed as well. The
 * functions keep no state between calls.
 */
#include "github/following/GitHubFollowingClient.h"

#include "inbox/PullRequestDeduplicator.h"

#include <QStringList>

#include <algorithm>
#include <unordered_map>

namespace zorvane {

namespace {

bool isRepositoryNameCharacter(QChar c) {
  const char16_t u = c.unicode();
  return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'-' || u == u'_' ||
         u == u'.';
}

bool isRepositoryNamePiece(QStringView piece) {
  // all_of accepts an empty range, so emptiness is checked on its own.
  return !piece.isEmpty() && std::all_of(piece.begin(), piece.end(), isRepositoryNameCharacter);
}

QString normalizedEntry(const QString &entry) {
  return entry.trimmed().toLower();
}

// Normalizes only the entries; `a` and `b` must already be lower-cased.
template <class Entries> bool containsEntry(const Entries &entries, const QString &a, const QString &b) {
  return std::any_of(entries.begin(), entries.end(), [&](const QString &entry) {
    const QString normalized = normalizedEntry(entry);
    return normalized == a || normalized == b;
  });
}

} // namespace

// Turns " Acme/App " into "acme/app"; a name without a slash, or with an empty piece, gives
// nullopt.
std::optional<QString> GitHubFollowingClient::normalizedFollowingRepository(const QString &repository) {
  const QString normalized = normalizedEntry(repository);
  const qsizetype slash = normalized.indexOf(QLatin1Char('/'));
  if (slash < 0)
    return std::nullopt;
  const QStringView owner = QStringView(normalized).left(slash);
  const QStringView name = QStringView(normalized).mid(slash + 1);
  if (!isRepositoryNamePiece(owner) || !isRepositoryNamePiece(name)) // a second "/" fails here too
    return std::nullopt;
  return normalized;
}

bool GitHubFollowingClient::followingRepositoryAllowed(const QString &repository, const Config::Scope &scope,
                                                       const QString &viewer) {
  const QString repo = repository.toLower();
  const QStringList pieces = repo.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  const QString owner = pieces.isEmpty() ? QString() : pieces.first();

  // This check and the exclusions come before the mode, so they win even over an allowlist entry.
  if (!scope.includePersonal && owner == viewer.toLower())
    return false;
  // An entry may name one repository ("acme/app") or a whole owner ("acme").
  if (containsEntry(scope.exclude, repo, owner))
    return false;
  switch (scope.mode) {
  case Config::Scope::Mode::all:
    return true;
  case Config::Scope::Mode::orgs:
    return containsEntry(scope.orgs, owner, owner);
  case Config::Scope::Mode::allowlist:
    return containsEntry(scope.allowlist, repo, owner);
  }
  return false;
}

// The first of several equal pull requests keeps its place and its data; later ones add only their
// reasons.
std::vector<PullRequest> GitHubFollowingClient::mergeFollowingPRs(std::vector<PullRequest> pullRequests) {
  std::vector<PullRequest> merged;
  merged.reserve(pullRequests.size());
  std::unordered_map<QString, std::size_t> positions;
  for (PullRequest &pr : pullRequests) {
    // merged.size() is the index the pull request will have if it is pushed next.
    const auto [it, inserted] = positions.try_emplace(PullRequestDeduplicator::identity(pr), merged.size());
    if (inserted) {
      merged.push_back(std::move(pr));
      continue;
    }
    PullRequest &kept = merged[it->second];
    QStringList reasons = kept.followingReasons.value_or(QStringList());
    reasons += pr.followingReasons.value_or(QStringList());
    // unique removes only neighbouring duplicates, so sorting must come first: b, a and b become
    // a, b.
    std::sort(reasons.begin(), reasons.end());
    reasons.erase(std::unique(reasons.begin(), reasons.end()), reasons.end());
    kept.followingReasons = std::move(reasons);
  }
  return merged;
}

} // namespace zorvane
