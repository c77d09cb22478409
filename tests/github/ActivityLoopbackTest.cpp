/*
 * Runs the activity client over the real network transport against a local HTTP server, so that
 * serialising, headers and query strings are exercised together. The GraphQL handler answers the
 * first request with a page that announces another, and the follow-up with the last page; the REST
 * handler then supplies one inline comment. The test checks the assembled snapshot first and
 * afterwards the three requests the server recorded.
 */
#include "github/GitHubActivityClient.h"

#include "platform/NetworkHttpTransport.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include "ActivityTestData.h"
#include "support/LoopbackHttpServer.h"
#include "support/RunTask.h"

using namespace zorvane;
using namespace zorvane::test;

namespace {

std::string wire(const QJsonObject &object) {
  return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

QJsonObject timelinePage(const QString &id, bool hasNextPage, const QJsonValue &cursor) {
  return QJsonObject{{"nodes", QJsonArray{QJsonObject{{"__typename", "IssueComment"},
                                                      {"id", id},
                                                      {"createdAt", "2024-05-01T11:30:00Z"},
                                                      {"body", "@jane please look"},
                                                      {"author", QJsonObject{{"login", "bob"}}}}}},
                     {"pageInfo", QJsonObject{{"hasNextPage", hasNextPage}, {"endCursor", cursor}}}};
}

} // namespace

TEST(ActivityLoopback, OneSnapshotWithTwoTimelinePagesAndInlineComments) {
  LoopbackHttpServer server;
  server.on("POST", "/graphql", [](const httplib::Request &request, httplib::Response &response) {
    const QString query =
        QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).object().value("query").toString();
    QJsonObject pr = prNode(9, QStringLiteral("acme/web"));
    // Later than the since time of 11:00, which makes the client go on to ask for inline comments.
    pr.insert("updatedAt", "2024-05-01T11:45:00Z");
    pr.insert("state", "OPEN");
    pr.insert("reviews", QJsonObject{{"totalCount", 1}});
    // The committer has no linked user, so the head actor has to come from the author, alice.
    pr.insert("headCommit",
              QJsonObject{
                  {"nodes",
                   QJsonArray{QJsonObject{
                       {"commit", QJsonObject{{"committer", QJsonObject{{"user", QJsonValue()}}},
                                              {"author", QJsonObject{{"user", QJsonObject{{"login", "alice"}}}}}}}}}}});
    // The handler keeps no state: it tells the pages apart by the cursor in the query text. That
    // text must match the client's spelling exactly and carry the same cursor that the first page
    // hands out, or the first page would be served again.
    const bool followUp = query.contains(QStringLiteral(R"(, after: "page-2")"));
    pr.insert("timelineItems",
              followUp ? timelinePage("IC_2", false, QJsonValue()) : timelinePage("IC_1", true, "page-2"));
    response.set_content(wire(QJsonObject{{"data", QJsonObject{{"p0", QJsonObject{{"pullRequest", pr}}}}}}),
                         "application/json");
  });
  server.on("GET", "/repos/acme/web/pulls/9/comments", [](const httplib::Request &, httplib::Response &response) {
    response.set_header("X-RateLimit-Remaining", "4321");
    response.set_content(R"([{"id":501,"created_at":"2024-05-01T11:50:00Z","user":{"login":"carol"},"body":"nit"}])",
                         "application/json");
  });
  server.start();

  FakeClock clock;
  auto gate = std::make_shared<RESTRateLimitGate>(clock);
  // The client takes its base address from the server, so the server is started before this point.
  const GitHubAPIClient api([] { return countedToken(std::make_shared<int>()); },
                            std::make_shared<NetworkHttpTransport>(), server.url());
  const GitHubActivityClient client(api, gate, clock);
  const std::map<QString, QDateTime> since{{QStringLiteral("acme/web#9"), at(11)}};

  const auto snapshots =
      runTask(client.activitySnapshots({makePullRequest(QStringLiteral("acme/web"), 9)}, "jane", since, true));
  ASSERT_EQ(snapshots.size(), 1u);
  const PRActivitySnapshot &snapshot = snapshots[0];
  EXPECT_EQ(snapshot.pullRequest.number, 9);
  EXPECT_EQ(snapshot.state, QStringLiteral("OPEN"));
  EXPECT_TRUE(snapshot.hasReviewed);
  EXPECT_EQ(snapshot.headActor, QStringLiteral("alice"));
  std::vector<QString> keys;
  for (const auto &event : snapshot.events)
    keys.push_back(event.key());
  // Each comment yields three events with the same id, in the order comment, mention, team
  // mention. The inline body "nit" mentions nobody and still yields all three, so the text has not
  // been used to filter events at this stage. Timeline pages come first, inline comments last.
  EXPECT_EQ(keys, (std::vector<QString>{"comment:IC_1", "mention:IC_1", "teamMention:IC_1", "comment:IC_2",
                                        "mention:IC_2", "teamMention:IC_2", "inlineComment:inline:501",
                                        "mention:inline:501", "teamMention:inline:501"}));

  const auto received = server.received();
  ASSERT_EQ(received.size(), 3u);
  EXPECT_EQ(received[0].method, "POST");
  EXPECT_EQ(received[0].header("Authorization"), "Bearer tok");
  EXPECT_EQ(received[1].method, "POST");
  EXPECT_EQ(received[2].method, "GET");
  EXPECT_EQ(received[2].header("Accept"), "application/vnd.github+json");
  EXPECT_EQ(received[2].header("X-GitHub-Api-Version"), "2022-11-28");
  // One second before the since time: 11:00:00 becomes 10:59:59.
  EXPECT_EQ(received[2].query.find("since")->second, "2024-05-01T10:59:59Z");
  EXPECT_EQ(received[2].query.find("per_page")->second, "100");
  EXPECT_EQ(received[2].query.find("page")->second, "1");
  // The REST answer reported 4321 requests remaining, which is no reason to pause.
  EXPECT_FALSE(gate->pausedUntil());
}
