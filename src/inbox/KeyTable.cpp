#include "inbox/KeyTable.h"

#include "inbox/PullRequestDeduplicator.h"

#include <QHashFunctions>

#include <bit>

namespace zorvane {

namespace {

// FNV-1a over the UTF-16 code units, seeded per process: inlined, it costs a fraction of qHash
// for keys this short.
size_t hashOf(QStringView key) {
  static const size_t seed = QHashSeed::globalSeed();
  quint64 hash = 14695981039346656037ull ^ seed;
  for (const QChar c : key) {
    hash ^= c.unicode();
    hash *= 1099511628211ull;
  }
  return size_t(hash ^ (hash >> 29));
}

} // namespace

KeyTable::KeyTable(size_t expectedKeys) {
  // At most half full, so that probe sequences stay short.
  m_slots.resize(std::bit_ceil(std::max<size_t>(16, expectedKeys * 2)));
  m_text.reserve(qsizetype(expectedKeys) * 24);
}

size_t KeyTable::probe(QStringView key, size_t hash) const {
  const size_t mask = m_slots.size() - 1;
  for (size_t index = hash & mask;; index = (index + 1) & mask) {
    const Slot &slot = m_slots[index];
    if (slot.number < 0)
      return index;
    if (slot.hash == hash && QStringView(m_text).sliced(slot.offset, slot.length) == key)
      return index;
  }
}

void KeyTable::grow() {
  std::vector<Slot> old(m_slots.size() * 2);
  old.swap(m_slots);
  const size_t mask = m_slots.size() - 1;
  for (const Slot &slot : old) {
    if (slot.number < 0)
      continue;
    size_t index = slot.hash & mask;
    while (m_slots[index].number >= 0)
      index = (index + 1) & mask;
    m_slots[index] = slot;
  }
}

KeyTable::Entry KeyTable::addWrittenKey(qsizetype offset) {
  const QStringView key = QStringView(m_text).sliced(offset);
  const size_t hash = hashOf(key);
  Slot &slot = m_slots[probe(key, hash)];
  if (slot.number >= 0) {
    m_text.resize(offset);
    return {slot.number, false};
  }
  slot = {hash, offset, key.size(), int(m_count)};
  ++m_count;
  if (m_count * 2 > m_slots.size())
    grow();
  return {int(m_count - 1), true};
}

KeyTable::Entry KeyTable::add(QStringView key) {
  const qsizetype offset = m_text.size();
  m_text.append(key);
  return addWrittenKey(offset);
}

KeyTable::Entry KeyTable::addIdentity(const PullRequest &pullRequest) {
  const qsizetype offset = m_text.size();
  PullRequestDeduplicator::appendIdentity(m_text, pullRequest);
  return addWrittenKey(offset);
}

std::optional<int> KeyTable::find(QStringView key) const {
  const Slot &slot = m_slots[probe(key, hashOf(key))];
  return slot.number < 0 ? std::nullopt : std::optional<int>(slot.number);
}

} // namespace zorvane
