#include "notifications/History.h"

namespace zorvane {

using namespace Qt::StringLiterals;

namespace {

std::map<QString, QDateTime> decodeDates(const json::Value &value) {
  std::map<QString, QDateTime> dates;
  for (const QString &key : value.keys())
    dates.emplace(key, json::readReferenceDate(value[key]));
  return dates;
}

} // namespace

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
  KeySet seen;
  for (QString &key : value.required<std::vector<QString>>("seen"))
    seen.insert(std::move(key));
  return Record{
      value.required<PRActivitySnapshot>("snapshot"),
      std::move(seen),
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
