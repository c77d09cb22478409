#pragma once

#include "github/GitHubActivityItem.h"
#include "notifications/PRActivityEvent.h"
#include "platform/Json.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace zorvane {

// One review comment of GitHub's REST answer (a comment on a line of the diff).
struct GitHubInlineComment {
  qint64 id = 0;
  QDateTime createdAt; // "created_at"
  std::optional<GitHubActivityItem::Actor> user;
  std::optional<QString> body;

  // The inlineComment event ("inline:<id>") and its two mention copies, whatever the body.
  std::vector<PRActivityEvent> events() const;

  static GitHubInlineComment decode(const json::Value &value);
};

} // namespace zorvane
