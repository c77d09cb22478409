#include "github/following/FollowingQueries.h"

#include <gtest/gtest.h>

#include "support/GraphQLDocuments.h"

using namespace zorvane;

// Every document the following client can send, for the schema check.
TEST(GraphQLDocuments, Following) {
  test::emitGraphQLDocument(QStringLiteral("following-watched-repositories"), FollowingQueries::watchedRepositories());
  test::emitGraphQLDocument(QStringLiteral("following-open-pull-requests"), FollowingQueries::openPullRequests());
}
