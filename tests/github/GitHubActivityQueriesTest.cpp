/*
 * Pins down the exact GraphQL text that is built for the activity and viewer-activity queries.
 * Each builder writes one aliased field per pull request, with its values placed in the text as
 * string literals, and document() wraps the joined fields into a query. The golden texts serve the
 * cases without cursors; the cursor tests derive theirs by replacing pieces of them. A change to a
 * query's wording or spacing therefore has to be made in the golden text too.
 */
#include "github/GitHubActivityQueries.h"

#include <gtest/gtest.h>

#include "support/PullRequestFixtures.h"

using namespace zorvane;

namespace {

PullRequest pr(const QString &repo, int number) {
  return test::makePullRequest(repo, number);
}

// The golden text is tied to this moment: since reads 11:59:59, one second before 12:00:00 UTC.
// Another fixture time would break the comparison.
QDateTime noon() {
  return test::fixtureNow();
}

// The activity field for octo/app #42, alias p3, viewer Jane, since 12:00:00, no cursor.
const char *const activityGolden = R"(p3: repository(owner: "octo", name: "app") {
  pullRequest(number: 42) {
    number title url isDraft createdAt updatedAt reviewDecision headRefName headRefOid state
    repository { nameWithOwner isArchived }
    author { login avatarUrl(size: 128) }
    labels(first: 100) { nodes { name } }
    assignees(first: 20) { nodes { login } }
    comments { totalCount }
    reviewRequests(first: 100) { nodes { requestedReviewer {
      ... on User { login } ... on Team { slug organization { login } }
    } } }
    reviews(first: 1, author: "Jane", states: [APPROVED, CHANGES_REQUESTED, COMMENTED, DISMISSED]) { totalCount }
    headCommit: commits(last: 1) { nodes { commit { committer { user { login } } author { user { login } } } } }
    timelineItems(first: 100, since: "2024-05-01T11:59:59Z",
      itemTypes: [ISSUE_COMMENT, PULL_REQUEST_REVIEW, REVIEW_REQUESTED_EVENT, READY_FOR_REVIEW_EVENT, MERGED_EVENT, CLOSED_EVENT, REOPENED_EVENT]) {
      pageInfo { hasNextPage endCursor }
      nodes {
        __typename
        ... on IssueComment { id createdAt body author { login } }
        ... on PullRequestReview { id submittedAt state body author { login } }
        ... on ReviewRequestedEvent { id createdAt actor { login } requestedReviewer {
          ... on User { login } ... on Team { slug organization { login } }
        } }
        ... on ReadyForReviewEvent { id createdAt actor { login } }
        ... on MergedEvent { id createdAt actor { login } }
        ... on ClosedEvent { id createdAt actor { login } }
        ... on ReopenedEvent { id createdAt actor { login } }
      }
    }
  }
})";

// The viewer-activity field for octo/app #42, alias p3, viewer Jane, no cursors.
const char *const viewerGolden = R"(p3: repository(owner: "octo", name: "app") {
  pullRequest(number: 42) {
    opinion: reviews(author: "Jane", states: [APPROVED, CHANGES_REQUESTED, DISMISSED], last: 1) { nodes { state } }
    reviews(author: "Jane", states: [APPROVED, CHANGES_REQUESTED, COMMENTED, DISMISSED], last: 100) {
      totalCount nodes { state bodyText comments(first: 1) { totalCount } }
      pageInfo { hasPreviousPage startCursor }
    }
    reviewThreads(first: 1) { totalCount }
    comments(last: 100) {
      nodes { author { login } }
      pageInfo { hasPreviousPage startCursor }
    }
  }
})";

} // namespace

TEST(GitHubActivityQueries, ActivityFieldMatchesTheGoldenText) {
  // Without a cursor the after argument is left out altogether, not sent as null or as an empty
  // string.
  const QString text = GitHubActivityQueries::activityField(pr("octo/app", 42), "p3", "Jane", noon(), std::nullopt);
  EXPECT_EQ(text, QString::fromUtf8(activityGolden));
}

