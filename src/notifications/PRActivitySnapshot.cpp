/*
 * Converts a scan's snapshot to and from JSON, nesting the pull request and the events inside it.
 * write and decode must agree on the member names.
 */
#include "notifications/PRActivitySnapshot.h"

namespace zorvane {

using namespace Qt::StringLiterals;

QJsonObject PRActivitySnapshot::toJson() const {
  return json::Writer::object(*this);
}

void PRActivitySnapshot::write(json::Writer &w) const {
  w.beginObject();
  w.key("pullRequest"_L1);
  pullRequest.write(w);
  w.member("state"_L1, state);
  w.member("hasReviewed"_L1, hasReviewed);
  w.key("events"_L1);
  w.array(events);
  w.dateMember("scannedAt"_L1, scannedAt);
  w.member("headActor"_L1, headActor);
  w.endObject();
}

// Values follow the order of the struct's fields. Only the head actor may be absent, and the state
// text is taken without checking it against the known states.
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
