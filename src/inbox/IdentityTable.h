#pragma once

#include "inbox/PullRequest.h"

#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

namespace zorvane {

// Numbers the pull-request identity keys met in one operation 0, 1, 2, ... in first-seen order.
// A hash set over one shared text buffer: the de-duplication and classification of long lists
// would otherwise spend most of their time allocating and freeing one string per key.
class IdentityTable {
public:
  explicit IdentityTable(size_t expectedKeys = 0);

  struct Entry {
    int number = 0;
    bool added = false; // the key was new
  };
  // The number of the pull request's identity, adding it when it is new.
  Entry add(const PullRequest &pullRequest);
  // The number of an identity key, when it was added.
  std::optional<int> find(QStringView identity) const;
  size_t size() const { return m_count; }

private:
  struct Slot {
    size_t hash = 0;
    qsizetype offset = 0;
    qsizetype length = 0;
    int number = -1; // -1: empty
  };

  size_t probe(QStringView key, size_t hash) const;
  void grow();

  std::vector<Slot> m_slots;
  QString m_text; // every key, one after the other
  size_t m_count = 0;
};

} // namespace zorvane