TEST(GitHubActivityQueries, ActivityCursorFollowsTheQuotedTime) {
  const QString text =
      GitHubActivityQueries::activityField(pr("octo/app", 42), "p0", "Jane", noon(), QStringLiteral("Y3Vyc29y"));
  QString expected = QString::fromUtf8(activityGolden);
  expected.replace(QStringLiteral("p3: "), QStringLiteral("p0: "));
  // If the golden text changes so that this piece is no longer found, replace does nothing and the
  // test fails, because the built text has the cursor and the expected one does not.
  expected.replace(QStringLiteral("since: \"2024-05-01T11:59:59Z\","),
                   QStringLiteral("since: \"2024-05-01T11:59:59Z\", after: \"Y3Vyc29y\","));
  EXPECT_EQ(text, expected);
}

TEST(GitHubActivityQueries, SinceIsOneSecondEarlierInWholeUtcSeconds) {
  // The time is turned into UTC, loses its fraction and goes back one second. 12:00:00.750 becomes
  // 11:59:59, and 14:00 at an offset of 7200 seconds is 12:00 UTC and gives the same. The answer
  // can therefore hold items slightly older than the time asked for.
  const struct {
    const char *label;
    QDateTime since;
    const char *expected;
  } cases[] = {
      {"whole seconds", noon(), "since: \"2024-05-01T11:59:59Z\""},
      {"fraction dropped", noon().addMSecs(750), "since: \"2024-05-01T11:59:59Z\""},
      {"other zone", QDateTime(QDate(2024, 5, 1), QTime(14, 0), Qt::OffsetFromUTC, 7200),
       "since: \"2024-05-01T11:59:59Z\""},
      {"across midnight", QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC), "since: \"2023-12-31T23:59:59Z\""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_TRUE(GitHubActivityQueries::activityField(pr("o/r", 1), "p0", "v", c.since, std::nullopt)
                    .contains(QString::fromUtf8(c.expected)));
  }
}

TEST(GitHubActivityQueries, ViewerActivityFieldMatchesTheGoldenText) {
  EXPECT_EQ(GitHubActivityQueries::viewerActivityField(pr("octo/app", 42), "p3", "Jane", std::nullopt, std::nullopt),
            QString::fromUtf8(viewerGolden));
}

TEST(GitHubActivityQueries, ViewerActivityCursorsGoToTheirOwnConnections) {
  QString both = QString::fromUtf8(viewerGolden);
  // The longer piece, with COMMENTED in it, picks out the paged reviews. The opinion field also
  // ends in DISMISSED but takes only the last review and has no cursor.
  both.replace(QStringLiteral("COMMENTED, DISMISSED], last: 100) {"),
               QStringLiteral("COMMENTED, DISMISSED], last: 100, before: \"R1\") {"));
  // Matches just the pull request's own comments, as those nested in a review are written
  // comments(first: 1). Both lists are read from their end with last, so the next page lies before
  // the cursor.
  both.replace(QStringLiteral("comments(last: 100) {"), QStringLiteral("comments(last: 100, before: \"C1\") {"));
  // The comments cursor is passed ahead of the reviews cursor. C1 and R1 differ so that a swap
  // would show.
  EXPECT_EQ(GitHubActivityQueries::viewerActivityField(pr("octo/app", 42), "p3", "Jane", QStringLiteral("C1"),
                                                       QStringLiteral("R1")),
            both);

  // With one cursor missing, that list is still in the query and simply starts from its newest
  // page.
  QString commentsOnly = QString::fromUtf8(viewerGolden);
  commentsOnly.replace(QStringLiteral("comments(last: 100) {"),
                       QStringLiteral("comments(last: 100, before: \"C1\") {"));
  EXPECT_EQ(
      GitHubActivityQueries::viewerActivityField(pr("octo/app", 42), "p3", "Jane", QStringLiteral("C1"), std::nullopt),
      commentsOnly);
}

