/*
 * Remembers yes-or-no answers in a map guarded by one mutex. Callers build a key with Key::make,
 * ask value, and store what they find out; outdated answers are never removed singly, they just
 * stop being looked up.
 */
#include "github/ViewerInlineCommentCache.h"

#include "inbox/PullRequestDeduplicator.h"

#include <QCryptographicHash>
#include <QHash>

namespace zorvane {

ViewerInlineCommentCache::Key ViewerInlineCommentCache::Key::make(const QString &token, const QString &viewer,
                                                                  const PullRequest &pullRequest) {
  // Values fill the fields in declaration order, so swapping the two adjacent strings would still
  // compile.
  return {QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256),
          viewer.toLower(),
          PullRequestDeduplicator::identity(pullRequest),
          pullRequest.updatedAt,
          pullRequest.headCommitOID,
          pullRequest.commentCount,
          pullRequest.reviewDecision};
}

std::size_t ViewerInlineCommentCache::KeyHash::operator()(const Key &key) const {
  auto optionalHash = [](const std::optional<QString> &text) -> size_t {
    return text ? qHash(*text) ^ 0x9e3779b9u : 0;
  };
  return qHashMulti(0, key.credential, key.viewer, key.identity, key.updatedAt, optionalHash(key.headCommitOID),
                    key.commentCount, optionalHash(key.reviewDecision));
}

std::optional<bool> ViewerInlineCommentCache::value(const Key &key) const {
  std::lock_guard lock(m_mutex);
  auto it = m_values.find(key);
  // No value means nothing is stored; false is a stored answer.
  if (it == m_values.end())
    return std::nullopt;
  return it->second;
}

void ViewerInlineCommentCache::store(bool answer, const Key &key) {
  std::lock_guard lock(m_mutex);
  // With 2048 answers held, the next store leaves exactly one.
  if (m_values.size() >= capacity)
    m_values.clear();
  m_values.insert_or_assign(key, answer);
}

ViewerInlineCommentCache::Values ViewerInlineCommentCache::values() const {
  std::lock_guard lock(m_mutex);
  // The copy is made before the lock is released.
  return m_values;
}

std::size_t ViewerInlineCommentCache::size() const {
  std::lock_guard lock(m_mutex);
  return m_values.size();
}

} // namespace zorvane
