#include "inbox/PullRequestDeduplicator.h"

#include <QSet>

namespace zorvane::PullRequestDeduplicator {

namespace {

QString repositoryFromURL(const QUrl &url) {
  const QStringList pieces = url.path(QUrl::FullyDecoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
  // A REST address starts with "repos"; a web address whose owner is "repos" has only two pieces.
  const qsizetype start = (pieces.size() > 2 && pieces.front() == QLatin1String("repos")) ? 1 : 0;
  if (pieces.size() - start < 2)
    return url.toString(QUrl::FullyEncoded);
  return pieces.at(start) + QLatin1Char('/') + pieces.at(start + 1);
}

QString repositoryKey(const QString &repository, const QUrl *url) {
  QString text = repository.trimmed();
  if (text.isEmpty())
    text = url ? repositoryFromURL(*url) : repository;
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && text.at(begin) == QLatin1Char('/'))
    ++begin;
  while (end > begin && text.at(end - 1) == QLatin1Char('/'))
    --end;
  QString key = (begin == 0 && end == text.size()) ? std::move(text).toLower() : text.mid(begin, end - begin).toLower();
  if (key.endsWith(QLatin1String(".git")))
    key.chop(4);
  return key;
}

} // namespace

QString repositoryKey(const QString &repository, const std::optional<QUrl> &url) {
  return repositoryKey(repository, url ? &*url : nullptr);
}

QString identity(const PullRequest &pullRequest) {
  QString key = repositoryKey(pullRequest.repo, &pullRequest.url);
  key += QLatin1Char('#');
  key += QString::number(pullRequest.number);
  return key;
}

std::vector<PullRequest> byURL(const std::vector<PullRequest> &pullRequests) {
  std::vector<PullRequest> result;
  result.reserve(pullRequests.size());
  QSet<QString> seen;
  seen.reserve(qsizetype(pullRequests.size()));
  for (const PullRequest &pullRequest : pullRequests) {
    QString key = identity(pullRequest);
    if (seen.contains(key))
      continue;
    seen.insert(std::move(key));
    result.push_back(pullRequest);
  }
  return result;
}

} // namespace zorvane::PullRequestDeduplicator
