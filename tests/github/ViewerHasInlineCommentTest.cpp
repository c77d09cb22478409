/*
 * Tests viewerHasInlineComment, which reads a pull request's review comments over REST, newest
 * first, until it meets the viewer's login or a page with fewer than 100 comments. A finished scan
 * stores true or false in a cache, and a failed one throws and stores nothing. The tests therefore
 * look at the answer, the number of requests and the cache entry together.
 */
#include "github/GitHubActivityClient.h"

#include "auth/GitHubAuthError.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

#include "ActivityTestData.h"
#include "support/RunTask.h"

using namespace zorvane;
using test::FakeHttpTransport;
using test::reviewCommentsPage;

namespace {

bool scan(test::ActivityFixture &f, const PullRequest &pr, const QString &viewer = QStringLiteral("Jane"),
          const QString &token = QStringLiteral("tok")) {
  return test::runTask(f.client.viewerHasInlineComment(pr, viewer, token));
}

// False means either that nothing was thrown or that the auth error had another value. Exceptions
// of other types pass through and fail the test.
bool failsAsInvalidResponse(test::ActivityFixture &f, const PullRequest &pr) {
  try {
    scan(f, pr);
  } catch (const GitHubAuthError &error) {
    return error.value() == GitHubAuthError::invalidResponse;
  }
  return false;
}

// Looks the entry up as "jane" although scan asks as "Jane", so a hit also shows that the key
// ignores letter case. nullopt means nothing is stored, which is not the same as a stored false.
std::optional<bool> cached(const test::ActivityFixture &f, const PullRequest &pr,
                           const QString &token = QStringLiteral("tok")) {
  return f.client.viewerInlineCommentCache()->value(
      ViewerInlineCommentCache::Key::make(token, QStringLiteral("jane"), pr));
}

} // namespace

TEST(ViewerHasInlineComment, ScansNewestFirstPageByPageUntilTheViewersComment) {
  test::ActivityFixture f;
  const PullRequest pr = test::activityPR(7);
  // A full page of 100 without the viewer leads to the next page, so the match on the third takes
  // exactly three requests.
  f.transport->enqueue(reviewCommentsPage(100));
  f.transport->enqueue(reviewCommentsPage(100));
  f.transport->enqueue(reviewCommentsPage(30, {"bob", "JANE"}));
  EXPECT_TRUE(scan(f, pr));

  ASSERT_EQ(f.transport->requests().size(), 3u);
  for (int page = 1; page <= 3; ++page) {
    SCOPED_TRACE(page);
    const HttpRequest &request = f.transport->request(page - 1);
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.url.path(), QStringLiteral("/repos/acme/web/pulls/7/comments"));
    EXPECT_EQ(request.url.query(), QStringLiteral("per_page=100&page=%1&sort=created&direction=desc").arg(page));
    EXPECT_EQ(request.headers.value("Authorization"), QByteArray("Bearer tok"));
    EXPECT_EQ(request.headers.value("Accept"), QByteArray("application/vnd.github+json"));
    EXPECT_EQ(request.headers.value("X-GitHub-Api-Version"), QByteArray("2022-11-28"));
  }
  EXPECT_EQ(cached(f, pr), true);
  // Answered from the cache: no further request, also for the viewer in another letter case.
  EXPECT_TRUE(scan(f, pr, QStringLiteral("jane")));
  EXPECT_EQ(f.transport->requests().size(), 3u);
}

