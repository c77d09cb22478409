/*
 * Builds the GraphQL text for two kinds of pull-request query: the activity timeline, paged
 * forwards, and the viewer's own reviews and comments, paged backwards. Both builders split the
 * repository text, open the field with header(), then append fixed pieces and inserted literals in
 * strict order, because each piece ends exactly where the next value belongs. The finished fields
 * can be joined and wrapped by document(). Nothing is sent here.
 */
#include "github/GitHubActivityQueries.h"

#include "platform/Json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

namespace zorvane::GitHubActivityQueries {

namespace {

struct OwnerAndName {
  QString owner;
  QString name;
};

// Empty pieces are dropped before counting, so "/acme//core/" still gives "acme" and "core", while
// "acme" or "a/b/c" gives none. Both parts are therefore never empty.
std::optional<OwnerAndName> split(const QString &repo) {
  const QStringList pieces = repo.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  if (pieces.size() != 2)
    return std::nullopt;
  return OwnerAndName{pieces[0], pieces[1]};
}

// The argument list of pullRequest is left open after the number, so whatever follows must begin
// with ")", as activityTextA and the first piece of viewerActivityField do.
QString header(const QString &alias, const OwnerAndName &repository, qint64 number) {
  return alias + QStringLiteral(": repository(owner: ") + literal(repository.owner) + QStringLiteral(", name: ") +
         literal(repository.name) + QStringLiteral(") {\n  pullRequest(number: ") + QString::number(number);
}

// Ends inside the arguments of reviews, right where the viewer's literal is appended.
const QString activityTextA = QStringLiteral(") {\n"
                                             "    number title url isDraft createdAt updatedAt reviewDecision "
                                             "headRefName headRefOid state\n"
                                             "    repository { nameWithOwner isArchived }\n"
                                             "    author { login avatarUrl(size: 128) }\n"
                                             "    labels(first: 100) { nodes { name } }\n"
                                             "    assignees(first: 20) { nodes { login } }\n"
                                             "    comments { totalCount }\n"
                                             "    reviewRequests(first: 100) { nodes { requestedReviewer {\n"
                                             "      ... on User { login } ... on Team { slug organization { login } }\n"
                                             "    } } }\n"
                                             "    reviews(first: 1, author: ");

// Continues after the viewer's literal and ends where the date literal for since goes. PENDING is
// not among the states, so a review not yet submitted is not counted.
const QString activityTextB =
    QStringLiteral(", states: [APPROVED, CHANGES_REQUESTED, COMMENTED, DISMISSED]) { totalCount }\n"
                   "    headCommit: commits(last: 1) { nodes { commit { committer { user { login } } "
                   "author { user { login } } } } }\n"
                   "    timelineItems(first: 100, since: ");

// Follows the date or the optional after argument and closes all the braces opened before it. The
// item types, the fragments and the type names tested in GitHubActivityItem::events belong
// together: a type listed without a fragment would come back without an id, and decoding that node
// fails the whole array.
const QString activityTextC = QStringLiteral(",\n"
                                             "      itemTypes: [ISSUE_COMMENT, PULL_REQUEST_REVIEW, "
                                             "REVIEW_REQUESTED_EVENT, READY_FOR_REVIEW_EVENT, MERGED_EVENT, "
                                             "CLOSED_EVENT, REOPENED_EVENT]) {\n"
                                             "      pageInfo { hasNextPage endCursor }\n"
                                             "      nodes {\n"
                                             "        __typename\n"
                                             "        ... on IssueComment { id createdAt body author { login } }\n"
                                             "        ... on PullRequestReview { id submittedAt state body "
                                             "author { login } }\n"
                                             "        ... on ReviewRequestedEvent { id createdAt actor { login } "
                                             "requestedReviewer {\n"
                                             "          ... on User { login } ... on Team { slug organization "
                                             "{ login } }\n"
                                             "        } }\n"
                                             "        ... on ReadyForReviewEvent { id createdAt actor { login } }\n"
                                             "        ... on MergedEvent { id createdAt actor { login } }\n"
                                             "        ... on ClosedEvent { id createdAt actor { login } }\n"
                                             "        ... on ReopenedEvent { id createdAt actor { login } }\n"
                                             "      }\n"
                                             "    }\n"
                                             "  }\n"
                                             "}");

// Brings its own leading comma, so without a cursor the argument list stays valid and asks for the
// newest page.
QString before(const std::optional<QString> &cursor) {
  return cursor ? QStringLiteral(", before: ") + literal(*cursor) : QString();
}

} // namespace

QString document(const QString &fields) {
  return QStringLiteral("query NotificationActivity { ") + fields + QStringLiteral(" }");
}

QString literal(const QString &text) {
  // The JSON writer only takes containers: write a one-element array and keep its element.
  const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
  // Cuts off the array's brackets: the compact form ["a\"b"] becomes "a\"b", with quotes and
  // escapes kept.
  return QString::fromUtf8(array.mid(1, array.size() - 2));
}

QString placeholderField(const QString &alias) {
  // GraphQL wants a selection on an object, hence the name. The alias is still used, so the
  // document keeps a field for this pull request.
  return alias + QStringLiteral(": repository(owner: \"\", name: \"\") { name }");
}

QString activityField(const PullRequest &pullRequest, const QString &alias, const QString &viewer,
                      const QDateTime &since, const std::optional<QString> &after) {
  const std::optional<OwnerAndName> repository = split(pullRequest.repo);
  if (!repository)
    return placeholderField(alias);
  QString text = header(alias, *repository, pullRequest.number);
  text += activityTextA;
  text += literal(viewer);
  text += activityTextB;
  // The second of overlap keeps items on the boundary: since 12:00:00 asks from 11:59:59. Items
  // already seen may therefore come again with the same id.
  text += literal(json::writeIso8601(since.addSecs(-1)));
  if (after)
    text += QStringLiteral(", after: ") + literal(*after);
  text += activityTextC;
  return text;
}

QString viewerActivityField(const PullRequest &pullRequest, const QString &alias, const QString &viewer,
                            const std::optional<QString> &commentCursor, const std::optional<QString> &reviewCursor) {
  const std::optional<OwnerAndName> repository = split(pullRequest.repo);
  if (!repository)
    return placeholderField(alias);
  QString text = header(alias, *repository, pullRequest.number);
  // The alias opinion is needed because GraphQL does not allow two reviews fields with different
  // arguments under one name. COMMENTED is left out here, so an approval followed by a plain
  // comment review still yields APPROVED.
  text += QStringLiteral(") {\n    opinion: reviews(author: ") + literal(viewer);
  text += QStringLiteral(", states: [APPROVED, CHANGES_REQUESTED, DISMISSED], last: 1) { nodes { state } }\n"
                         "    reviews(author: ") +
          literal(viewer);
  // This second list does include COMMENTED. It is read from the end, so the startCursor of one
  // page is passed as reviewCursor to get the older page, as long as hasPreviousPage is true.
  text +=
      QStringLiteral(", states: [APPROVED, CHANGES_REQUESTED, COMMENTED, DISMISSED], last: 100") + before(reviewCursor);
  text += QStringLiteral(") {\n"
                         "      totalCount nodes { state bodyText comments(first: 1) { totalCount } }\n"
                         "      pageInfo { hasPreviousPage startCursor }\n"
                         "    }\n"
                         "    reviewThreads(first: 1) { totalCount }\n"
                         "    comments(last: 100") +
          before(commentCursor);
  // Unlike the reviews, the conversation comments are not filtered by author: the page holds
  // everyone's, and the viewer's must be found by login. Their cursor moves independently of the
  // review cursor.
  text += QStringLiteral(") {\n"
                         "      nodes { author { login } }\n"
                         "      pageInfo { hasPreviousPage startCursor }\n"
                         "    }\n"
                         "  }\n"
                         "}");
  return text;
}

} // namespace zorvane::GitHubActivityQueries
