#include "inbox/KeyTable.h"

#include "inbox/PullRequestDeduplicator.h"

#include <QHashFunctions>

#include <bit>
#include <cstring>

namespace zorvane {

namespace {

// Eight bytes per multiply, seeded per process: inlined, it costs a fraction of qHash for keys this
// short, and keys differing in one character (the numbers of one repository) still spread.
size_t hashOf(QStringView key) {
  static const quint64 seed = QHashSeed::globalSeed();
  constexpr quint64 multiplier = 0xff51afd7ed558ccdull;
  const char *bytes = reinterpret_cast<const char *>(key.utf16());
  size_t remaining = size_t(key.size()) * sizeof(char16_t);
  quint64 hash = seed ^ (remaining * 0x9e3779b97f4a7c15ull);
  for (; remaining >= 8; bytes += 8, remaining -= 8) {
    quint64 word;
    std::memcpy(&word, bytes, 8);
    hash = (hash ^ word) * multiplier;
    hash ^= hash >> 32;
  }
  if (remaining > 0) {
    // The last eight bytes, overlapping those already taken, when the key has as many.
    quint64 word = 0;
    if (key.size() * sizeof(char16_t) >= 8)
      std::memcpy(&word, bytes + remaining - 8, 8);
    else
      std::memcpy(&word, bytes, remaining);
    hash = (hash ^ word) * multiplier;
  }
  hash ^= hash >> 33;
  hash *= 0xc4ceb9fe1a85ec53ull;
  hash ^= hash >> 33;
  return size_t(hash);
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
    if (slot.hash == quint32(hash) && slot.length == key.size() &&
        std::memcmp(m_text.constData() + slot.offset, key.data(), size_t(key.size()) * sizeof(QChar)) == 0)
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
    size_t index = slot.hash & mask; // tables stay far below 2^32 slots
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
  slot = {quint32(hash), qint32(m_count), qint32(offset), qint32(key.size())};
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
