/*
 * Exercises the paged pull request search against a fake transport: the exact query sent, the
 * cursor passed between pages, the limit of twenty pages, and the ways a search can fail. Answers
 * are queued in request order before the search runs. Unlike the team lookup, the search is all or
 * nothing: a failure on a later page throws and the earlier pages are lost. Nodes that cannot form
 * a pull request are merely skipped.
 */
#include "github/GitHubAPIClient.h"

#include "auth/GitHubAuthError.h"
#include "platform/HttpTransportError.h"

#include <gtest/gtest.h>

#include "GitHubTestData.h"
#include "support/RunTask.h"

using namespace zorvane;
using namespace zorvane::test;

namespace {

// The search query as GitHub must receive it: 35 lines, no final line feed.
const char *const searchQueryGolden = R"(query PullRequests($search: String!, $after: String) {
  viewer { login }
  search(query: $search, type: ISSUE, first: 100, after: $after) {
    nodes {
      ... on PullRequest {
        number title url isDraft createdAt updatedAt reviewDecision headRefName headRefOid baseRefOid changedFiles
        repository { nameWithOwner isArchived }
        author { login avatarUrl(size: 128) }
        labels(first: 100) { nodes { name } }
        assignees(first: 20) { nodes { login } }
        comments { totalCount }
        reviewRequests(first: 20) {
          nodes {
            requestedReviewer {
              ... on User { login }
              ... on Team { slug organization { login } }
            }
          }
        }
        statusCheckRollup {
          state
          contexts(first: 100) {
            totalCount
            pageInfo { hasNextPage }
            nodes {
              ... on CheckRun { status conclusion }
              ... on StatusContext { state }
            }
          }
        }
      }
    }
    pageInfo { hasNextPage endCursor }
  }
})";

// Runs a search that must fail with an E and returns that error for inspection. An error of
// another type passes through, and a search that succeeds ends in the runtime_error below, so
// either mistake fails the calling test.
template <class E> E searchFailure(const GitHubAPIClient &client) {
  try {
    runTask(client.fetch(QStringLiteral("is:pr is:open")));
  } catch (const E &error) {
    return error;
  }
  throw std::runtime_error("the search did not fail as expected");
}

// Gives count nodes numbered upwards from the first argument, so numbered(3, 1) holds just pull
// request 3.
QJsonArray numbered(int from, int count) {
  QJsonArray nodes;
  for (int i = 0; i < count; ++i)
    nodes.append(prNode(from + i));
  return nodes;
}

} // namespace

TEST(GitHubSearch, FirstPageRequestFollowsTheConventions) {
  ClientFixture f;
  f.transport->enqueue(FakeHttpTransport::json(200, searchPage(numbered(1, 2), false)));
  const auto result = runTask(f.client.fetch(QStringLiteral("is:pr author:@me")));

  EXPECT_EQ(result.login, QStringLiteral("Viewer"));
  ASSERT_EQ(result.pullRequests.size(), 2u);
  ASSERT_EQ(f.transport->requests().size(), 1u);
  const HttpRequest &request = f.transport->request(0);
  EXPECT_EQ(request.method, QByteArray("POST"));
  EXPECT_EQ(request.url, QUrl(QStringLiteral("https://api.github.com/graphql")));
  EXPECT_EQ(request.timeout, std::chrono::seconds(60));
  // Looked up in lower case here and in mixed case by the other tests, so header names must match
  // regardless of case.
  EXPECT_EQ(request.headers.value("authorization"), QByteArray("Bearer tok"));
  EXPECT_EQ(request.headers.value("content-type"), QByteArray("application/json"));
  const QJsonObject body = bodyOf(request);
  // Compared character by character with the expected text, so even a change of whitespace in the
  // query has to be made in both places.
  EXPECT_EQ(body.value("query").toString(), QString::fromUtf8(searchQueryGolden));
  // No "after" at all on the first page, not even null.
  EXPECT_EQ(body.value("variables").toObject(), QJsonObject({{"search", "is:pr author:@me"}}));
}

