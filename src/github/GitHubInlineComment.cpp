/*
 * Turns one REST review comment into the events that notifications work with. decode() reads the
 * JSON into a value, and events() later derives the events from that value alone, without another
 * request.
 */
#include "github/GitHubInlineComment.h"

namespace zorvane {

std::vector<PRActivityEvent> GitHubInlineComment::events() const {
  const PRActivityEvent event{QStringLiteral("inline:") + QString::number(id),
                              Config::NotificationEvent::inlineComment,
                              createdAt,
                              user ? user->login : std::nullopt,
                              std::nullopt,
                              std::nullopt,
                              body};
  std::vector<PRActivityEvent> result{event};
  // The original event comes first, and the copies follow in the order mentionCopies() returns
  // them.
  for (PRActivityEvent &copy : GitHubActivityItem::mentionCopies(event))
    result.push_back(std::move(copy));
  return result;
}

GitHubInlineComment GitHubInlineComment::decode(const json::Value &value) {
  return {value.required<qint64>("id"), json::readIso8601(value.required<json::Value>("created_at")),
          value.optional<GitHubActivityItem::Actor>("user"), value.optional<QString>("body")};
}

} // namespace zorvane
