/*
 * Runs the API client over real HTTP against a local server, to check what the network layer
 * actually sends and how it reacts to redirects and stalls. Each test registers its handlers,
 * starts the server, runs one client call to completion and then inspects the requests the server
 * recorded. Paging and error variants are not repeated here; the interest is in headers, bodies,
 * query parameters and timing on the wire.
 */
#include "github/GitHubAPIClient.h"

#include "github/GitHubQueries.h"
#include "platform/HttpTransportError.h"
#include "platform/NetworkHttpTransport.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include "GitHubTestData.h"
#include "support/LoopbackHttpServer.h"
#include "support/RunTask.h"

using namespace zorvane;
using namespace zorvane::test;

namespace {

// The real client over the real transport, pointed at a server on 127.0.0.1.
GitHubAPIClient loopbackClient(const LoopbackHttpServer &server,
                               std::chrono::milliseconds timeout = GitHubConnection::defaultRequestTimeout) {
  // The counter is shared with the token callback, which outlives this function inside the
  // returned client, so a captured local reference would dangle.
  auto calls = std::make_shared<int>(0);
  GitHubConnection connection([calls] { return countedToken(calls); }, std::make_shared<NetworkHttpTransport>(),
                              server.url());
  return GitHubAPIClient(connection.withRequestTimeout(timeout));
}

// Invalid JSON yields an empty object, so a malformed body shows up as a failed comparison and not
// as a crash.
QJsonObject jsonBody(const LoopbackHttpServer::Received &request) {
  return QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).object();
}

void reply(httplib::Response &response, const QJsonObject &body) {
  response.set_content(QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString(), "application/json");
}

} // namespace

TEST(GitHubLoopback, SearchOnTheWire) {
  LoopbackHttpServer server;
  server.on("POST", "/graphql", [](const httplib::Request &, httplib::Response &res) {
    reply(res, searchPage(QJsonArray{prNode(5)}, false));
  });
  server.start();

  // The client is a temporary that lives until the end of this statement, which is enough because
  // runTask hands back the finished result.
  const auto result = runTask(loopbackClient(server).fetch(QStringLiteral("is:pr is:open author:@me")));
  ASSERT_EQ(result.pullRequests.size(), 1u);
  EXPECT_EQ(result.pullRequests[0].number, 5);

  const auto received = server.received();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].method, "POST");
  EXPECT_EQ(received[0].header("Authorization"), "Bearer tok");
  EXPECT_EQ(received[0].header("Content-Type"), "application/json");
  const QJsonObject body = jsonBody(received[0]);
  EXPECT_EQ(body.value("query").toString(), GitHubQueries::pullRequestSearch());
  // The whole object is compared, so an unexpected extra variable, such as a cursor on the first
  // page, would fail the test.
  EXPECT_EQ(body.value("variables").toObject(), QJsonObject({{"search", "is:pr is:open author:@me"}}));
}

TEST(GitHubLoopback, RestLookupOnTheWire) {
  LoopbackHttpServer server;
  server.on("GET", "/orgs/acme/teams/web/members", [](const httplib::Request &, httplib::Response &res) {
    res.set_content(R"([{"login":"Ann"}])", "application/json");
  });
  server.start();

  EXPECT_EQ(runTask(loopbackClient(server).teamMembers(QStringLiteral("acme/web"))), std::vector<QString>{"Ann"});
  const auto received = server.received();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].method, "GET");
  EXPECT_EQ(received[0].header("Authorization"), "Bearer tok");
  EXPECT_EQ(received[0].header("Accept"), "application/vnd.github+json");
  EXPECT_EQ(received[0].header("X-GitHub-Api-Version"), "2022-11-28");
  // Params is a sorted multimap, so this holds whatever the order in the URL, and it also rejects
  // additional parameters.
  EXPECT_EQ(received[0].query, (httplib::Params{{"page", "1"}, {"per_page", "100"}}));
}

