/*
 * Turns timeline nodes of a pull request into notification events. The decode functions read one
 * JSON node into an item, events() maps its type name and state to an event type and picks the
 * date and logins, and decodeEvents joins the results for a whole array in node order. A node
 * without "__typename" or "id" fails decoding, while an unknown kind simply gives no events.
 */
#include "github/GitHubActivityItem.h"

#include "github/GitHubDecoding.h"

namespace zorvane {

using Event = Config::NotificationEvent;

GitHubActivityItem::Actor GitHubActivityItem::Actor::decode(const json::Value &value) {
  return {value.optional<QString>("login")};
}

GitHubActivityItem::Reviewer GitHubActivityItem::Reviewer::decode(const json::Value &value) {
  return {value.optional<QString>("login"), value.optional<QString>("slug"), value.optional<Actor>("organization")};
}

GitHubActivityItem GitHubActivityItem::decode(const json::Value &value) {
  return {
      value.required<QString>("__typename"),
      value.required<QString>("id"),
      GitHubDecoding::optionalDate(value, "createdAt"),
      GitHubDecoding::optionalDate(value, "submittedAt"),
      value.optional<QString>("state"),
      value.optional<QString>("body"),
      value.optional<Actor>("actor"),
      value.optional<Actor>("author"),
      value.optional<Reviewer>("requestedReviewer"),
  };
}

std::vector<PRActivityEvent> GitHubActivityItem::events() const {
  // The activity query asks for submittedAt on reviews and createdAt on the other kinds, so a
  // review is dated by its submission.
  const std::optional<QDateTime> date = submittedAt ? submittedAt : createdAt;
  if (!date)
    return {};

  std::optional<Event> type;
  std::optional<QString> team;
  if (typeName == QLatin1String("IssueComment")) {
    type = Event::comment;
  } else if (typeName == QLatin1String("PullRequestReview")) {
    // Another review state, such as DISMISSED, leaves the type empty and so raises nothing.
    if (state == QLatin1String("APPROVED"))
      type = Event::approved;
    else if (state == QLatin1String("CHANGES_REQUESTED"))
      type = Event::changesRequested;
    else if (state == QLatin1String("COMMENTED"))
      type = Event::reviewCommented;
  } else if (typeName == QLatin1String("ReviewRequestedEvent")) {
    // A team needs both its slug and its organization's login: "acme" and "core" give "acme/core".
    // If either is missing, or there is no reviewer at all, the item counts as a plain review
    // request.
    if (requestedReviewer && requestedReviewer->slug && requestedReviewer->organization &&
        requestedReviewer->organization->login) {
      type = Event::teamReviewRequested;
      team = *requestedReviewer->organization->login + QLatin1Char('/') + *requestedReviewer->slug;
    } else {
      type = Event::reviewRequested;
    }
  } else if (typeName == QLatin1String("ReadyForReviewEvent")) {
    type = Event::readyForReview;
  } else if (typeName == QLatin1String("MergedEvent")) {
    type = Event::merged;
  } else if (typeName == QLatin1String("ClosedEvent")) {
    type = Event::closed;
  } else if (typeName == QLatin1String("ReopenedEvent")) {
    type = Event::reopened;
  }
  if (!type)
    return {};

  // Events carry an actor, comments and reviews an author. With neither login the event still goes
  // out, without an actor.
  std::optional<QString> actorLogin = actor && actor->login ? actor->login : std::nullopt;
  if (!actorLogin && author)
    actorLogin = author->login;
  // Only a user reviewer has a login; a team reviewer has none.
  const std::optional<QString> targetLogin = requestedReviewer ? requestedReviewer->login : std::nullopt;

  const PRActivityEvent event{id, *type, *date, actorLogin, targetLogin, team, body};
  std::vector<PRActivityEvent> result{event};
  // The body is not searched for mentions here: an approval with text gives three events,
  // approved, mention and teamMention.
  if (body && !body->isEmpty()) {
    for (PRActivityEvent &copy : mentionCopies(event))
      result.push_back(std::move(copy));
  }
  return result;
}

std::vector<PRActivityEvent> GitHubActivityItem::decodeEvents(const json::Value &nodes) {
  std::vector<PRActivityEvent> events;
  for (const json::Value &node : nodes.elements()) {
    if (node.isAbsentOrNull())
      continue;
    for (PRActivityEvent &event : node.as<GitHubActivityItem>().events())
      events.push_back(std::move(event));
  }
  return events;
}

std::vector<PRActivityEvent> GitHubActivityItem::decodeEvents(const QByteArray &bytes) {
  return decodeEvents(json::Value::parse(bytes));
}

std::vector<PRActivityEvent> GitHubActivityItem::mentionCopies(const PRActivityEvent &event) {
  // Since the copies share the id, the id alone does not tell the three events apart; the type is
  // needed too.
  PRActivityEvent mention = event;
  mention.type = Event::mention;
  PRActivityEvent teamMention = event;
  teamMention.type = Event::teamMention;
  return {mention, teamMention};
}

} // namespace zorvane
