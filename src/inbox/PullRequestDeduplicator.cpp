#include "inbox/PullRequestDeduplicator.h"

#include "inbox/KeyTable.h"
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

bool isAsciiSpace(char16_t c) {
  return c == u' ' || (c >= u'\t' && c <= u'\r');
}

// The usual repository text (ASCII, not blank) takes a path without intermediate strings: the
// part of the text that becomes the key once lower-cased, or nothing when the general rules apply.
std::optional<QStringView> asciiKeyPart(const QString &repository) {
  const char16_t *begin = reinterpret_cast<const char16_t *>(repository.constData());
  const char16_t *end = begin + repository.size();
  char16_t all = 0;
  for (const char16_t *c = begin; c != end; ++c)
    all |= *c;
  if (all >= 0x80)
    return std::nullopt;
  while (begin != end && isAsciiSpace(*begin))
    ++begin;
  while (end != begin && isAsciiSpace(end[-1]))
    --end;
  if (begin == end)
    return std::nullopt;
  while (begin != end && *begin == u'/')
    ++begin;
  while (end != begin && end[-1] == u'/')
    --end;
  // ".git" in any letter case; or-ing 0x20 lower-cases ASCII letters and maps nothing else onto them.
  if (end - begin >= 4 && end[-4] == u'.' && (end[-3] | 0x20) == u'g' && (end[-2] | 0x20) == u'i' &&
      (end[-1] | 0x20) == u't')
    end -= 4;
  return QStringView(begin, end);
}

// Appends the lower-cased ASCII part and then `suffix`, growing `out` once.
void appendLowerAscii(QString &out, QStringView part, QLatin1String suffix = {}) {
  const qsizetype start = out.size();
  out.resize(start + part.size() + suffix.size());
  char16_t *dst = reinterpret_cast<char16_t *>(out.data()) + start;
  for (const QChar c : part) {
    const char16_t u = c.unicode();
    *dst++ = char16_t(u + (char16_t(u - u'A') < 26 ? u'a' - u'A' : 0));
  }
  for (const char c : suffix)
    *dst++ = char16_t(c);
}

} // namespace

void appendRepositoryKey(QString &out, const QString &repository, const QUrl *url) {
  if (const std::optional<QStringView> part = asciiKeyPart(repository))
    appendLowerAscii(out, *part);
  else
    out.append(generalRepositoryKey(repository, url));
}

void appendIdentity(QString &out, const PullRequest &pullRequest) {
  char suffix[24] = {'#'};
  const auto [suffixEnd, error] = std::to_chars(suffix + 1, std::end(suffix), pullRequest.number);
  Q_UNUSED(error); // any 64-bit number fits
  const QLatin1String numberSuffix(suffix, suffixEnd);
  if (const std::optional<QStringView> part = asciiKeyPart(pullRequest.repo)) {
    appendLowerAscii(out, *part, numberSuffix);
  } else {
    out.append(generalRepositoryKey(pullRequest.repo, &pullRequest.url));
    out.append(numberSuffix);
  }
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

namespace {

// Calls `keep(i)` with the index of each record whose identity no record before it has.
template <typename Record, typename Keep> void forEachFirst(std::vector<Record> &pullRequests, Keep keep) {
  KeyTable seen(pullRequests.size());
  seen.addIdentities(pullRequests, [&](size_t i, KeyTable::Entry identity) {
    if (identity.added)
      keep(i);
  });
}

} // namespace

template <typename Record> std::vector<Record> byURL(std::vector<Record> pullRequests) {
  size_t kept = 0;
  forEachFirst(pullRequests, [&](size_t i) {
    if (kept != i)
      pullRequests[kept] = std::move(pullRequests[i]);
    ++kept;
  });
  pullRequests.erase(pullRequests.begin() + std::ptrdiff_t(kept), pullRequests.end());
  return pullRequests;
}

std::vector<SharedPullRequest> sharedByURL(std::vector<PullRequest> pullRequests) {
  std::vector<SharedPullRequest> shared;
  shared.reserve(pullRequests.size());
  forEachFirst(pullRequests, [&](size_t i) { shared.emplace_back(std::move(pullRequests[i])); });
  return shared;
}

template std::vector<PullRequest> byURL(std::vector<PullRequest>);
template std::vector<SharedPullRequest> byURL(std::vector<SharedPullRequest>);

} // namespace zorvane::PullRequestDeduplicator
