/*
 * Builds an event's key and converts the event to and from JSON. Both the key and the written JSON
 * take the type's text from rawType. write and decode share their member names, so a change in one
 * needs the same change in the other.
 */
#include "notifications/PRActivityEvent.h"

#include <vector>

namespace zorvane {

using namespace Qt::StringLiterals;

const QString &PRActivityEvent::rawType(Config::NotificationEvent type) {
  // Indexed by the enum's numeric value, so allCases must list the enumerators in order from 0
  // without gaps.
  static const std::vector<QString> rawValues = [] {
    std::vector<QString> values;
    for (const Config::NotificationEvent event : allCases<Config::NotificationEvent>())
      values.push_back(rawValue(event));
    return values;
  }();
  return rawValues[std::size_t(type)];
}

QString PRActivityEvent::key() const {
  QString key;
  key.reserve(rawType(type).size() + 1 + id.size());
  writeKey(key);
  return key;
}

void PRActivityEvent::writeKey(QString &out) const {
  const QString &raw = rawType(type);
  // A raw value of 7 characters and an id of 10 give 18. The data pointer is taken afterwards
  // because resizing can move the buffer.
  out.resize(raw.size() + 1 + id.size()); // keeps a large enough buffer
  char16_t *p = reinterpret_cast<char16_t *>(out.data());
  // Keys are short: plain loops beat library copies here.
  for (const QChar c : raw)
    *p++ = c.unicode();
  *p++ = u':';
  for (const QChar c : id)
    *p++ = c.unicode();
}

QJsonObject PRActivityEvent::toJson() const {
  return json::Writer::object(*this);
}

void PRActivityEvent::write(json::Writer &w) const {
  w.beginObject();
  w.member("id"_L1, id);
  w.member("type"_L1, rawType(type));
  w.dateMember("date"_L1, date);
  w.member("actor"_L1, actor);
  w.member("targetLogin"_L1, targetLogin);
  w.member("team"_L1, team);
  w.member("body"_L1, body);
  w.endObject();
}

// Values are matched to fields by position. The last four share one type, so swapping two would
// still compile.
PRActivityEvent PRActivityEvent::decode(const json::Value &value) {
  return PRActivityEvent{
      value.required<QString>("id"),
      value.required<Config::NotificationEvent>("type"),
      json::readReferenceDate(value.required<json::Value>("date")),
      value.optional<QString>("actor"),
      value.optional<QString>("targetLogin"),
      value.optional<QString>("team"),
      value.optional<QString>("body"),
  };
}

} // namespace zorvane
