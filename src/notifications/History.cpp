/*
 * Turns the viewers' histories into the JSON of one file and back, and implements the hash-ordered
 * key set in which a record keeps the events already considered. encodeFile and decodeFile are the
 * outer ends; beneath them each write has a decode that reads the same member names, so the two
 * have to change together. Key sets are sorted again on loading, so the order of the keys in the
 * file carries no meaning.
 */
#include "notifications/History.h"

#include <algorithm>
#include <utility>

namespace zorvane {

using namespace Qt::StringLiterals;

namespace {

std::map<QString, QDateTime> decodeDates(const json::Value &value) {
  std::map<QString, QDateTime> dates;
  for (const QString &key : value.keys())
    dates.emplace(key, json::readReferenceDate(value[key]));
  return dates;
}

using HashedKey = std::pair<std::size_t, QString>;

std::size_t keyHash(QStringView key) {
  return qHash(key, 0); // the same in every process, so that a set is always written alike
}

// Orders by hash and, among equal hashes, by text, as the comparison of pairs does. contains() and
// with() both count on this order.
std::vector<HashedKey> sortedByHash(std::vector<QString> keys) {
  std::vector<HashedKey> entries;
  entries.reserve(keys.size());
  for (QString &key : keys) {
    const std::size_t hash = keyHash(key);
    entries.emplace_back(hash, std::move(key));
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

} // namespace

// Sorting brings equal keys together, which unique needs in order to drop the repeats.
History::KeySet::KeySet(std::vector<QString> keys) {
  std::vector<HashedKey> entries = sortedByHash(std::move(keys));
  entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
  m_hashes.reserve(entries.size());
  m_keys.reserve(entries.size());
  for (HashedKey &entry : entries) {
    m_hashes.push_back(entry.first);
    m_keys.push_back(std::move(entry.second));
  }
}

// The binary search finds the first key with this hash; the loop then compares the text of each
// key that shares it, so a hash collision cannot pass for a hit.
bool History::KeySet::contains(QStringView key) const {
  const std::size_t hash = keyHash(key);
  auto it = std::lower_bound(m_hashes.begin(), m_hashes.end(), hash);
  for (; it != m_hashes.end() && *it == hash; ++it)
    if (m_keys[std::size_t(it - m_hashes.begin())] == key)
      return true;
  return false;
}

// Merges two sorted runs in one pass: hashes 2, 5, 9 with 4, 7 added give 2, 4, 5, 7, 9. Unlike
// the constructor it drops no repeats, so a key already here would be stored twice and counted
// twice by size().
History::KeySet History::KeySet::with(std::vector<QString> added) const {
  std::vector<HashedKey> entries = sortedByHash(std::move(added));
  KeySet merged;
  merged.m_hashes.reserve(m_keys.size() + entries.size());
  merged.m_keys.reserve(m_keys.size() + entries.size());
  std::size_t mine = 0;
  for (HashedKey &entry : entries) {
    for (; mine < m_keys.size() &&
           (m_hashes[mine] < entry.first || (m_hashes[mine] == entry.first && m_keys[mine] < entry.second));
         ++mine) {
      merged.m_hashes.push_back(m_hashes[mine]);
      merged.m_keys.push_back(m_keys[mine]);
    }
    merged.m_hashes.push_back(entry.first);
    merged.m_keys.push_back(std::move(entry.second));
  }
  // The keys not yet copied all sort after the last added one. With nothing added, `mine` is still
  // 0 and this copies the whole set.
  merged.m_hashes.insert(merged.m_hashes.end(), m_hashes.begin() + std::ptrdiff_t(mine), m_hashes.end());
  merged.m_keys.insert(merged.m_keys.end(), m_keys.begin() + std::ptrdiff_t(mine), m_keys.end());
  return merged;
}

void History::Record::write(json::Writer &w) const {
  w.beginObject();
  w.key("snapshot"_L1);
  snapshot.write(w);
  w.key("seen"_L1);
  w.array(*seen);
  w.member("hasRequested"_L1, hasRequested);
  if (closedSince)
    w.dateMember("closedSince"_L1, *closedSince);
  w.endObject();
}

History::Record History::Record::decode(const json::Value &value) {
  const json::Value closed = value["closedSince"];
  // The values are matched to the fields by position, so they must follow the order in which
  // Record declares them.
  return Record{
      value.required<PRActivitySnapshot>("snapshot"),
      KeySet(value.required<std::vector<QString>>("seen")),
      value.required<bool>("hasRequested"),
      closed.isAbsentOrNull() ? std::nullopt : std::optional<QDateTime>(json::readReferenceDate(closed)),
  };
}

void History::write(json::Writer &w) const {
  w.beginObject();
  w.dateMember("startedAt"_L1, startedAt);
  w.key("records"_L1);
  w.map(*records);
  w.key("pending"_L1);
  w.map(pending);
  w.key("activeEvents"_L1);
  w.beginArray();
  for (const Config::NotificationEvent event : activeEvents)
    w.value(PRActivityEvent::rawType(event));
  w.endArray();
  w.key("enabledSince"_L1);
  w.beginObject();
  for (const auto &[key, date] : enabledSince) {
    w.key(key);
    w.referenceDate(date);
  }
  w.endObject();
  w.key("ruleSignatures"_L1);
  w.map(ruleSignatures);
  w.endObject();
}

History History::decode(const json::Value &value) {
  return History{
      json::readReferenceDate(value.required<json::Value>("startedAt")),
      value.required<Records>("records"),
      value.required<Pending>("pending"),
      value.required<std::set<Config::NotificationEvent>>("activeEvents"),
      decodeDates(value.required<json::Value>("enabledSince")),
      value.required<std::map<QString, QString>>("ruleSignatures"),
  };
}

QByteArray History::encodeFile(const std::map<QString, History> &histories) {
  QByteArray bytes;
  json::Writer(bytes).map(histories);
  return bytes;
}

std::map<QString, History> History::decodeFile(const QByteArray &bytes) {
  const json::Value root = json::Value::parse(bytes);
  root.object(); // the file is one object, not an array
  return root.as<std::map<QString, History>>();
}

} // namespace zorvane
