/*
 * Checks how one inline review comment from GitHub's JSON becomes activity events. Each good
 * sample is parsed, decoded and expanded, and the three resulting events are compared in order;
 * malformed samples must make decoding throw.
 */
#include "github/GitHubInlineComment.h"

#include <gtest/gtest.h>

#include "ActivityTestData.h"

using namespace zorvane;
using Event = Config::NotificationEvent;
using test::at;
using test::parsed;

TEST(GitHubInlineComment, GivesTheInlineEventAndBothMentionCopiesWhateverTheBody) {
  const struct {
    const char *label;
    const char *json;
    // Describes the first event; the two mention events are derived from it below.
    PRActivityEvent expected;
  } cases[] = {
      {"full", R"({"id":42,"created_at":"2024-05-01T10:00:00Z","user":{"login":"bob"},"body":"nit","path":"a.cpp"})",
       PRActivityEvent{"inline:42", Event::inlineComment, at(10), QStringLiteral("bob"), std::nullopt, std::nullopt,
                       QStringLiteral("nit")}},
      {"user null and body null", R"({"id":7,"created_at":"2024-05-01T10:00:00Z","user":null,"body":null})",
       PRActivityEvent{"inline:7", Event::inlineComment, at(10)}},
      {"empty body", R"({"id":8,"created_at":"2024-05-01T10:00:00Z","body":""})",
       PRActivityEvent{"inline:8", Event::inlineComment, at(10), std::nullopt, std::nullopt, std::nullopt, QString()}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    const auto events = GitHubInlineComment::decode(parsed(c.json)).events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0], c.expected);
    // The mention copies differ from the inline event in type alone, so they keep its "inline:42"
    // style id too.
    PRActivityEvent mention = c.expected;
    mention.type = Event::mention;
    PRActivityEvent teamMention = c.expected;
    teamMention.type = Event::teamMention;
    EXPECT_EQ(events[1], mention);
    EXPECT_EQ(events[2], teamMention);
  }
  // In turn: no id, an id that is a string, no date, and a date that cannot be parsed.
  for (const char *bad :
       {R"({"created_at":"2024-05-01T10:00:00Z"})", R"({"id":"42","created_at":"2024-05-01T10:00:00Z"})",
        R"({"id":42})", R"({"id":42,"created_at":"yesterday"})"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(GitHubInlineComment::decode(parsed(bad)), json::DecodingError);
  }
}
