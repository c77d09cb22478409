#pragma once

#include "config/Config.h"
#include "platform/Json.h"
#include "platform/JsonWriter.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace zorvane {

// One thing that happened on a pull request: a review, a comment, a review request, a merge, ...
struct PRActivityEvent {
  QString id; // the timeline item's node id, "inline:<comment id>", or a synthesized id
  Config::NotificationEvent type{};
  QDateTime date;
  std::optional<QString> actor;
  std::optional<QString> targetLogin; // the reviewer asked for, on user review requests
  std::optional<QString> team;        // "org/slug", on team review requests
  std::optional<QString> body;

  bool operator==(const PRActivityEvent &) const = default;

  // Identifies the event across scans: the type's raw value, ":" and the id.
  QString key() const;
  // The same key written over `out`, whose buffer is reused: for loops over many events.
  void writeKey(QString &out) const;
  // The raw value of an event type, made once.
  static const QString &rawType(Config::NotificationEvent type);

  // Keys are the field names; absent optionals are left out; dates are seconds since 2001-01-01.
  QJsonObject toJson() const;
  void write(json::Writer &writer) const;
  static PRActivityEvent decode(const json::Value &value);
};

} // namespace zorvane
