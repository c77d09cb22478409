#include "inbox/PullRequestDeduplicator.h"

#include "inbox/IdentityTable.h"
#include "inbox/TextCase.h"

#include <charconv>
#include <iterator>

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

QString generalRepositoryKey(const QString &repository, const QUrl *url) {
  QString text = repository.trimmed();
  if (text.isEmpty())
    text = url ? repositoryFromURL(*url) : repository;
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && text.at(begin) == QLatin1Char('/'))
    ++begin;
  while (end > begin && text.at(end - 1) == QLatin1Char('/'))
    --end;
  if (begin > 0 || end < text.size())
    text = text.mid(begin, end - begin);
  QString key = TextCase::lower(text);
  if (key.endsWith(QLatin1String(".git")))
    key.chop(4);
  return key;
}

// The usual repository text (ASCII, not blank) takes a path without intermediate strings: the
// part of the text that becomes the key once lower-cased, or nothing when the general rules apply.
std::optional<QStringView> asciiKeyPart(const QString &repository) {
  const QChar *chars = repository.constData();
  qsizetype begin = 0;
  qsizetype end = repository.size();
  while (begin < end && chars[begin].isSpace())
    ++begin;
  while (end > begin && chars[end - 1].isSpace())
    --end;
  if (begin == end)
    return std::nullopt;
  for (qsizetype i = begin; i < end; ++i) {
    if (chars[i].unicode() >= 0x80)
      return std::nullopt;
  }
  while (begin < end && chars[begin] == QLatin1Char('/'))
    ++begin;
  while (end > begin && chars[end - 1] == QLatin1Char('/'))
    --end;
  // ".git" in any letter case; or-ing 0x20 lower-cases ASCII letters and maps nothing else onto them.
  if (end - begin >= 4 && chars[end - 4] == QLatin1Char('.') && (chars[end - 3].unicode() | 0x20) == u'g' &&
      (chars[end - 2].unicode() | 0x20) == u'i' && (chars[end - 1].unicode() | 0x20) == u't')
    end -= 4;
  return QStringView(chars + begin, end - begin);
}

void writeLowerAscii(QChar *out, QStringView text) {
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    *out++ = QChar(u >= u'A' && u <= u'Z' ? char16_t(u + (u'a' - u'A')) : u);
  }
}

} // namespace

void appendRepositoryKey(QString &out, const QString &repository, const QUrl *url) {
  const std::optional<QStringView> part = asciiKeyPart(repository);
  if (!part) {
    out.append(generalRepositoryKey(repository, url));
    return;
  }
  const qsizetype start = out.size();
  out.resize(start + part->size());
  writeLowerAscii(out.data() + start, *part);
}

void appendIdentity(QString &out, const PullRequest &pullRequest) {
  char digits[16];
  const auto [digitsEnd, error] = std::to_chars(std::begin(digits), std::end(digits), pullRequest.number);
  Q_UNUSED(error); // an int always fits
  appendRepositoryKey(out, pullRequest.repo, &pullRequest.url);
  const qsizetype end = out.size();
  out.resize(end + 1 + (digitsEnd - digits));
  QChar *tail = out.data() + end;
  *tail++ = QLatin1Char('#');
  for (const char *digit = digits; digit != digitsEnd; ++digit)
    *tail++ = QLatin1Char(*digit);
}

QString repositoryKey(const QString &repository, const std::optional<QUrl> &url) {
  QString key;
  appendRepositoryKey(key, repository, url ? &*url : nullptr);
  return key;
}

QString identity(const PullRequest &pullRequest) {
  QString key;
  appendIdentity(key, pullRequest);
  return key;
}

std::vector<PullRequest> byURL(std::vector<PullRequest> pullRequests) {
  IdentityTable seen(pullRequests.size());
  size_t kept = 0;
  for (size_t i = 0; i < pullRequests.size(); ++i) {
    if (!seen.add(pullRequests[i]).added)
      continue;
    if (kept != i)
      pullRequests[kept] = std::move(pullRequests[i]);
    ++kept;
  }
  pullRequests.erase(pullRequests.begin() + std::ptrdiff_t(kept), pullRequests.end());
  return pullRequests;
}

} // namespace zorvane::PullRequestDeduplicator
