#pragma once

#include "inbox/Prefetch.h"
#include "inbox/PullRequest.h"

#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

namespace zorvane {

// Numbers the distinct keys met in one operation 0, 1, 2, ... in first-seen order: identity keys,
// repository keys, logins. A hash set over one shared text buffer, because the passes over long
// lists of pull requests would otherwise spend most of their time allocating one string per key.
class KeyTable {
public:
  explicit KeyTable(size_t expectedKeys = 0);

  struct Entry {
    int number = 0;
    bool added = false; // the key was new
  };
  Entry add(QStringView key);
  // The pull request's identity key (PullRequestDeduplicator::identity), written straight into the table.
  Entry addIdentity(const PullRequest &pullRequest);
  // The identity of each record of `list` (pull requests or shared ones) in order, each told to
  // `added(i, entry)`. Adding reads a record's repository: the next ones' are asked for ahead.
  template <typename List, typename Added> void addIdentities(const List &list, Added added) {
    for (size_t i = 0; i < list.size(); ++i) {
      if (i + Prefetch::ahead < list.size())
        Prefetch::text(static_cast<const PullRequest &>(list[i + Prefetch::ahead]).repo);
      added(i, addIdentity(list[i]));
    }
  }
  std::optional<int> find(QStringView key) const;
  size_t size() const { return m_count; }

private:
  // Small, so that the table of a long list stays small too.
  struct Slot {
    quint32 hash = 0;   // the hash's low half
    qint32 number = -1; // -1: empty
    qint32 offset = 0;
    qint32 length = 0;
  };

  // Takes the key written at the end of the buffer from `offset` on, or takes it back when known.
  Entry addWrittenKey(qsizetype offset);
  size_t probe(QStringView key, size_t hash) const;
  void grow();

  std::vector<Slot> m_slots;
  QString m_text; // every key, one after the other
  size_t m_count = 0;
};

} // namespace zorvane
