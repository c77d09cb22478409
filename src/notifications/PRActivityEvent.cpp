#include "notifications/PRActivityEvent.h"

namespace zorvane {

QString PRActivityEvent::key() const {
  return rawValue(type) + QLatin1Char(':') + id;
}

QJsonObject PRActivityEvent::toJson() const {
  QJsonObject object{
      {QStringLiteral("id"), id},
      {QStringLiteral("type"), rawValue(type)},
      {QStringLiteral("date"), json::writeReferenceDate(date)},
  };
  if (actor)
    object.insert(QStringLiteral("actor"), *actor);
  if (targetLogin)
    object.insert(QStringLiteral("targetLogin"), *targetLogin);
  if (team)
    object.insert(QStringLiteral("team"), *team);
  if (body)
    object.insert(QStringLiteral("body"), *body);
  return object;
}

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
