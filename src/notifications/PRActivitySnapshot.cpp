#include "notifications/PRActivitySnapshot.h"

#include <QJsonArray>

namespace zorvane {

QJsonObject PRActivitySnapshot::toJson() const {
  QJsonArray eventArray;
  for (const PRActivityEvent &event : events)
    eventArray.append(event.toJson());
  QJsonObject object{
      {QStringLiteral("pullRequest"), pullRequest.toJson()},
      {QStringLiteral("state"), state},
      {QStringLiteral("hasReviewed"), hasReviewed},
      {QStringLiteral("events"), eventArray},
      {QStringLiteral("scannedAt"), json::writeReferenceDate(scannedAt)},
  };
  if (headActor)
    object.insert(QStringLiteral("headActor"), *headActor);
  return object;
}

PRActivitySnapshot PRActivitySnapshot::decode(const json::Value &value) {
  return PRActivitySnapshot{
      value.required<PullRequest>("pullRequest"),
      value.required<QString>("state"),
      value.required<bool>("hasReviewed"),
      value.required<std::vector<PRActivityEvent>>("events"),
      json::readReferenceDate(value.required<json::Value>("scannedAt")),
      value.optional<QString>("headActor"),
  };
}

} // namespace zorvane
