/*
 * Builds the GraphQL documents of the activity queries and hands each one to
 * test::emitGraphQLDocument() under its own name. The field builders give one piece per pull
 * request, named p0, p1 and so on to keep the pieces of a batch apart, and document() wraps the
 * joined pieces. First reads pass no cursor; follow-up reads pass one.
 */
#include "github/GitHubActivityQueries.h"

#include <QStringList>

#include <gtest/gtest.h>

#include "support/GraphQLDocuments.h"
#include "support/PullRequestFixtures.h"

using namespace zorvane;

// Every document the activity part can send, for the schema check.
TEST(GraphQLDocuments, Activity) {
  const PullRequest first = test::makePullRequest(QStringLiteral("octo/app"), 42);
  const PullRequest second = test::makePullRequest(QStringLiteral("octo/lib"), 7);
  // Has no slash and so no owner and name to split; it covers such an entry in the middle of a
  // batch with ordinary ones.
  const PullRequest notARepository = test::makePullRequest(QStringLiteral("octo"), 1);
  const QDateTime since = test::fixtureNow();
  const QString viewer = QStringLiteral("jane");
  using namespace GitHubActivityQueries;

  const QStringList batch{activityField(first, "p0", viewer, since, std::nullopt),
                          activityField(second, "p1", viewer, since, std::nullopt),
                          activityField(notARepository, "p2", viewer, since, std::nullopt)};
  test::emitGraphQLDocument(QStringLiteral("activity-batch"), document(batch.join(QLatin1Char('\n'))));
  test::emitGraphQLDocument(QStringLiteral("activity-follow-up-page"),
                            document(activityField(first, "p0", viewer, since, QStringLiteral("Y3Vyc29yOjE="))));

  const QStringList viewerBatch{viewerActivityField(first, "p0", viewer, std::nullopt, std::nullopt),
                                viewerActivityField(second, "p1", viewer, std::nullopt, std::nullopt)};
  test::emitGraphQLDocument(QStringLiteral("viewer-activity-batch"), document(viewerBatch.join(QLatin1Char('\n'))));
  // The viewer's activity takes two separate cursors. The batch above leaves both out and this
  // document sets both, so each form gets emitted.
  test::emitGraphQLDocument(
      QStringLiteral("viewer-activity-follow-up"),
      document(viewerActivityField(first, "p0", viewer, QStringLiteral("Y29tbWVudA=="), QStringLiteral("cmV2aWV3"))));
  test::emitGraphQLDocument(QStringLiteral("activity-placeholder"), document(placeholderField("p0")));
}