TEST(GitHubSearch, PagesUseOneTokenTheCursorAndTheFirstLogin) {
  ClientFixture f;
  f.transport->enqueue(FakeHttpTransport::json(200, searchPage(numbered(1, 2), true, "c1", "First")));
  // The same pull request again on page 2, and another login.
  QJsonArray second = numbered(3, 1);
  // Page 2 thus holds 3 and 1, the latter a repeat from page 1.
  second.append(prNode(1));
  f.transport->enqueue(FakeHttpTransport::json(200, searchPage(second, false, QJsonValue(), "Second")));

  const auto result = runTask(f.client.fetch(QStringLiteral("q")));
  EXPECT_EQ(result.login, QStringLiteral("First"));
  std::vector<int> numbers;
  for (const auto &pr : result.pullRequests)
    numbers.push_back(pr.number);
  // A repeated pull request keeps its first position: 1, 2 from page 1, then 3, with the second 1
  // dropped.
  EXPECT_EQ(numbers, (std::vector<int>{1, 2, 3}));
  // The token is fetched once per search and reused for the second page.
  EXPECT_EQ(*f.tokenCalls, 1);
  ASSERT_EQ(f.transport->requests().size(), 2u);
  EXPECT_EQ(bodyOf(f.transport->request(1)).value("variables").toObject().value("after").toString(),
            QStringLiteral("c1"));
}

TEST(GitHubSearch, TwentiethPageWithMoreFailsWithoutAPartialResult) {
  ClientFixture f;
  // Every request gets the same page, which claims that more follow, so paging can end only
  // through the limit.
  f.transport->route(
      [](const HttpRequest &) { return true; },
      [](const HttpRequest &) { return FakeHttpTransport::json(200, searchPage(numbered(1, 1), true, "next")); });
  // The search throws instead of returning a shortened list, so callers never take a cut-off
  // result for the full one.
  EXPECT_EQ(searchFailure<GitHubAuthError>(f.client).value(), GitHubAuthError::invalidResponse);
  EXPECT_EQ(f.transport->requests().size(), 20u);
}

// Reaching page 20 is no error by itself; it becomes one only if that page announces another.
TEST(GitHubSearch, TwentiethPageThatEndsSucceeds) {
  ClientFixture f;
  // Pages 1 to 19 each carry one distinct pull request and a cursor; page 20, queued after the
  // loop, says that it is the last.
  for (int page = 1; page < 20; ++page)
    f.transport->enqueue(
        FakeHttpTransport::json(200, searchPage(numbered(page, 1), true, QStringLiteral("c%1").arg(page))));
  f.transport->enqueue(FakeHttpTransport::json(200, searchPage(numbered(20, 1), false)));
  EXPECT_EQ(runTask(f.client.fetch(QStringLiteral("q"))).pullRequests.size(), 20u);
}

// A page that announces more but gives no usable cursor cannot be continued. Asking again without
// one would fetch the first page anew.
TEST(GitHubSearch, NextPageWithoutCursorFails) {
  const QJsonValue cursors[] = {QJsonValue(QJsonValue::Null), QJsonValue(""), QJsonValue(QJsonValue::Undefined)};
  for (const QJsonValue &cursor : cursors) {
    SCOPED_TRACE(cursor.isUndefined() ? "missing" : cursor.isNull() ? "null" : "empty");
    ClientFixture f;
    // The first page is sound, so the failure must come from the second, as the count of two
    // requests confirms.
    f.transport->enqueue(FakeHttpTransport::json(200, searchPage(numbered(1, 1), true, "c1")));
    f.transport->enqueue(FakeHttpTransport::json(200, searchPage(numbered(2, 1), true, cursor)));
    EXPECT_EQ(searchFailure<GitHubAuthError>(f.client).value(), GitHubAuthError::invalidResponse);
    EXPECT_EQ(f.transport->requests().size(), 2u);
  }
}

// GraphQL can send data and errors together under status 200. Usable data is preferred, then the
// first error message, and without either the answer is invalid.
TEST(GitHubSearch, DataAndErrors) {
  const QJsonArray twoErrors{QJsonObject{{"message", "first problem"}}, QJsonObject{{"message", "second"}}};
  {
    SCOPED_TRACE("complete data wins over errors");
    ClientFixture f;
    QJsonObject answer = searchPage(numbered(1, 1), false);
    answer.insert("errors", twoErrors);
    f.transport->enqueue(FakeHttpTransport::json(200, answer));
    EXPECT_EQ(runTask(f.client.fetch(QStringLiteral("q"))).pullRequests.size(), 1u);
  }
  {
    SCOPED_TRACE("null data with errors");
    ClientFixture f;
    f.transport->enqueue(FakeHttpTransport::json(200, QJsonObject{{"data", QJsonValue::Null}, {"errors", twoErrors}}));
    // Of the two errors, only the first message reaches the caller.
    EXPECT_EQ(searchFailure<GitHubGraphQLError>(f.client).message(), QStringLiteral("first problem"));
  }
  // Null data with no errors key, null data with an empty error list, and data that lacks the
  // search part. None offers a message to show, so all three end as invalidResponse.
  const QJsonObject withoutErrors[] = {QJsonObject{{"data", QJsonValue::Null}},
                                       QJsonObject{{"data", QJsonValue::Null}, {"errors", QJsonArray()}},
                                       QJsonObject{{"data", QJsonObject{{"viewer", QJsonObject{{"login", "v"}}}}}}};
  for (const QJsonObject &answer : withoutErrors) {
    SCOPED_TRACE(QJsonDocument(answer).toJson(QJsonDocument::Compact).toStdString());
    ClientFixture f;
    f.transport->enqueue(FakeHttpTransport::json(200, answer));
    EXPECT_EQ(searchFailure<GitHubAuthError>(f.client).value(), GitHubAuthError::invalidResponse);
  }
}

