/*
 * Checks how inline review comments are fetched over REST and turned into activity events: paging,
 * the lower time limit, and the rule that a failure on one page yields no events at all. The tests
 * queue answers on the fixture's fake transport, run inlineActivity() to its end through read(),
 * and then look at the events or the requests sent. Failures come as GitHubAuthError for refused
 * or unsuccessful requests and as json::DecodingError for unusable bodies.
 */
#include "github/GitHubActivityClient.h"

#include "auth/GitHubAuthError.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include "ActivityTestData.h"
#include "support/RunTask.h"

using namespace zorvane;
using Event = Config::NotificationEvent;
using test::at;
using test::FakeHttpTransport;
using test::reviewCommentsPage;

namespace {

std::vector<PRActivityEvent> read(test::ActivityFixture &f, const QDateTime &since,
                                  const PullRequest &pr = test::activityPR(5)) {
  return test::runTask(f.client.inlineActivity(pr, since, QStringLiteral("tok")));
}

// False means that the read succeeded or failed with another GitHubAuthError value; an exception
// of another type passes through and fails the test.
bool failsAsInvalidResponse(test::ActivityFixture &f, const PullRequest &pr = test::activityPR(5)) {
  try {
    read(f, at(12), pr);
  } catch (const GitHubAuthError &error) {
    return error.value() == GitHubAuthError::invalidResponse;
  }
  return false;
}

HttpResponse commentsCreatedAt(const std::vector<std::pair<int, const char *>> &comments) {
  QJsonArray array;
  for (const auto &[id, createdAt] : comments)
    array.append(QJsonObject{{"id", id}, {"created_at", createdAt}, {"user", QJsonObject{{"login", "bob"}}}});
  return FakeHttpTransport::response(200, QJsonDocument(array).toJson());
}

} // namespace

TEST(InlineActivity, ReadsEveryPageWithSinceMinusOneSecondAndKeepsTheOrder) {
  test::ActivityFixture f;
  // A full page of 100 makes the client ask for another; the 3 comments of the second page end the
  // paging.
  f.transport->enqueue(reviewCommentsPage(100, {}, QStringLiteral("2024-05-01T12:30:00Z"), 1));
  f.transport->enqueue(reviewCommentsPage(3, {}, QStringLiteral("2024-05-01T12:30:00Z"), 101));
  const auto events = read(f, at(12, 0, 0).addMSecs(400));

  ASSERT_EQ(f.transport->requests().size(), 2u);
  for (int page = 1; page <= 2; ++page) {
    SCOPED_TRACE(page);
    const HttpRequest &request = f.transport->request(page - 1);
    EXPECT_EQ(request.url.path(), QStringLiteral("/repos/acme/web/pulls/5/comments"));
    // 12:00:00.400 less one second is 11:59:59.400, and the query carries it without the fraction.
    EXPECT_EQ(request.url.query(QUrl::FullyDecoded),
              QStringLiteral("since=2024-05-01T11:59:59Z&per_page=100&page=%1").arg(page));
    EXPECT_EQ(request.headers.value("Accept"), QByteArray("application/vnd.github+json"));
  }
  // Each comment yields three events, so 103 comments give 309, and comment n starts at index 3 *
  // (n - 1): comment 103 at 306.
  ASSERT_EQ(events.size(), 309u);
  EXPECT_EQ(events[0].id, QStringLiteral("inline:1"));
  EXPECT_EQ(events[3].id, QStringLiteral("inline:2"));
  EXPECT_EQ(events[306].id, QStringLiteral("inline:103"));
  EXPECT_EQ(test::typesOf({events[306], events[307], events[308]}),
            (std::vector<Event>{Event::inlineComment, Event::mention, Event::teamMention}));
}

TEST(InlineActivity, OnlyCommentsCreatedAfterSinceMinusOneSecond) {
  test::ActivityFixture f;
  f.transport->enqueue(commentsCreatedAt({{1, "2024-05-01T11:59:59Z"}, // exactly one second before: left out
                                          {2, "2024-05-01T11:59:58Z"},
                                          {3, "2024-05-01T12:00:00Z"}}));
  auto events = read(f, at(12));
  // Three events stand for a single comment, so the other two were dropped although the server
  // returned them.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].id, QStringLiteral("inline:3"));

  // Half a second before since is later than since minus one second.
  f.transport->enqueue(commentsCreatedAt({{4, "2024-05-01T11:59:59Z"}}));
  // The limit is 11:59:58.500 here, so the same 11:59:59 that was left out above now passes. The
  // comparison must therefore keep milliseconds.
  events = read(f, at(11, 59, 59).addMSecs(500));
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].id, QStringLiteral("inline:4"));
}

TEST(InlineActivity, AnyFailingPageDiscardsEverything) {
  const struct {
    const char *label;
    FakeHttpTransport::Answer second;
  } cases[] = {
      {"status 502", FakeHttpTransport::response(502, "[]")},
      {"status 404", FakeHttpTransport::response(404, R"({"message":"Not Found"})")},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    test::ActivityFixture f;
    // The first page has to be full, or the client would stop before it reached the failing second
    // answer.
    f.transport->enqueue(reviewCommentsPage(100));
    f.transport->enqueue(c.second);
    EXPECT_TRUE(failsAsInvalidResponse(f));
  }
  // With status 200 the body decides: an element without id, one without created_at, an object in
  // place of the array, and text that is not JSON.
  for (const char *body : {R"([{"created_at":"2024-05-01T12:00:00Z"}])", R"([{"id":1}])", R"({"x":1})", "oops"}) {
    SCOPED_TRACE(body);
    test::ActivityFixture f;
    f.transport->enqueue(FakeHttpTransport::response(200, body));
    EXPECT_THROW(read(f, at(12)), json::DecodingError);
  }
}

TEST(InlineActivity, APausedGateFailsAtOnceWithoutARequest) {
  test::ActivityFixture f;
  // Feeds the gate directly, so the request count stays at zero. The reset time is taken from the
  // fixture's clock, 600 seconds ahead.
  f.gate->record(HttpHeaders{{"X-RateLimit-Remaining", "12"},
                             {"X-RateLimit-Reset", QByteArray::number(f.clock.now().toSecsSinceEpoch() + 600)}});
  EXPECT_TRUE(failsAsInvalidResponse(f));
  EXPECT_TRUE(f.transport->requests().empty());
}

TEST(InlineActivity, RepositoryTextIsValidatedAndEndlessPagingIsCutOff) {
  test::ActivityFixture f;
  // The repository name becomes part of the URL path, where ".." segments would lead to another
  // endpoint, so it must be refused before a request is sent.
  EXPECT_TRUE(failsAsInvalidResponse(f, test::activityPR(5, QStringLiteral("acme/../../orgs"))));
  EXPECT_TRUE(f.transport->requests().empty());

  // Answers every page number with a full page, so no short page ever ends the loop. Only
  // maximumPages stops it, and the read then fails instead of returning a partial list.
  f.transport->route(FakeHttpTransport::pathIs("/repos/acme/web/pulls/5/comments"),
                     [full = reviewCommentsPage(100)](const HttpRequest &) { return full; });
  EXPECT_TRUE(failsAsInvalidResponse(f));
  EXPECT_EQ(f.transport->requests().size(), std::size_t(GitHubActivityClient::maximumPages));
}
