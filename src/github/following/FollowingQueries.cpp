/*
 * Supplies the two GraphQL documents that runWatchedRepositories and runOpenPullRequests send page
 * after page, each asking for 100 nodes together with the hasNextPage and endCursor that
 * connectionPage and nextCursor read.
 */
#include "github/following/FollowingQueries.h"

#include <QStringList>

namespace zorvane::FollowingQueries {

// The list sits at data.viewer.watching, the path its reader walks. $after is nullable, so the
// first page can be sent without variables.
QString watchedRepositories() {
  return QStringLiteral("query WatchedRepositories($after: String) { viewer { watching(first: 100, after: $after) { "
                        "nodes { nameWithOwner } pageInfo { hasNextPage endCursor } } } }");
}

QString openPullRequests() {
  // Joined once, on the first call; later calls return the same shared text. $owner and $name are
  // non-null, so they must go along with each page, not just the first. Labels, assignees and
  // review requests are asked for up to 100 each, with no paging of their own.
  static const QString text =
      QStringList{
          QStringLiteral("query FollowingPullRequests($owner: String!, $name: String!, $after: String) {"),
          QStringLiteral("  repository(owner: $owner, name: $name) {"),
          QStringLiteral("    pullRequests(states: [OPEN], first: 100, after: $after, orderBy: {field: UPDATED_AT, "
                         "direction: DESC}) {"),
          QStringLiteral("      pageInfo { hasNextPage endCursor }"),
          QStringLiteral("      nodes {"),
          QStringLiteral("        number title url isDraft createdAt updatedAt reviewDecision headRefName headRefOid "
                         "baseRefOid changedFiles"),
          QStringLiteral("        repository { nameWithOwner isArchived }"),
          QStringLiteral("        author { login avatarUrl(size: 128) }"),
          QStringLiteral("        labels(first: 100) { nodes { name } }"),
          QStringLiteral("        assignees(first: 100) { nodes { login } }"),
          QStringLiteral("        comments { totalCount }"),
          QStringLiteral("        reviewRequests(first: 100) { nodes { requestedReviewer {"),
          QStringLiteral("          ... on User { login } ... on Team { slug organization { login } }"),
          QStringLiteral("        } } }"),
          QStringLiteral("      }"),
          QStringLiteral("    }"),
          QStringLiteral("  }"),
          QStringLiteral("}"),
      }
          .join(QLatin1Char('\n'));
  return text;
}

} // namespace zorvane::FollowingQueries
