/*
 * Turns one "timelineItems" object into events and paging data. The shape of the record is tested
 * before the nodes are decoded, so a malformed page ends in an exception and not in a partly
 * filled result.
 */
#include "github/GitHubTimelinePage.h"

#include "auth/GitHubAuthError.h"
#include "github/GitHubActivityItem.h"

namespace zorvane {

GitHubTimelinePage GitHubTimelinePage::decode(const json::Value &timelineItems) {
  if (!timelineItems.raw().isObject())
    throw GitHubAuthError(GitHubAuthError::invalidResponse);
  const json::Value nodes = timelineItems["nodes"];
  const json::Value pageInfo = timelineItems["pageInfo"];
  if (!nodes.raw().isArray() || !pageInfo.raw().isObject() || !pageInfo["hasNextPage"].raw().isBool())
    throw GitHubAuthError(GitHubAuthError::invalidResponse);
  // A null or missing endCursor is accepted and becomes an empty optional.
  const QJsonValue endCursor = pageInfo["endCursor"].raw();
  return {
      GitHubActivityItem::decodeEvents(nodes),
      pageInfo["hasNextPage"].raw().toBool(),
      endCursor.isString() ? std::optional<QString>(endCursor.toString()) : std::nullopt,
  };
}

} // namespace zorvane
