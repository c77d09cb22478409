/*
 * Checks what a notification derives from a pull request and its list of activity events: a stable
 * identifier, the event that leads, the title, subtitle and body, and the JSON form. The tests
 * build notifications from small made-up events whose dates are given as minute offsets, then
 * compare the derived text with literals. Body text passes through the title and Markdown
 * clean-up, which have tables of their own further down, so a change there can also break the
 * title and body cases. The tests share no state and can run in any order.
 */
#include "notifications/ActivityNotification.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include "NotificationTestData.h"

using namespace zorvane;
using namespace zorvane::test;

namespace {

// The default pull request has the identity owner/repo#1, which the identifier test spells out.
// Tests that depend on the title, number or repository pass their own.
ActivityNotification notificationOf(std::vector<PRActivityEvent> events, PullRequest pr = makePullRequest()) {
  return ActivityNotification{std::move(pr), std::move(events)};
}

// Rebuilds the expected identifier from its plain text, so a failing test points at the text that
// was hashed: UTF-8 bytes, SHA-256, lowercase hex.
QString sha256Identifier(const QString &text) {
  return QStringLiteral("activity:") +
         QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

} // namespace

TEST(ActivityNotificationTest, IdentifierHashesTheIdentityAndTheSortedEventKeys) {
  const PRActivityEvent merged = event(Event::merged, "M_1", minutes(-5));
  const PRActivityEvent comment = event(Event::comment, "IC_2", minutes(-1));
  // The merge is passed first, yet its key comes second in the hashed text: keys are sorted and
  // joined with a bar, straight after the identity with no separator.
  const ActivityNotification a = notificationOf({merged, comment});
  EXPECT_EQ(a.identifier(), sha256Identifier("owner/repo#1comment:IC_2|merged:M_1"));
  // Nine characters of prefix and 64 hex digits.
  EXPECT_EQ(a.identifier().size(), 73);
  EXPECT_EQ(notificationOf({comment, merged}).identifier(), a.identifier()) << "order does not matter";
  EXPECT_NE(notificationOf({merged, comment, event(Event::approved, "R_3", minutes(0))}).identifier(), a.identifier());
  EXPECT_NE(notificationOf({merged, comment}, makePullRequest("owner/other")).identifier(), a.identifier());
  // Without events the identity alone is hashed, so the identifier is still well defined.
  EXPECT_EQ(notificationOf({}).identifier(), sha256Identifier("owner/repo#1"));
}

// Rank decides before date: a change request from minute -9 beats an approval from minute -1. The
// date decides within a rank, and the smaller key settles equal dates, so the result does not
// depend on the order of the list. A review's rank depends on its body: with text it beats
// commits, without text it falls below them.
TEST(ActivityNotificationTest, PrimaryEventRankThenLatestThenSmallestKey) {
  struct Case {
    const char *label;
    std::vector<PRActivityEvent> events;
    QString primaryKey;
  };
  const std::vector<Case> cases = {
      {"change request outranks approval",
       {event(Event::approved, "A", minutes(-1)), event(Event::changesRequested, "C", minutes(-9))},
       "changesRequested:C"},
      {"later of two comments",
       {event(Event::comment, "A", minutes(-9)), event(Event::comment, "B", minutes(-1))},
       "comment:B"},
      {"equal dates: smaller key",
       {event(Event::comment, "B", minutes(-1)), event(Event::comment, "A", minutes(-1))},
       "comment:A"},
      {"empty review ranks below commits",
       {event(Event::reviewCommented, "R", minutes(-1), "bob", ""), event(Event::commits, "head:x", minutes(-9))},
       "commits:head:x"},
      {"review with text ranks with comments",
       {event(Event::reviewCommented, "R", minutes(-1), "bob", "Nice"), event(Event::commits, "head:x", minutes(-9))},
       "reviewCommented:R"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    // Stops before the next line dereferences an empty optional.
    ASSERT_TRUE(notificationOf(c.events).primaryEvent().has_value());
    EXPECT_EQ(notificationOf(c.events).primaryEvent()->key(), c.primaryKey);
  }
  EXPECT_FALSE(notificationOf({}).primaryEvent().has_value());
}

TEST(ActivityNotificationTest, TitlesAndBodies) {
  PullRequest titled = makePullRequest("owner/repo", 42);
  // Carries a commit type, a scope, a breaking mark and bold text, so a body that falls back to
  // the title shows that all of them were handled.
  titled.title = QStringLiteral("feat(ui)!: Show **bold** badges");
  struct Case {
    const char *label;
    std::vector<PRActivityEvent> events;
    QString title;
    QString body;
  };
  // 301 characters, over the limit of 240. The cut goes back to the blank, so the whole run of x
  // disappears and 50 w and an ellipsis remain.
  const QString longComment = QString(50, 'w') + QStringLiteral(" ") + QString(250, 'x');
  // Several comments and nothing else give a counted title, and the body then names the author of
  // the latest. Another kind of event in the list, such as an approval, brings back the title with
  // actor and kind. A mention has the same id as the comment it copies; with mentions present the
  // latest mention leads, not a count of two. Events without text of their own show the pull
  // request's title, but a comment that is empty after clean-up gets a fixed sentence.
  const std::vector<Case> cases = {
      {"no events", {}, "PR activity", "ui: Show bold badges"},
      {"one comment", {event(Event::comment, "A", minutes(-1), "bob", "Looks *fine*")}, "bob - Comment", "Looks fine"},
      {"comment and approval are not all comments",
       {event(Event::comment, "A", minutes(-1), "bob", "Hm"), event(Event::approved, "B", minutes(-2), "carol")},
       "bob - Comment",
       "Hm"},
      {"three comments by different people",
       {event(Event::comment, "A", minutes(-3), "bob", "one"), event(Event::comment, "B", minutes(-2), "carol", "two"),
        event(Event::inlineComment, "inline:7", minutes(-1), "dave", longComment)},
       "3 new comments",
       QStringLiteral("dave: ") + QString(50, 'w') + QChar(0x2026)},
      {"two comments mentioning the viewer with their copies",
       {event(Event::comment, "A", minutes(-3), "bob", "@jane first"),
        event(Event::mention, "A", minutes(-3), "bob", "@jane first"),
        event(Event::comment, "B", minutes(-1), "carol", "@jane second"),
        event(Event::mention, "B", minutes(-1), "carol", "@jane second")},
       "carol - Mention",
       "@jane second"},
      {"comment that is only an HTML comment",
       {event(Event::comment, "A", minutes(-1), "bob", "<!-- template -->")},
       "bob - Comment",
       "Open the PR to read this comment."},
      {"required checks failed",
       {event(Event::checksFailed, "checks:x", minutes(-1), std::nullopt)},
       "Required checks failed",
       "ui: Show bold badges"},
      {"change request with a written reason shows it",
       {event(Event::changesRequested, "C", minutes(-1), "bob", "Please split this")},
       "bob - Changes requested",
       "Please split this"},
      {"approval without text shows the title",
       {event(Event::approved, "R", minutes(-1), "bob")},
       "bob - Approved",
       "ui: Show bold badges"},
      {"no actor, no prefix", {event(Event::merged, "M", minutes(-1), std::nullopt)}, "Merged", "ui: Show bold badges"},
      {"new team pull request",
       {event(Event::teamPROpened, "opened", minutes(-1), "dave")},
       "dave - New PR",
       "ui: Show bold badges"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    const ActivityNotification n = notificationOf(c.events, titled);
    EXPECT_EQ(n.title(), c.title);
    EXPECT_EQ(n.body(), c.body);
    EXPECT_EQ(n.subtitle(), QStringLiteral("repo #42"));
  }
}

TEST(ActivityNotificationTest, CommentCountCountsDistinctCommentsWithText) {
  // The mention shares id A with the comment, so the two count once, and B has no text left once
  // its HTML comment is removed: 1 in all.
  EXPECT_EQ(notificationOf({event(Event::comment, "A", minutes(-2), "bob", "x"),
                            event(Event::teamMention, "A", minutes(-2), "bob", "x"),
                            event(Event::comment, "B", minutes(-1), "bob", "<!-- -->")})
                .commentCount(),
            1);
  // One event that is not a comment makes the count 0, not 1, because the count stands for a
  // notification made up of comments alone.
  EXPECT_EQ(
      notificationOf({event(Event::comment, "A", minutes(-2), "bob", "x"), event(Event::merged, "M", minutes(-1))})
          .commentCount(),
      0);
  EXPECT_EQ(notificationOf({}).commentCount(), 0);
}

TEST(ActivityNotificationTest, SubtitleTakesTheRepositoryName) {
  // The name is the last part of the path, and a trailing slash is ignored. An empty repository
  // still gives the number, with its leading blank.
  for (const auto &[repo, expected] : std::vector<std::pair<QString, QString>>{
           {"owner/name", "name #42"}, {"owner/name/", "name #42"}, {"", " #42"}, {"solo", "solo #42"}}) {
    SCOPED_TRACE(repo.toStdString());
    PullRequest pr = makePullRequest("owner/name", 42);
    pr.repo = repo;
    EXPECT_EQ(notificationOf({}, pr).subtitle(), expected);
  }
}

TEST(ActivityNotificationTest, CompactTitleDropsAConventionalCommitType) {
  // The type is matched whole and in any letter case, so "feature:" and "fixes:" stay. A scope
  // survives as the new prefix, and a title with nothing after the type is kept as it is rather
  // than becoming empty.
  const std::vector<std::pair<QString, QString>> cases = {
      {"feat(ui)!: Add dark mode", "ui: Add dark mode"},
      {"fix: Crash on start", "Crash on start"},
      {"FIX:   spaces after", "spaces after"},
      {"chore(deps): bump", "deps: bump"},
      {"fix:", "fix:"},
      {"feature: not a type", "feature: not a type"},
      {"fixes: not a type", "fixes: not a type"},
      {"Plain title", "Plain title"},
  };
  for (const auto &[title, expected] : cases) {
    SCOPED_TRACE(title.toStdString());
    PullRequest pr = makePullRequest();
    pr.title = title;
    // With no events the body is the compact title, which makes it reachable from here.
    EXPECT_EQ(notificationOf({}, pr).body(), expected);
  }
}

TEST(ActivityNotificationTest, PreviewReducesMarkdownToOneLine) {
  // Fence lines vanish together with their language tag, but the code between them stays. Up to
  // three leading spaces still make a heading; four do not, as in Markdown. Line breaks, tabs and
  // runs of blanks shrink to one space, so input of nothing but whitespace gives an empty string.
  const std::vector<std::pair<QString, QString>> cases = {
      {"## Summary\n> It is **great**", "Summary It is great"},
      {"<!-- hidden\nacross lines -->Visible", "Visible"},
      {"Before\n```cpp\nint x = 1;\n```\nAfter", "Before int x = 1; After"},
      {"~~~\ncode\n~~~", "code"},
      {"Typed in the browser:\r\n```js\r\nrun();\r\n```\r\n## Done\r\n> quoted",
       "Typed in the browser: run(); Done quoted"},
      {"See [the docs](https://example.com/a_(b)) and `a*b*c`", "See the docs and a*b*c"},
      {"#hashtag is not a heading", "#hashtag is not a heading"},
      {"   ###   Deep heading", "Deep heading"},
      {"    #### Four spaces stay", "#### Four spaces stay"},
      {"Tab\tand  spaces\r\n\n\nlines", "Tab and spaces lines"},
      {"", ""},
      {"   \n\t ", ""},
  };
  for (const auto &[markdown, expected] : cases) {
    SCOPED_TRACE(markdown.toStdString());
    EXPECT_EQ(ActivityNotification::preview(markdown), expected);
  }
}

TEST(ActivityNotificationTest, CappedPreviewCutsAtTheLastBlankWithinTheLimit) {
  // Exactly 240 characters pass untouched. Text without a blank is cut hard at 239, so that the
  // ellipsis fits within the limit.
  EXPECT_EQ(ActivityNotification::cappedPreview(QString(240, 'a')), QString(240, 'a'));
  EXPECT_EQ(ActivityNotification::cappedPreview(QString(300, 'a')), QString(239, 'a') + QChar(0x2026));
  // 303 characters with the last blanks at offsets 201 and 202. The cut falls there, and both
  // blanks go before the ellipsis is added.
  const QString words =
      QString(100, 'a') + QStringLiteral(" ") + QString(100, 'b') + QStringLiteral("  ") + QString(100, 'c');
  EXPECT_EQ(ActivityNotification::cappedPreview(words),
            QString(100, 'a') + QStringLiteral(" ") + QString(100, 'b') + QChar(0x2026));
  // User-perceived characters: an emoji with a skin tone is one, however many code units.
  const QString thumbs = QStringLiteral("\U0001F44D\U0001F3FD");
  // Each thumb is four UTF-16 units, so 240 of them are 960 units and still fit. A cut by code
  // units would shorten this text and could split a surrogate pair.
  EXPECT_EQ(ActivityNotification::cappedPreview(thumbs.repeated(240)), thumbs.repeated(240));
  EXPECT_EQ(ActivityNotification::cappedPreview(thumbs.repeated(241)), thumbs.repeated(239) + QChar(0x2026));
}

TEST(ActivityNotificationTest, JsonRoundTripsAndAnEmptyEventListDecodes) {
  // The pull request has its fields filled in, so one that is lost in writing or reading shows up
  // as an inequality.
  const ActivityNotification n =
      notificationOf({event(Event::comment, "A", minutes(-1), "bob", "x"), reviewRequest("RR", minutes(-2), "jane")},
                     fullyPopulatedPullRequest());
  const QByteArray bytes = QJsonDocument(n.toJson()).toJson(QJsonDocument::Compact);
  EXPECT_EQ(ActivityNotification::decode(json::Value::parse(bytes)), n);
  const QByteArray empty = QJsonDocument(notificationOf({}).toJson()).toJson();
  EXPECT_EQ(ActivityNotification::decode(json::Value::parse(empty)).events.size(), 0u);
  QJsonObject unknownType = n.toJson();
  // A valid document with just its events replaced: an unknown event type must fail the whole
  // decode, not be dropped quietly.
  unknownType["events"] = QJsonArray{QJsonObject{{"id", "x"}, {"type", "poked"}, {"date", 0}}};
  EXPECT_THROW(ActivityNotification::decode(json::Value(unknownType, QString())), json::DecodingError);
}

TEST(ActivityNotificationTest, CodePointOrderPutsSupplementaryCharactersLast) {
  // U+1F600 is stored as surrogates starting with 0xD83D, which is below 0xE000. Comparing code
  // units would put it first; comparing code points puts it last.
  const QString supplementary = QStringLiteral("\U0001F600");
  const QString privateUse = QString(QChar(0xE000));
  EXPECT_TRUE(codePointLess(privateUse, supplementary));
  EXPECT_FALSE(codePointLess(supplementary, privateUse));
  // A string sorts before a longer one that it begins.
  EXPECT_TRUE(codePointLess(QStringLiteral("a"), QStringLiteral("ab")));
}