TEST(ViewerHasInlineComment, AShortPageWithoutTheViewerAnswersFalseAndStoresIt) {
  const struct {
    const char *label;
    // Exactly 100 comments do not show that the list has ended, so that row needs a second, empty
    // page. A null or absent user or login is simply not the viewer and causes no failure.
    std::vector<HttpResponse> pages;
  } cases[] = {
      {"empty first page", {reviewCommentsPage(0)}},
      {"exactly one full page, then an empty one", {reviewCommentsPage(100), reviewCommentsPage(0)}},
      {"comments without user or login",
       {FakeHttpTransport::response(200, R"([{"user":null},{"user":{"login":null}},{"user":{}},{}])")}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    test::ActivityFixture f;
    for (const auto &page : c.pages)
      f.transport->enqueue(page);
    EXPECT_FALSE(scan(f, test::activityPR(1)));
    EXPECT_EQ(f.transport->requests().size(), c.pages.size());
    EXPECT_EQ(cached(f, test::activityPR(1)), false);
  }
}

TEST(ViewerHasInlineComment, AChangedPullRequestOrAnotherTokenScansAgain) {
  test::ActivityFixture f;
  PullRequest pr = test::activityPR(1);
  f.transport->route(FakeHttpTransport::pathIs("/repos/acme/web/pulls/1/comments"),
                     [](const HttpRequest &) { return reviewCommentsPage(1, {"jane"}); });
  EXPECT_TRUE(scan(f, pr));
  EXPECT_TRUE(scan(f, pr));
  EXPECT_EQ(f.transport->requests().size(), 1u);
  // The update time is part of the cache key, so one second more makes the stored answer
  // unreachable. The requests go from 1 to 2 here, and to 3 with the other token.
  pr.updatedAt = pr.updatedAt.addSecs(1);
  EXPECT_TRUE(scan(f, pr));
  EXPECT_EQ(f.transport->requests().size(), 2u);
  EXPECT_TRUE(scan(f, pr, QStringLiteral("Jane"), QStringLiteral("other-token")));
  EXPECT_EQ(f.transport->requests().size(), 3u);
}

TEST(ViewerHasInlineComment, FailuresStoreNothingAndTheNextCallScansAgain) {
  const struct {
    const char *label;
    HttpResponse answer;
  } cases[] = {
      {"status 404", FakeHttpTransport::response(404, "{}")},
      {"status 500", FakeHttpTransport::response(500, "[]")},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    test::ActivityFixture f;
    f.transport->enqueue(c.answer);
    EXPECT_TRUE(failsAsInvalidResponse(f, test::activityPR(1)));
    EXPECT_EQ(cached(f, test::activityPR(1)), std::nullopt);
  }
  // The whole page decodes before it is read: a match ahead of a bad comment answers nothing.
  for (const char *body : {R"({"message":"x"})", R"([1])", R"([{"user":"jane"}])", R"([{"user":{"login":3}}])",
                           R"([{"user":{"login":"Jane"}}, 5])", R"([{"user":{"login":"Jane"}}, {"user":{"login":3}}])",
                           R"([{"user":{"login":"Jane"}}, {"user":[]}])"}) {
    SCOPED_TRACE(body);
    test::ActivityFixture f;
    f.transport->enqueue(FakeHttpTransport::response(200, body));
    // A body that does not decode keeps its own error type, whereas a bad status becomes
    // invalidResponse.
    EXPECT_THROW(scan(f, test::activityPR(1)), json::DecodingError);
    EXPECT_EQ(cached(f, test::activityPR(1)), std::nullopt);
  }
}

TEST(ViewerHasInlineComment, APausedGateFailsWithoutARequestAndALaterCallScans) {
  test::ActivityFixture f;
  f.gate->record(HttpHeaders{{"X-RateLimit-Remaining", "0"},
                             {"X-RateLimit-Reset", QByteArray::number(f.clock.now().toSecsSinceEpoch() + 60)}});
  EXPECT_TRUE(failsAsInvalidResponse(f, test::activityPR(1)));
  EXPECT_TRUE(f.transport->requests().empty());
  // Reaches the reset time exactly, which is enough to open the gate. The refused call stored no
  // answer, so this one has to scan.
  f.clock.advance(60);
  f.transport->enqueue(reviewCommentsPage(0));
  EXPECT_FALSE(scan(f, test::activityPR(1)));
  EXPECT_EQ(f.transport->requests().size(), 1u);
}

TEST(ViewerHasInlineComment, RepositoryTextIsValidatedBeforeItEntersThePath) {
  // None of these is a plain owner/name pair. Put into the URL, "acme/web?page=9" would start the
  // query early and ".." would change the path, so the call fails before any request is sent.
  for (const char *repo : {"acme/..", "acme", "a/b/c", "acme/web?page=9", "../../user"}) {
    SCOPED_TRACE(repo);
    test::ActivityFixture f;
    EXPECT_TRUE(failsAsInvalidResponse(f, test::activityPR(1, QString::fromUtf8(repo))));
    EXPECT_TRUE(f.transport->requests().empty());
  }
}

TEST(ViewerHasInlineComment, ServerThatNeverEndsIsCutOffAtTheBound) {
  test::ActivityFixture f;
  // Each page is full and lacks the viewer, so neither way of ending a scan is met. After
  // maximumPages requests the answer is still unknown, hence an error and no stored false.
  f.transport->route(FakeHttpTransport::pathIs("/repos/acme/web/pulls/1/comments"),
                     [full = reviewCommentsPage(100)](const HttpRequest &) { return full; });
  EXPECT_TRUE(failsAsInvalidResponse(f, test::activityPR(1)));
  EXPECT_EQ(f.transport->requests().size(), std::size_t(GitHubActivityClient::maximumPages));
  EXPECT_EQ(cached(f, test::activityPR(1)), std::nullopt);
}
