#include "github/GitHubQueries.h"

#include <gtest/gtest.h>

#include "support/GraphQLDocuments.h"

using namespace zorvane;

// Every document the client core can send, for the schema check.
TEST(GraphQLDocuments, Client) {
  test::emitGraphQLDocument(QStringLiteral("client-pull-request-search"), GitHubQueries::pullRequestSearch());
  test::emitGraphQLDocument(QStringLiteral("client-organizations"), GitHubQueries::organizations());
  test::emitGraphQLDocument(QStringLiteral("client-required-checks-batch-of-2"), GitHubQueries::requiredChecks(2));
}
