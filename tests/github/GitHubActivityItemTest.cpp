/*
 * Checks how timeline nodes from GitHub become notification events. decode reads one node and
 * events() then gives none, one or three events for it; decodeEvents does the same for a whole
 * list given as bytes. The tables draw the line between nodes that merely produce nothing, such as
 * an unknown kind, and malformed ones, which throw. Each case is a JSON text beside the events
 * expected from it, and its label shows up in a failure.
 */
#include "github/GitHubActivityItem.h"

#include <gtest/gtest.h>

#include "ActivityTestData.h"

using namespace zorvane;
using Event = Config::NotificationEvent;
using test::at;
using test::parsed;
using test::typesOf;

namespace {

std::vector<PRActivityEvent> eventsOf(const char *nodesJson) {
  return GitHubActivityItem::decodeEvents(QByteArray(nodesJson));
}

} // namespace

TEST(GitHubActivityItem, EveryTimelineKindGivesItsEvent) {
  // No node here has a body, since a body would add mention events and break the count of one. A
  // review takes its type from its state, so DISMISSED, PENDING and a missing state give nothing.
  // The date comes from submittedAt before createdAt: R_7 carries 09:00 and 10:30 and is expected
  // at 10:30.
  const struct {
    const char *label;
    const char *node;
    // The values stand in the order id, type, date, actor, requested login, requested team; those
    // left out are expected to be unset. A team is written organization/slug with its case kept,
    // as in Acme/Core. If the organization has no login, or there is no reviewer, the event falls
    // back to a plain reviewRequested that names nobody. An empty optional means the node decodes
    // without error but yields no event.
    std::optional<PRActivityEvent> expected;
  } cases[] = {
      {"issue comment without body",
       R"({"__typename":"IssueComment","id":"IC_1","createdAt":"2024-05-01T10:00:00Z","author":{"login":"bob"}})",
       PRActivityEvent{"IC_1", Event::comment, at(10), QStringLiteral("bob")}},
      {"approval",
       R"({"__typename":"PullRequestReview","id":"R_1","submittedAt":"2024-05-01T10:00:00Z","state":"APPROVED","author":{"login":"bob"}})",
       PRActivityEvent{"R_1", Event::approved, at(10), QStringLiteral("bob")}},
      {"changes requested",
       R"({"__typename":"PullRequestReview","id":"R_2","submittedAt":"2024-05-01T10:00:00Z","state":"CHANGES_REQUESTED"})",
       PRActivityEvent{"R_2", Event::changesRequested, at(10)}},
      {"review commented",
       R"({"__typename":"PullRequestReview","id":"R_3","submittedAt":"2024-05-01T10:00:00Z","state":"COMMENTED"})",
       PRActivityEvent{"R_3", Event::reviewCommented, at(10)}},
      {"dismissed review",
       R"({"__typename":"PullRequestReview","id":"R_4","submittedAt":"2024-05-01T10:00:00Z","state":"DISMISSED"})",
       std::nullopt},
      {"pending review",
       R"({"__typename":"PullRequestReview","id":"R_5","createdAt":"2024-05-01T10:00:00Z","state":"PENDING"})",
       std::nullopt},
      {"review without state", R"({"__typename":"PullRequestReview","id":"R_6","submittedAt":"2024-05-01T10:00:00Z"})",
       std::nullopt},
      {"user review request",
       R"({"__typename":"ReviewRequestedEvent","id":"RR_1","createdAt":"2024-05-01T10:00:00Z","actor":{"login":"alice"},"requestedReviewer":{"login":"bob"}})",
       PRActivityEvent{"RR_1", Event::reviewRequested, at(10), QStringLiteral("alice"), QStringLiteral("bob")}},
      {"team review request",
       R"({"__typename":"ReviewRequestedEvent","id":"RR_2","createdAt":"2024-05-01T10:00:00Z","actor":{"login":"alice"},"requestedReviewer":{"slug":"Core","organization":{"login":"Acme"}}})",
       PRActivityEvent{"RR_2", Event::teamReviewRequested, at(10), QStringLiteral("alice"), std::nullopt,
                       QStringLiteral("Acme/Core")}},
      {"team without organization login",
       R"({"__typename":"ReviewRequestedEvent","id":"RR_3","createdAt":"2024-05-01T10:00:00Z","requestedReviewer":{"slug":"core","organization":{}}})",
       PRActivityEvent{"RR_3", Event::reviewRequested, at(10)}},
      {"review request without reviewer",
       R"({"__typename":"ReviewRequestedEvent","id":"RR_4","createdAt":"2024-05-01T10:00:00Z","requestedReviewer":null})",
       PRActivityEvent{"RR_4", Event::reviewRequested, at(10)}},
      {"ready for review",
       R"({"__typename":"ReadyForReviewEvent","id":"E_1","createdAt":"2024-05-01T10:00:00Z","actor":{"login":"alice"}})",
       PRActivityEvent{"E_1", Event::readyForReview, at(10), QStringLiteral("alice")}},
      {"merged", R"({"__typename":"MergedEvent","id":"E_2","createdAt":"2024-05-01T10:00:00Z"})",
       PRActivityEvent{"E_2", Event::merged, at(10)}},
      {"closed", R"({"__typename":"ClosedEvent","id":"E_3","createdAt":"2024-05-01T10:00:00Z"})",
       PRActivityEvent{"E_3", Event::closed, at(10)}},
      {"reopened", R"({"__typename":"ReopenedEvent","id":"E_4","createdAt":"2024-05-01T10:00:00Z"})",
       PRActivityEvent{"E_4", Event::reopened, at(10)}},
      {"other kind", R"({"__typename":"LabeledEvent","id":"E_5","createdAt":"2024-05-01T10:00:00Z"})", std::nullopt},
      {"type name compared exactly", R"({"__typename":"mergedEvent","id":"E_6","createdAt":"2024-05-01T10:00:00Z"})",
       std::nullopt},
      {"no date at all", R"({"__typename":"MergedEvent","id":"E_7"})", std::nullopt},
      {"submittedAt wins over createdAt",
       R"({"__typename":"PullRequestReview","id":"R_7","createdAt":"2024-05-01T09:00:00Z","submittedAt":"2024-05-01T10:30:00Z","state":"APPROVED"})",
       PRActivityEvent{"R_7", Event::approved, at(10, 30)}},
      {"actor wins over author, author when actor lacks a login",
       R"({"__typename":"ClosedEvent","id":"E_8","createdAt":"2024-05-01T10:00:00Z","actor":{"login":null},"author":{"login":"carol"}})",
       PRActivityEvent{"E_8", Event::closed, at(10), QStringLiteral("carol")}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    const auto events = GitHubActivityItem::decode(parsed(c.node)).events();
    if (c.expected) {
      // ASSERT and not EXPECT, because the next line reads events[0]. It leaves the whole test, so
      // the cases after a failing one do not run.
      ASSERT_EQ(events.size(), 1u);
      EXPECT_EQ(events[0], *c.expected);
    } else {
      EXPECT_TRUE(events.empty());
    }
  }
}

// Decoding does not look at who is mentioned: the body "ok" names nobody and still gives both
// mention kinds. Whoever uses these events has to compare the body with the viewer and the teams.
TEST(GitHubActivityItem, ANonEmptyBodyAddsMentionCopiesWithTheSameId) {
  const struct {
    const char *label;
    const char *node;
    // Order counts: the event itself comes first, then mention, then teamMention. Only a null,
    // absent or empty body stops the copies; two spaces are not trimmed away. A dismissed review
    // has no event of its own, so there is nothing to copy, body or not.
    std::vector<Event> types;
  } cases[] = {
      {"comment with body",
       R"({"__typename":"IssueComment","id":"IC_1","createdAt":"2024-05-01T10:00:00Z","body":"@me look"})",
       {Event::comment, Event::mention, Event::teamMention}},
      {"blank body still counts",
       R"({"__typename":"IssueComment","id":"IC_2","createdAt":"2024-05-01T10:00:00Z","body":"  "})",
       {Event::comment, Event::mention, Event::teamMention}},
      {"empty body",
       R"({"__typename":"IssueComment","id":"IC_3","createdAt":"2024-05-01T10:00:00Z","body":""})",
       {Event::comment}},
      {"null body",
       R"({"__typename":"IssueComment","id":"IC_4","createdAt":"2024-05-01T10:00:00Z","body":null})",
       {Event::comment}},
      {"review with body",
       R"({"__typename":"PullRequestReview","id":"R_1","submittedAt":"2024-05-01T10:00:00Z","state":"APPROVED","body":"ok"})",
       {Event::approved, Event::mention, Event::teamMention}},
      {"dismissed review with body gives nothing",
       R"({"__typename":"PullRequestReview","id":"R_2","submittedAt":"2024-05-01T10:00:00Z","state":"DISMISSED","body":"x"})",
       {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    const auto events = GitHubActivityItem::decode(parsed(c.node)).events();
    EXPECT_EQ(typesOf(events), c.types);
    // The copies differ from the first event in type alone, so an id does not tell them apart; a
    // key for one event needs the type as well. For an empty list the loop never runs and
    // events[0] is not touched.
    for (const auto &event : events) {
      EXPECT_EQ(event.id, events[0].id);
      EXPECT_EQ(event.body, events[0].body);
      EXPECT_EQ(event.actor, events[0].actor);
      EXPECT_EQ(event.date, events[0].date);
    }
  }
}

TEST(GitHubActivityItem, NodeListsSkipNullsAndFailWholeOnOneBadNode) {
  // Four entries, four events: one for the merge, none for the null, none for the label, and three
  // for the comment with its body.
  const auto events = eventsOf(R"([
    {"__typename":"MergedEvent","id":"E_1","createdAt":"2024-05-01T10:00:00Z"},
    null,
    {"__typename":"LabeledEvent","id":"E_2","createdAt":"2024-05-01T10:00:00Z"},
    {"__typename":"IssueComment","id":"IC_1","createdAt":"2024-05-01T11:00:00Z","body":"hi"}])");
  EXPECT_EQ(typesOf(events), (std::vector<Event>{Event::merged, Event::comment, Event::mention, Event::teamMention}));

  // Each of these lists must throw and so hand back no events at all. Id and type name are
  // required. An absent date merely yields no event, as in the first test, but a date that is
  // present must have whole seconds and a zone. The same goes for optional members: a null body is
  // accepted, the number 3 is not, and an actor has to be an object.
  const struct {
    const char *label;
    const char *nodes;
  } failures[] = {
      {"node without id", R"([{"__typename":"MergedEvent","createdAt":"2024-05-01T10:00:00Z"}])"},
      {"node without type name", R"([{"id":"E_1","createdAt":"2024-05-01T10:00:00Z"}])"},
      {"fractional seconds", R"([{"__typename":"MergedEvent","id":"E_1","createdAt":"2024-05-01T10:00:00.5Z"}])"},
      {"date without zone", R"([{"__typename":"MergedEvent","id":"E_1","createdAt":"2024-05-01T10:00:00"}])"},
      {"body of the wrong kind",
       R"([{"__typename":"IssueComment","id":"E_1","createdAt":"2024-05-01T10:00:00Z","body":3}])"},
      {"actor not an object",
       R"([{"__typename":"ClosedEvent","id":"E_1","createdAt":"2024-05-01T10:00:00Z","actor":"bob"}])"},
      {"not an array", R"({"nodes":[]})"},
      {"a number among nodes", R"([1])"},
  };
  for (const auto &c : failures) {
    SCOPED_TRACE(c.label);
    // The list is parsed and decoded inside one call, so the exception leaves no way to get at the
    // nodes that were fine.
    EXPECT_THROW(eventsOf(c.nodes), json::DecodingError);
  }
}
