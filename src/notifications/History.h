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
#include <string>

namespace zorvane {

// What one viewer's notifications remember between runs: the last scan of each tracked pull
// request, the notifications still waiting for delivery and the rule state last applied.
struct History {
  // Orders event keys by length, then by content: cheaper than text order for keys that share
  // long beginnings, and the file does not care about the order.
  struct KeyOrder {
    bool operator()(const QString &a, const QString &b) const {
      if (a.size() != b.size())
        return a.size() < b.size();
      return std::char_traits<char16_t>::compare(reinterpret_cast<const char16_t *>(a.constData()),
                                                 reinterpret_cast<const char16_t *>(b.constData()),
                                                 std::size_t(a.size())) < 0;
    }
  };
  using KeySet = std::set<QString, KeyOrder>;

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
