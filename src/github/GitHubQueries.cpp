/*
 * Builds the texts of the GraphQL queries line by line with explicit indentation. Outside values
 * do not enter the texts; they travel as variables. The search text is fixed and built once, while
 * the required-checks text grows with the number of pull requests, one aliased block for each. The
 * selected field names must match the keys that the decode() methods read, so both sides have to
 * change together.
 */
#include "github/GitHubQueries.h"

#include <QStringList>

#include <utility>
#include <vector>

namespace zorvane::GitHubQueries {

namespace {

// Lines given with their indentation, joined by line feeds.
QString indented(const std::vector<std::pair<int, QString>> &lines) {
  QStringList out;
  for (const auto &[spaces, text] : lines)
    out << QString(spaces, QLatin1Char(' ')) + text;
  // Line feeds go between the lines only, so the result has none at its end and the caller chooses
  // how to join blocks.
  return out.join(QLatin1Char('\n'));
}

// The index appears in the alias and in each variable: index 1 gives "p1: repository(owner:
// $owner1, name: $repo1) {". Without distinct aliases, repository fields with different arguments
// would conflict within one query.
QString requiredChecksBlock(int index) {
  const QString i = QString::number(index);
  return indented({
      {0, QStringLiteral("p") + i + QStringLiteral(": repository(owner: $owner") + i + QStringLiteral(", name: $repo") +
              i + QStringLiteral(") {")},
      {2, QStringLiteral("pullRequest(number: $number") + i + QStringLiteral(") {")},
      {4, QStringLiteral("headRefOid")},
      {4, QStringLiteral("statusCheckRollup {")},
      {6, QStringLiteral("state")},
      {6, QStringLiteral("contexts(first: 100) {")},
      {8, QStringLiteral("totalCount")},
      {8, QStringLiteral("pageInfo { hasNextPage }")},
      {8, QStringLiteral("nodes {")},
      {10, QStringLiteral("... on CheckRun { status conclusion isRequired(pullRequestNumber: $number") + i +
               QStringLiteral(") }")},
      {10, QStringLiteral("... on StatusContext { state isRequired(pullRequestNumber: $number") + i +
               QStringLiteral(") }")},
      {8, QStringLiteral("}")},
      {6, QStringLiteral("}")},
      {4, QStringLiteral("}")},
      {2, QStringLiteral("}")},
      {0, QStringLiteral("}")},
  });
}

} // namespace

QString pullRequestSearch() {
  // $after is nullable, so the first page can leave it out. No isRequired is selected here, so
  // GitHubStatusCheckRollup::summary() finds these checks unmarked and counts all of them. The
  // checks need hasNextPage but no endCursor, because summary() only asks whether more exist.
  static const QString text = indented({
      {0, QStringLiteral("query PullRequests($search: String!, $after: String) {")},
      {2, QStringLiteral("viewer { login }")},
      {2, QStringLiteral("search(query: $search, type: ISSUE, first: 100, after: $after) {")},
      {4, QStringLiteral("nodes {")},
      {6, QStringLiteral("... on PullRequest {")},
      {8,
       QStringLiteral("number title url isDraft createdAt updatedAt reviewDecision headRefName headRefOid baseRefOid "
                      "changedFiles")},
      {8, QStringLiteral("repository { nameWithOwner isArchived }")},
      {8, QStringLiteral("author { login avatarUrl(size: 128) }")},
      {8, QStringLiteral("labels(first: 100) { nodes { name } }")},
      {8, QStringLiteral("assignees(first: 20) { nodes { login } }")},
      {8, QStringLiteral("comments { totalCount }")},
      {8, QStringLiteral("reviewRequests(first: 20) {")},
      {10, QStringLiteral("nodes {")},
      {12, QStringLiteral("requestedReviewer {")},
      {14, QStringLiteral("... on User { login }")},
      {14, QStringLiteral("... on Team { slug organization { login } }")},
      {12, QStringLiteral("}")},
      {10, QStringLiteral("}")},
      {8, QStringLiteral("}")},
      {8, QStringLiteral("statusCheckRollup {")},
      {10, QStringLiteral("state")},
      {10, QStringLiteral("contexts(first: 100) {")},
      {12, QStringLiteral("totalCount")},
      {12, QStringLiteral("pageInfo { hasNextPage }")},
      {12, QStringLiteral("nodes {")},
      {14, QStringLiteral("... on CheckRun { status conclusion }")},
      {14, QStringLiteral("... on StatusContext { state }")},
      {12, QStringLiteral("}")},
      {10, QStringLiteral("}")},
      {8, QStringLiteral("}")},
      {6, QStringLiteral("}")},
      {4, QStringLiteral("}")},
      {4, QStringLiteral("pageInfo { hasNextPage endCursor }")},
      {2, QStringLiteral("}")},
      {0, QStringLiteral("}")},
  });
  return text;
}

QString organizations() {
  return QStringLiteral("query Organizations { viewer { organizations(first: 100) { nodes { login } } } }");
}

// Needs a count of at least 1, since GraphQL allows neither empty parentheses nor an empty
// selection. Count 2 declares $owner0, $repo0, $number0, $owner1, $repo1 and $number1 and selects
// p0 and p1.
QString requiredChecks(int count) {
  QStringList declarations;
  QStringList blocks;
  for (int index = 0; index < count; ++index) {
    const QString i = QString::number(index);
    declarations << QStringLiteral("$owner") + i + QStringLiteral(": String!, $repo") + i +
                        QStringLiteral(": String!, $number") + i + QStringLiteral(": Int!");
    blocks << requiredChecksBlock(index);
  }
  return QStringLiteral("query RequiredChecks(") + declarations.join(QStringLiteral(", ")) + QStringLiteral(") { ") +
         blocks.join(QLatin1Char('\n')) + QStringLiteral(" }");
}

} // namespace zorvane::GitHubQueries
