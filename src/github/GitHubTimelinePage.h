#pragma once

#include "notifications/PRActivityEvent.h"
#include "platform/Json.h"

#include <QString>

#include <optional>
#include <vector>

namespace zorvane {

// One page of a pull request's activity timeline.
struct GitHubTimelinePage {
  std::vector<PRActivityEvent> events;
  bool hasNextPage = false;
  std::optional<QString> cursor;

  // From a "timelineItems" object. A wrong shape throws
  // GitHubAuthError::invalidResponse; a node that does not decode throws json::DecodingError.
  static GitHubTimelinePage decode(const json::Value &timelineItems);
};

} // namespace zorvane
