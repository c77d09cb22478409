#pragma once

#include "notifications/PRActivityEvent.h"
#include "platform/Json.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace zorvane {

// One node of a pull request's activity timeline, as the activity query asks for it.
struct GitHubActivityItem {
  struct Actor {
    std::optional<QString> login;
    static Actor decode(const json::Value &value);
  };
  // A user (login) or a team (slug and organization).
  struct Reviewer {
    std::optional<QString> login;
    std::optional<QString> slug;
    std::optional<Actor> organization;
    static Reviewer decode(const json::Value &value);
  };

  QString typeName; // "__typename"
  QString id;
  std::optional<QDateTime> createdAt;
  std::optional<QDateTime> submittedAt;
  std::optional<QString> state;
  std::optional<QString> body;
  std::optional<Actor> actor;
  std::optional<Actor> author;
  std::optional<Reviewer> requestedReviewer;

  // None for kinds that raise nothing or an item without a date; the event
  // followed by its mention copies when it has a non-empty body.
  std::vector<PRActivityEvent> events() const;

  static GitHubActivityItem decode(const json::Value &value);

  // The events of a JSON array of timeline nodes, in order; null nodes are
  // skipped, and one node that does not decode fails the whole array.
  static std::vector<PRActivityEvent> decodeEvents(const json::Value &nodes);
  static std::vector<PRActivityEvent> decodeEvents(const QByteArray &bytes);

  // Candidates for the mention rules: copies typed mention and teamMention, id unchanged.
  static std::vector<PRActivityEvent> mentionCopies(const PRActivityEvent &event);
};

} // namespace zorvane
