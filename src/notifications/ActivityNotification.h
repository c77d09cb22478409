#pragma once

#include "inbox/PullRequest.h"
#include "notifications/PRActivityEvent.h"
#include "platform/Json.h"

#include <QJsonObject>
#include <QString>

#include <optional>
#include <vector>

namespace zorvane {

// One user-facing notification about one pull request, grouping its new events (earlier queued first).
struct ActivityNotification {
  PullRequest pullRequest;
  std::vector<PRActivityEvent> events;

  bool operator==(const ActivityNotification &) const = default;

  // "activity:" and the SHA-256 of the identity key and the sorted event keys: the same group of
  // events always gets the same identifier, so posting it again replaces the notification shown.
  QString identifier() const;
  QString title() const;
  QString subtitle() const; // "name #number"
  QString body() const;

  // The event that speaks for the group: the most urgent kind, then the latest, then the smallest key.
  std::optional<PRActivityEvent> primaryEvent() const;
  // Distinct comments with text when every event is comment-like; otherwise 0.
  int commentCount() const;

  // A comment or title reduced to one short line of plain text.
  static QString preview(const QString &markdown);
  // At most 240 user-perceived characters, cut at a blank and ended with "…" when longer.
  static QString cappedPreview(const QString &text);

  QJsonObject toJson() const;
  void write(json::Writer &writer) const;
  static ActivityNotification decode(const json::Value &value);

private:
  QString compactPRTitle() const;
};

// Ascending Unicode code-point order (QString's own operator< orders UTF-16 code units).
bool codePointLess(QStringView a, QStringView b);

} // namespace zorvane
