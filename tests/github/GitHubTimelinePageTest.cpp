/*
 * Checks that one timeline page decodes into its events, the next-page flag and an optional
 * cursor, and that its two kinds of failure stay apart. A broken page frame raises
 * GitHubAuthError, while a bad node inside a sound frame raises json::DecodingError.
 */
#include "github/GitHubTimelinePage.h"

#include "auth/GitHubAuthError.h"

#include <gtest/gtest.h>

#include "ActivityTestData.h"

using namespace zorvane;
using Event = Config::NotificationEvent;
using test::parsed;
using test::typesOf;

TEST(GitHubTimelinePage, ReadsEventsNextPageAndCursor) {
  const auto page = GitHubTimelinePage::decode(parsed(R"({
    "pageInfo":{"hasNextPage":true,"endCursor":"Y3Vy"},
    "nodes":[{"__typename":"MergedEvent","id":"E_1","createdAt":"2024-05-01T10:00:00Z"}]})"));
  EXPECT_TRUE(page.hasNextPage);
  EXPECT_EQ(page.cursor, QStringLiteral("Y3Vy"));
  EXPECT_EQ(typesOf(page.events), std::vector<Event>{Event::merged});

  // A null endCursor and an absent one both read as no cursor, the absent one even with
  // hasNextPage true, so a next page does not imply a cursor.
  EXPECT_EQ(
      GitHubTimelinePage::decode(parsed(R"({"pageInfo":{"hasNextPage":false,"endCursor":null},"nodes":[]})")).cursor,
      std::nullopt);
  EXPECT_EQ(GitHubTimelinePage::decode(parsed(R"({"pageInfo":{"hasNextPage":true},"nodes":[]})")).cursor, std::nullopt);
}

TEST(GitHubTimelinePage, AWrongShapeIsAnInvalidResponseAndABadNodeADecodingError) {
  const struct {
    const char *label;
    const char *json;
  } shapes[] = {
      {"nodes missing", R"({"pageInfo":{"hasNextPage":false}})"},
      {"nodes null", R"({"pageInfo":{"hasNextPage":false},"nodes":null})"},
      {"page info missing", R"({"nodes":[]})"},
      {"hasNextPage missing", R"({"pageInfo":{},"nodes":[]})"},
      {"hasNextPage as text", R"({"pageInfo":{"hasNextPage":"false"},"nodes":[]})"},
  };
  for (const auto &c : shapes) {
    SCOPED_TRACE(c.label);
    try {
      GitHubTimelinePage::decode(parsed(c.json));
      // Reached only when decode() returns normally; it records the failure and lets the remaining
      // rows run.
      ADD_FAILURE() << "expected a failure";
    } catch (const GitHubAuthError &error) {
      EXPECT_EQ(error.value(), GitHubAuthError::invalidResponse);
    }
  }
  EXPECT_THROW(GitHubTimelinePage::decode(parsed(R"({"pageInfo":{"hasNextPage":false},"nodes":[{"id":"x"}]})")),
               json::DecodingError);
}
