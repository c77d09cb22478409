#pragma once

#include "inbox/PullRequest.h"
#include "notifications/PRActivityEvent.h"
#include "platform/Json.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>
#include <vector>

namespace zorvane {

// One pull request as one activity scan saw it, with the events found since the previous scan.
struct PRActivitySnapshot {
  PullRequest pullRequest;
  QString state; // GitHub's state text: "OPEN", "CLOSED" or "MERGED"
  bool hasReviewed = false;
  std::vector<PRActivityEvent> events;
  QDateTime scannedAt;
  std::optional<QString> headActor; // who is behind the newest commit

  bool operator==(const PRActivitySnapshot &) const = default;

  // Keys are the field names; an absent head actor is left out; dates are seconds since 2001-01-01.
  QJsonObject toJson() const;
  void write(json::Writer &writer) const;
  static PRActivitySnapshot decode(const json::Value &value);
};

} // namespace zorvane
