#pragma once

#include "platform/Json.h"
#include "platform/JsonWriter.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace zorvane {

// The signed-in user's own part in a pull request.
struct PullRequestViewerActivity {
  // GitHub's state of the viewer's latest review ("APPROVED", "COMMENTED", ...); none when not reviewed.
  std::optional<QString> reviewState;
  bool hasCommented = false;

  bool operator==(const PullRequestViewerActivity &) const = default;

  // At most two card labels, e.g. "You approved", "You commented".
  QStringList labels() const;

  QJsonObject toJson() const;
  void write(json::Writer &writer) const;
  static PullRequestViewerActivity decode(const json::Value &value);
};

} // namespace zorvane