TEST(GitHubActivityQueries, InsertedValuesAreJsonStringLiterals) {
  // The expected literals include their surrounding quotes. Quotes, backslashes and control
  // characters are escaped, while braces, parentheses and non-ASCII letters stay as they are,
  // since they have no special meaning inside a string.
  const struct {
    const char *label;
    QString value;
    const char *literal;
  } cases[] = {
      {"plain", QStringLiteral("octo"), R"("octo")"},
      {"quote", QStringLiteral("a\"b"), R"("a\"b")"},
      {"backslash", QStringLiteral("a\\b"), R"("a\\b")"},
      {"line feed and tab", QStringLiteral("a\nb\tc"), R"("a\nb\tc")"},
      {"control character", QString(QChar(0x01)), R"("\u0001")"},
      {"closing brace and parenthesis", QStringLiteral(") { viewer { login } }"), R"(") { viewer { login } }")"},
      {"non-ASCII", QStringLiteral("ünï"), "\"ünï\""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(GitHubActivityQueries::literal(c.value), QString::fromUtf8(c.literal));
  }
  // A login and a cursor with a quote cannot end their string early.
  const QString field = GitHubActivityQueries::activityField(pr("octo/app", 1), "p0", QStringLiteral("x\") { a }"),
                                                             noon(), QStringLiteral("c\"d"));
  EXPECT_TRUE(field.contains(QStringLiteral(R"(author: "x\") { a }", states)")));
  EXPECT_TRUE(field.contains(QStringLiteral(R"(after: "c\"d",)")));
  const QString viewerField = GitHubActivityQueries::viewerActivityField(
      pr("octo/app", 1), "p0", QStringLiteral("a\\b"), QStringLiteral("\"c"), std::nullopt);
  // The login is written twice, once for the opinion and once for the paged reviews, and both
  // places need the escaping.
  EXPECT_EQ(viewerField.count(QStringLiteral(R"(author: "a\\b")")), 2);
  EXPECT_TRUE(viewerField.contains(QStringLiteral(R"(before: "\"c")")));
}

TEST(GitHubActivityQueries, RepositoryTextsThatAreNotOwnerSlashNameGiveThePlaceholder) {
  // The placeholder keeps the alias it is given, here p7, but nothing of the login, the time or
  // the cursors.
  const QString placeholder = QStringLiteral(R"(p7: repository(owner: "", name: "") { name })");
  EXPECT_EQ(GitHubActivityQueries::placeholderField("p7"), placeholder);
  // Split at the slash with empty pieces dropped, these give one, one, three, no and no pieces.
  // Only exactly two pieces name a repository.
  for (const char *repo : {"app", "/app", "a/b/c", "", "//"}) {
    SCOPED_TRACE(repo);
    EXPECT_EQ(GitHubActivityQueries::activityField(pr(repo, 1), "p7", "v", noon(), QStringLiteral("c")), placeholder);
    EXPECT_EQ(
        GitHubActivityQueries::viewerActivityField(pr(repo, 1), "p7", "v", QStringLiteral("c"), QStringLiteral("r")),
        placeholder);
  }
  // Empty pieces are dropped: owner//name still counts as two pieces.
  EXPECT_TRUE(GitHubActivityQueries::activityField(pr("octo//app", 1), "p0", "v", noon(), std::nullopt)
                  .startsWith(QStringLiteral(R"(p0: repository(owner: "octo", name: "app") {)")));
}

TEST(GitHubActivityQueries, DocumentWrapsTheFields) {
  // The wrapper adds the operation name and the braces and leaves the line breaks between fields
  // alone. It declares no variables, because the fields already carry their values.
  EXPECT_EQ(GitHubActivityQueries::document(QStringLiteral("a\nb")),
            QStringLiteral("query NotificationActivity { a\nb }"));
}