TEST(GitHubLoopback, RequiredChecksOnTheWire) {
  LoopbackHttpServer server;
  server.on("POST", "/graphql", [](const httplib::Request &, httplib::Response &res) {
    // Each pull request is answered under its own alias, p0 and p1. The first has a head commit
    // but no check data; the second could not be resolved and is null.
    reply(res, QJsonObject{{"data", QJsonObject{{"p0", QJsonObject{{"pullRequest", QJsonObject{{"headRefOid", "h"}}}}},
                                                {"p1", QJsonValue::Null}}}});
  });
  server.start();

  PullRequest first;
  first.number = 1;
  first.repo = QStringLiteral("acme/web");
  first.url = QUrl(QStringLiteral("https://github.com/acme/web/pull/1"));
  // Copied from the first, so both share a repository and differ in number and URL.
  PullRequest second = first;
  second.number = 2;
  second.url = QUrl(QStringLiteral("https://github.com/acme/web/pull/2"));
  const auto summaries = runTask(loopbackClient(server).checkSummaries({first, second}));
  // acme/web#1 is reported as unknown because its node exists without checks. acme/web#2 has a
  // null answer and gets no entry at all.
  EXPECT_EQ(summaries, (std::map<QString, PullRequestCheckSummary>{{"acme/web#1", PullRequestCheckSummary::unknown}}));

  const auto received = server.received();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].header("Authorization"), "Bearer tok");
  const QJsonObject body = jsonBody(received[0]);
  // Both pull requests travel in a single query built for two, with variables suffixed 0 and 1 to
  // match the aliases.
  EXPECT_EQ(body.value("query").toString(), GitHubQueries::requiredChecks(2));
  EXPECT_EQ(body.value("variables").toObject(), QJsonObject({{"owner0", "acme"},
                                                             {"repo0", "web"},
                                                             {"number0", 1},
                                                             {"owner1", "acme"},
                                                             {"repo1", "web"},
                                                             {"number1", 2}}));
}

// Another port is another origin, so the bearer token must not travel there. The client is
// expected not to follow the redirect at all.
TEST(GitHubLoopback, RedirectToAnotherPortDoesNotCarryTheToken) {
  LoopbackHttpServer elsewhere;
  // Answers any path with a valid login, so following the redirect would make the lookup succeed
  // and fail the test visibly.
  elsewhere.on("GET", ".*", [](const httplib::Request &, httplib::Response &res) {
    res.set_content(R"({"login":"intruder"})", "application/json");
  });
  elsewhere.start();
  LoopbackHttpServer api;
  // Read after the second server has started, then copied into the handler, which runs later on
  // behalf of the first server.
  const std::string target = elsewhere.url(QStringLiteral("/user")).toString().toStdString();
  api.on("GET", "/user", [target](const httplib::Request &, httplib::Response &res) { res.set_redirect(target); });
  api.start();

  EXPECT_EQ(runTask(loopbackClient(api).currentLogin()), std::nullopt);
  EXPECT_EQ(api.received().size(), 1u);
  // Checked before the stricter test below, so that if the redirect is ever followed, the output
  // also says whether the token went with it.
  for (const auto &request : elsewhere.received())
    EXPECT_FALSE(request.hasHeader("Authorization"));
  EXPECT_TRUE(elsewhere.received().empty());
}

TEST(GitHubLoopback, StalledServerTimesOut) {
  LoopbackHttpServer server;
  server.on("POST", "/graphql", [&server](const httplib::Request &, httplib::Response &res) {
    // Holds the answer back for up to 5 seconds, far longer than the client's 300 ms limit, so the
    // timeout must come from the client.
    server.holdUntilStopped(std::chrono::seconds(5));
    res.set_content("{}", "application/json");
  });
  server.start();

  try {
    runTask(loopbackClient(server, std::chrono::milliseconds(300)).fetch(QStringLiteral("q")));
    FAIL() << "the search did not time out";
  } catch (const HttpTransportError &error) {
    EXPECT_EQ(error.kind(), HttpTransportError::Kind::TimedOut);
    // The same error object is turned into the text shown to users, which ties the transport's
    // timeout kind to its message.
    EXPECT_EQ(GitHubAPIClient::userFacingMessage(error), QStringLiteral("GitHub request timed out. Try refreshing."));
  }
}