TEST(GitHubSearch, Failures) {
  {
    SCOPED_TRACE("token error passes unchanged and nothing is sent");
    ClientFixture f;
    // The error raised by the token source reaches the caller as it is, not recast as
    // invalidResponse.
    EXPECT_EQ(searchFailure<GitHubAuthError>(f.clientWithoutToken()).value(), GitHubAuthError::authorizationDenied);
    EXPECT_TRUE(f.transport->requests().empty());
  }
  {
    SCOPED_TRACE("status outside 2xx");
    ClientFixture f;
    f.transport->enqueue(FakeHttpTransport::json(200, searchPage(numbered(1, 1), true, "c1")));
    // The body would decode as a proper last page, so the 502 status alone must cause the failure,
    // even after a good first page.
    f.transport->enqueue(FakeHttpTransport::json(502, searchPage(numbered(2, 1), false)));
    EXPECT_EQ(searchFailure<GitHubAuthError>(f.client).value(), GitHubAuthError::invalidResponse);
  }
  {
    SCOPED_TRACE("not HTTP");
    ClientFixture f;
    // Left at its defaults apart from a valid body, so the missing HTTP status is what gets it
    // refused.
    HttpResponse notHttp;
    notHttp.body = QJsonDocument(searchPage(numbered(1, 1), false)).toJson();
    f.transport->enqueue(notHttp);
    EXPECT_EQ(searchFailure<GitHubAuthError>(f.client).value(), GitHubAuthError::invalidResponse);
  }
  {
    SCOPED_TRACE("transport error passes unchanged");
    ClientFixture f;
    f.transport->enqueue(FakeHttpTransport::error(HttpTransportError::Kind::NotConnected));
    EXPECT_EQ(searchFailure<HttpTransportError>(f.client).kind(), HttpTransportError::Kind::NotConnected);
  }
  {
    SCOPED_TRACE("a wrong type anywhere fails the decoding");
    ClientFixture f;
    QJsonObject node = prNode(1);
    // A string where a number belongs. The field is optional, so leaving it out would be fine, but
    // a wrong type fails the whole search and not just this node.
    node.insert("changedFiles", "many");
    f.transport->enqueue(FakeHttpTransport::json(200, searchPage(QJsonArray{node}, false)));
    // No exception here means that the helper caught exactly a DecodingError, since anything else
    // would escape it.
    EXPECT_NO_THROW(searchFailure<json::DecodingError>(f.client));
  }
  {
    SCOPED_TRACE("a date that is not ISO 8601 fails the decoding");
    ClientFixture f;
    QJsonObject node = prNode(1);
    // A date without a time does not count as a full timestamp.
    node.insert("createdAt", "2024-04-01");
    f.transport->enqueue(FakeHttpTransport::json(200, searchPage(QJsonArray{node}, false)));
    EXPECT_NO_THROW(searchFailure<json::DecodingError>(f.client));
  }
}

TEST(GitHubSearch, NodesThatAreNotPullRequestsAreSkipped) {
  ClientFixture f;
  QJsonObject deletedAuthor = prNode(2);
  // A null author removes the pull request from the result, because a model needs an author login.
  deletedAuthor.insert("author", QJsonValue::Null);
  QJsonObject noRepositoryName = prNode(3);
  noRepositoryName.insert("repository", QJsonObject{{"isArchived", true}});
  // The unusable nodes sit between 1 and 4, so the checks below also show that skipping neither
  // stops the page early nor disturbs the order.
  const QJsonArray nodes{prNode(1), QJsonValue::Null, QJsonObject(), deletedAuthor, noRepositoryName, prNode(4)};
  f.transport->enqueue(FakeHttpTransport::json(200, searchPage(nodes, false)));
  const auto result = runTask(f.client.fetch(QStringLiteral("q")));
  ASSERT_EQ(result.pullRequests.size(), 2u);
  EXPECT_EQ(result.pullRequests[0].number, 1);
  EXPECT_EQ(result.pullRequests[1].number, 4);
}
