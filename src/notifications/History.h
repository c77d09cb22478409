#pragma once

#include "config/Config.h"
#include "notifications/ActivityNotification.h"
#include "notifications/PRActivitySnapshot.h"
#include "notifications/Shared.h"
#include "platform/Json.h"
#include "platform/JsonWriter.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <map>
#include <optional>
#include <set>
#include <vector>

namespace zorvane {

// What one viewer's notifications remember between runs: the last scan of each tracked pull
// request, the notifications still waiting for delivery and the rule state last applied.
struct History {
  // Event keys, in two arrays ordered by each key's hash: a lookup searches numbers in one block
  // of memory and compares the text of one key, a copy costs two allocations however many keys it
  // holds (the set of a pull request open for long holds thousands), and the keys a scan adds are
  // merged in at once. The file does not care about the order.
  class KeySet {
  public:
    KeySet() = default;
    // In any order; a key given twice is kept once.
    explicit KeySet(std::vector<QString> keys);

    bool contains(QStringView key) const;
    std::size_t count(const QString &key) const { return contains(key) ? 1 : 0; }
    std::size_t size() const { return m_keys.size(); }
    std::vector<QString>::const_iterator begin() const { return m_keys.begin(); }
    std::vector<QString>::const_iterator end() const { return m_keys.end(); }

    // These keys and `added`, none of which is here yet, in any order.
    KeySet with(std::vector<QString> added) const;

    bool operator==(const KeySet &) const = default;

  private:
    std::vector<std::size_t> m_hashes; // m_keys[i]'s at i
    std::vector<QString> m_keys;
  };

  // The last scan of one pull request.
  struct Record {
    PRActivitySnapshot snapshot; // stored with no events
    Shared<KeySet> seen;         // event keys already considered; never trimmed
    bool hasRequested = false;   // the viewer was asked to review it (or had reviewed it at first sight)
    std::optional<QDateTime> closedSince;

    bool operator==(const Record &) const = default;
    void write(json::Writer &writer) const;
    static Record decode(const json::Value &value);
  };

  // By identity key.
  using Records = std::map<QString, Shared<Record>>;
  // By identity key; at most one per pull request.
  using Pending = std::map<QString, Shared<ActivityNotification>>;

  QDateTime startedAt; // events dated at or before it never notify
  // Records and queued notifications are shared and replaced, never changed in place, and so is
  // the table of records, which only a processing run changes: a copy of the history, which each
  // write takes, costs a pointer per queued notification however many pull requests it tracks.
  Shared<Records> records;
  Pending pending;
  std::set<Config::NotificationEvent> activeEvents; // rule state: types enabled at the last application
  std::map<QString, QDateTime> enabledSince;        // by event raw value
  std::map<QString, QString> ruleSignatures;        // by event raw value

  bool operator==(const History &) const = default;
  void write(json::Writer &writer) const;
  static History decode(const json::Value &value);

  // The file: one object whose members are viewer keys. Decoding throws json::DecodingError.
  static QByteArray encodeFile(const std::map<QString, History> &histories);
  static std::map<QString, History> decodeFile(const QByteArray &bytes);
};

} // namespace zorvane
