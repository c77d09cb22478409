// A notification refresh through the real GitHub client, over a scripted transport.
#include "github/GitHubAPIClient.h"

#include <QJsonArray>

#include "ProcessingHarness.h"
#include "github/ActivityTestData.h"

using namespace zorvane;
using namespace zorvane::test;

namespace {

// GitHub as the refresh meets it: every search finds acme/web#7; its timeline holds `comments`.
struct ScriptedGitHub {
  // The client and the test share this transport. Its route captures this object by address, so
  // the struct must stay where it was built for as long as requests are sent.
  std::shared_ptr<FakeHttpTransport> transport = std::make_shared<FakeHttpTransport>();
  QJsonArray comments;
  int searches = 0;
  int activityRequests = 0;

  ScriptedGitHub() {
    transport->route(FakeHttpTransport::pathIs("/graphql"), [this](const HttpRequest &request) {
      // Searches and activity requests arrive on the same path, so the query text is what tells
      // them apart.
      if (queryOf(request).contains("search(")) {
        ++searches;
        return FakeHttpTransport::Answer(FakeHttpTransport::json(200, searchPage({prNode(7)}, false)));
      }
      ++activityRequests;
      QJsonObject data;
      // One request may ask for several pull requests, each under its own alias, and the answer
      // has to use the same aliases. The comments are read when the request arrives, so a test can
      // change them between two refreshes.
      for (const SentField &field : fieldsOf(request)) {
        QJsonObject pr = prNode(field.number);
        pr.insert("updatedAt", "2024-05-01T12:05:00Z");
        pr.insert("state", "OPEN");
        pr.insert("reviews", QJsonObject{{"totalCount", 0}});
        pr.insert("timelineItems",
                  QJsonObject{{"nodes", comments},
                              {"pageInfo", QJsonObject{{"hasNextPage", false}, {"endCursor", QJsonValue()}}}});
        pr.insert("headCommit", QJsonObject{{"nodes", QJsonArray{}}});
        data.insert(field.alias, QJsonObject{{"pullRequest", pr}});
      }
      return FakeHttpTransport::Answer(graphQLAnswer(data));
    });
  }

  // Each call builds a new client over the same transport, so the counters and the timeline carry
  // over from one refresh to the next.
  GitHubAPIClient client() const {
    return GitHubAPIClient([] { return countedToken(std::make_shared<int>()); }, transport);
  }
};

QCoro::Task<bool> stillCurrent() {
  co_return true;
}

class CoordinatorOverGitHubTest : public ProcessingHarness {};

} // namespace

TEST_F(CoordinatorOverGitHubTest, ANewCommentFoundThroughTheClientIsDelivered) {
  ScriptedGitHub github;
  Config config;
  config.notifications.rules[rawValue(Event::comment)] = rule({NotificationScope::tracked});
  const auto current = [] { return stillCurrent(); };

  runTask(coordinator->refresh(github.client(), config, "jane", {}, {}, {}, current));
  EXPECT_GT(github.searches, 0);
  EXPECT_EQ(github.activityRequests, 1) << "the pull request of every search, scanned once";
  EXPECT_EQ(history().records->count("acme/web#7"), 1u);
  EXPECT_TRUE(delivered.empty()) << "the first scan is silent";

  clock.advance(600);
  // The first refresh has already recorded the pull request, so this comment is the one difference
  // in its timeline and is delivered instead of being recorded silently.
  github.comments = QJsonArray{QJsonObject{{"__typename", "IssueComment"},
                                           {"id", "IC_1"},
                                           {"createdAt", "2024-05-01T12:05:00Z"},
                                           {"author", QJsonObject{{"login", "bob"}}},
                                           {"body", "Ship it"}}};
  runTask(coordinator->refresh(github.client(), config, "jane", {}, {}, {}, current));
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_EQ(delivered[0].title(), QStringLiteral("bob - Comment"));
  EXPECT_EQ(delivered[0].body(), QStringLiteral("Ship it"));
  // The scan time has to come from the test's clock and not from the system time, as later runs
  // compare event dates with it.
  EXPECT_EQ(record(makePullRequest("acme/web", 7)).snapshot.scannedAt, clock.now()) << "the client scans on our clock";
}
