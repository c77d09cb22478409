#pragma once

#include "inbox/PullRequest.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <mutex>
#include <optional>
#include <unordered_map>

namespace zorvane {

// Whether the viewer has an inline review comment on a pull request, kept under
// a key that changes with the pull request, the viewer and the token. Shared by
// the copies of one client; bounded by emptying it whole at 2048 answers.
class ViewerInlineCommentCache {
public:
  struct Key {
    QByteArray credential; // SHA-256 of the token's UTF-8 bytes, never the token
    QString viewer;        // lower-cased login
    QString identity;      // the pull request's identity key
    QDateTime updatedAt;
    std::optional<QString> headCommitOID;
    qint64 commentCount = 0;
    std::optional<QString> reviewDecision;

    static Key make(const QString &token, const QString &viewer, const PullRequest &pullRequest);
    bool operator==(const Key &) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key &key) const;
  };
  using Values = std::unordered_map<Key, bool, KeyHash>;

  static constexpr std::size_t capacity = 2048;

  ViewerInlineCommentCache() = default;

  std::optional<bool> value(const Key &key) const;
  // Empties the cache first when it already holds `capacity` answers.
  void store(bool answer, const Key &key);

  Values values() const;
  std::size_t size() const;

private:
  mutable std::mutex m_mutex;
  Values m_values;
};

} // namespace zorvane
