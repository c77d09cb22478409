/*
 * Tests how viewerActivities finds, for a list of pull requests, the viewer's review state and
 * whether the viewer has commented. A scripted GraphQL server answers batches of up to 20 pull
 * requests, then follow-ups that page back through older reviews and comments of a single one.
 * Where those show no comment but review threads exist, the client scans the REST review comments,
 * up to four pull requests at a time. The tests read the outcome from the result map and from the
 * requests the fake transport recorded, since a needless request is as much a failure as a wrong
 * answer.
 */
#include "github/GitHubActivityClient.h"

#include "inbox/PullRequestDeduplicator.h"

#include <QCoroTimer>

#include <gtest/gtest.h>

#include <deque>
#include <functional>

#include "ActivityTestData.h"
#include "support/RunTask.h"

using namespace zorvane;
using test::FakeHttpTransport;
using test::reviewCommentsPage;

namespace {

// A review counts as a comment by its body or its inline comments; the defaults, a null body and a
// count of 0, give neither sign.
QJsonObject review(const QString &state, const QJsonValue &body = QJsonValue(), int inlineComments = 0) {
  return QJsonObject{{"state", state}, {"bodyText", body}, {"comments", QJsonObject{{"totalCount", inlineComments}}}};
}

QJsonObject comment(const QString &login) {
  return QJsonObject{{"author", QJsonObject{{"login", login}}}};
}

// The cursor defaults to null even when an older page is announced, so paging(true) makes an
// answer that cannot be followed up.
QJsonObject paging(bool hasPreviousPage, const QJsonValue &startCursor = QJsonValue()) {
  return QJsonObject{{"hasPreviousPage", hasPreviousPage}, {"startCursor", startCursor}};
}

// One answer under an alias: {"pullRequest": {...}}.
struct NodeSpec {
  QStringList opinion;
  QJsonArray reviews;
  QJsonArray comments;
  QJsonValue threads = QJsonValue(); // review-thread count, or null
  QJsonObject reviewPaging = paging(false);
  QJsonObject commentPaging = paging(false);

  // Builds the answer in the shape the client decodes. A null thread count turns the whole
  // reviewThreads object into null, which is different from a count of 0. The review totalCount is
  // just the number of reviews listed here, whatever the paging says.
  QJsonObject json() const {
    QJsonArray opinionNodes;
    for (const QString &state : opinion)
      opinionNodes.append(QJsonObject{{"state", state}});
    return QJsonObject{
        {"pullRequest",
         QJsonObject{
             {"opinion", QJsonObject{{"nodes", opinionNodes}}},
             {"reviews", QJsonObject{{"totalCount", reviews.size()}, {"nodes", reviews}, {"pageInfo", reviewPaging}}},
             {"reviewThreads", threads.isNull() ? QJsonValue() : QJsonValue(QJsonObject{{"totalCount", threads}})},
             {"comments", QJsonObject{{"nodes", comments}, {"pageInfo", commentPaging}}}}}};
  }
};

// Answers the viewer-activity GraphQL requests from scripts per pull-request
// number: the first answer, then one per follow-up. A null answer leaves the
// alias out; "fail" fails the whole request; unscripted pull requests show no activity.
struct ViewerServer {
  // Keyed by pull-request number and not by alias, because a follow-up asks for its pull request
  // as p0 whatever alias it had in the batch.
  std::map<int, std::deque<QJsonValue>> script;
  // One entry per request, added before the answer is chosen, so failed requests are counted too.
  std::vector<std::vector<test::SentField>> sent;

  // The route keeps a pointer to this object, so the server must stay in place for as long as the
  // transport may get requests.
  void install(FakeHttpTransport &transport) {
    transport.route(FakeHttpTransport::pathIs("/graphql"),
                    [this](const HttpRequest &request) { return answer(request); });
  }

  // Takes the next scripted answer for each field, in the order asked; a script that has run out
  // falls back to no activity. On "fail" the whole request ends with 502 at once: answers already
  // taken for earlier fields are used up, and later fields keep theirs.
  FakeHttpTransport::Answer answer(const HttpRequest &request) {
    const auto fields = test::fieldsOf(request);
    sent.push_back(fields);
    QJsonObject data;
    for (const test::SentField &field : fields) {
      QJsonValue value = NodeSpec{}.json();
      auto it = script.find(field.number);
      if (it != script.end() && !it->second.empty()) {
        value = it->second.front();
        it->second.pop_front();
      }
      if (value == QJsonValue(QStringLiteral("fail")))
        return FakeHttpTransport::response(502, "{}");
      if (!value.isNull())
        data.insert(field.alias, value);
    }
    return test::graphQLAnswer(data);
  }
};

// The default viewer is "Jane" while the scripted comments use other letter cases, so many tests
// also depend on logins being compared without regard to case.
std::map<QString, PullRequestViewerActivity> run(test::ActivityFixture &f, const std::vector<PullRequest> &prs,
                                                 const QString &viewer = QStringLiteral("Jane")) {
  return test::runTask(f.client.viewerActivities(prs, viewer));
}

std::vector<PullRequest> numbered(int from, int to) {
  std::vector<PullRequest> prs;
  for (int n = from; n <= to; ++n)
    prs.push_back(test::activityPR(n));
  return prs;
}

QString key(int number) {
  return QStringLiteral("acme/web#%1").arg(number);
}

std::optional<QString> cursorAfter(const test::SentField &field, const char *marker) {
  return test::argumentAfter(field.text, QString::fromUtf8(marker));
}

} // namespace

TEST(ViewerActivities, TokenFirstAndNothingSentForAnEmptyList) {
  test::ActivityFixture f;
  EXPECT_TRUE(run(f, {}).empty());
  // The token is fetched even for an empty list, and the list is what keeps the request from being
  // sent. Further down it is the missing token that stops three pull requests.
  EXPECT_EQ(*f.tokenCalls, 1);
  EXPECT_TRUE(f.transport->requests().empty());

  const auto withoutToken = test::runTask(f.clientWithoutToken().viewerActivities(numbered(1, 3), "jane"));
  EXPECT_TRUE(withoutToken.empty());
  EXPECT_TRUE(f.transport->requests().empty());
}

TEST(ViewerActivities, BatchesOfTwentyOneAfterAnotherWithDuplicatesAskedOnce) {
  test::ActivityFixture f;
  ViewerServer server;
  server.install(*f.transport);
  std::vector<PullRequest> prs = numbered(1, 45);
  // Differs from pull request 3 in letter case and title, yet must count as the same one. It sits
  // at index 10, so if it took a slot, alias p10 would ask for number 3 and not 11, and the loop
  // below would fail.
  PullRequest duplicate = test::activityPR(3, QStringLiteral("ACME/Web"));
  duplicate.title = QStringLiteral("other title");
  prs.insert(prs.begin() + 10, duplicate);

  const auto result = run(f, prs);
  EXPECT_EQ(result.size(), 45u);
  EXPECT_EQ(*f.tokenCalls, 1);
  ASSERT_EQ(server.sent.size(), 3u);
  const std::size_t sizes[] = {20, 20, 5};
  // Runs on across the batches while the aliases start again at p0: number 21 is p0 of the second
  // batch.
  int number = 1;
  for (std::size_t batch = 0; batch < 3; ++batch) {
    SCOPED_TRACE(batch);
    ASSERT_EQ(server.sent[batch].size(), sizes[batch]);
    for (std::size_t i = 0; i < sizes[batch]; ++i) {
      EXPECT_EQ(server.sent[batch][i].alias, QStringLiteral("p%1").arg(i));
      EXPECT_EQ(server.sent[batch][i].number, number++);
      EXPECT_TRUE(server.sent[batch][i].text.contains(QStringLiteral(R"(author: "Jane")")));
    }
  }
  EXPECT_TRUE(test::queryOf(f.transport->request(0)).startsWith(QStringLiteral("query NotificationActivity { p0: ")));
  EXPECT_EQ(f.transport->maxInFlight(), 1);
}

TEST(ViewerActivities, FirstAnswerGivesReviewStateAndComments) {
  // Each row leaves the thread count null and the paging off, so the first answer settles
  // everything. The review state comes from the opinion if there is one, and otherwise from the
  // reviews. A body of white space is no comment, but a single inline comment is.
  const struct {
    const char *label;
    NodeSpec node;
    std::optional<QString> reviewState;
    bool hasCommented;
  } cases[] = {
      {"approved, later a summary-only review: the opinion wins",
       {{"APPROVED"}, {review("APPROVED"), review("COMMENTED", "Thanks")}},
       QStringLiteral("APPROVED"),
       true},
      {"only commented reviews", {{}, {review("COMMENTED")}}, QStringLiteral("COMMENTED"), false},
      {"no review at all", {}, std::nullopt, false},
      {"approval with blank body and no inline comments",
       {{"APPROVED"}, {review("APPROVED", " \n "), review("APPROVED", "")}},
       QStringLiteral("APPROVED"),
       false},
      {"review with one inline comment",
       {{}, {review("COMMENTED", QJsonValue(), 1)}},
       QStringLiteral("COMMENTED"),
       true},
      {"conversation comment in another letter case", {{}, {}, {comment("bob"), comment("jANE")}}, std::nullopt, true},
      {"another user's comment", {{}, {}, {comment("bob")}}, std::nullopt, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    test::ActivityFixture f;
    ViewerServer server;
    server.install(*f.transport);
    server.script[1] = {c.node.json()};
    const auto result = run(f, {test::activityPR(1)});
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result.at(key(1)), (PullRequestViewerActivity{c.reviewState, c.hasCommented}));
    EXPECT_EQ(server.sent.size(), 1u); // no follow-up, no scan
    EXPECT_EQ(f.transport->requests().size(), 1u);
  }
}

TEST(ViewerActivities, FollowUpsReadOlderPagesWithTheirCursors) {
  test::ActivityFixture f;
  ViewerServer server;
  server.install(*f.transport);
  // The first answer fixes the review state: the second one says DISMISSED, and the result still
  // has APPROVED. Comments and reviews page separately, each with its own cursor, so the first
  // follow-up sends C1 and R1 together.
  NodeSpec first{{"APPROVED"}, {review("APPROVED")}, {comment("bob")}};
  first.commentPaging = paging(true, "C1");
  first.reviewPaging = paging(true, "R1");
  // Older reviews show nothing and end; older comments continue, then hold the viewer's comment.
  NodeSpec second{{"DISMISSED"}, {review("APPROVED")}, {comment("bob")}, 5};
  second.commentPaging = paging(true, "C2");
  second.reviewPaging = paging(false);
  NodeSpec third{{}, {review("COMMENTED", "ignored: reviews not asked")}, {comment("JANE")}};
  server.script[8] = {first.json(), second.json(), third.json()};

  const auto result = run(f, {test::activityPR(8)});
  EXPECT_EQ(result.at(key(8)), (PullRequestViewerActivity{QStringLiteral("APPROVED"), true}));
  ASSERT_EQ(server.sent.size(), 3u);
  const auto &followUp1 = server.sent[1].at(0);
  const auto &followUp2 = server.sent[2].at(0);
  EXPECT_EQ(followUp1.alias, QStringLiteral("p0"));
  EXPECT_EQ(cursorAfter(followUp1, "comments(last: 100, before:"), QStringLiteral("C1"));
  EXPECT_EQ(cursorAfter(followUp1, "DISMISSED], last: 100, before:"), QStringLiteral("R1"));
  EXPECT_EQ(cursorAfter(followUp2, "comments(last: 100, before:"), QStringLiteral("C2"));
  // The reviews ended with the first follow-up, so the second asks for older comments alone.
  EXPECT_EQ(cursorAfter(followUp2, "DISMISSED], last: 100, before:"), std::nullopt);
  EXPECT_EQ(f.transport->requests().size(), 3u); // review threads of follow-ups are never looked at
}

TEST(ViewerActivities, FollowUpsThatEndWithoutASignGiveFalseAndMayLeadToAScan) {
  test::ActivityFixture f;
  ViewerServer server;
  server.install(*f.transport);
  // The null body here and the empty one in the older page give no sign, so the follow-up ends
  // without a comment found. The 2 threads of this first answer then call for a scan, and the scan
  // finds "jane". The older answer carries no thread count, so the count must be kept from the
  // first.
  NodeSpec first{{}, {review("COMMENTED")}, {}, 2};
  first.reviewPaging = paging(true, "R1");
  NodeSpec older{{}, {review("COMMENTED", "")}, {comment("jane")}}; // comments not asked: not looked at
  server.script[1] = {first.json(), older.json()};
  f.transport->route(FakeHttpTransport::pathIs("/repos/acme/web/pulls/1/comments"), [](const HttpRequest &) {
    return reviewCommentsPage(2, {"bob", "jane"});
  });

  const auto result = run(f, {test::activityPR(1)});
  EXPECT_EQ(result.at(key(1)), (PullRequestViewerActivity{QStringLiteral("COMMENTED"), true}));
  EXPECT_EQ(server.sent.size(), 2u);
  EXPECT_EQ(f.requestsTo("/repos/acme/web/pulls/1/comments").size(), 1u);
}

TEST(ViewerActivities, AFailedFollowUpDropsOnlyItsPullRequest) {
  // Pull request 3 shares its batch with four others, and each row breaks its paging in another
  // way. Sending C1 a second time would fetch the same page again, and a null cursor leaves
  // nothing to ask with. An incomplete history drops the pull request and does not report it as
  // having no comment.
  NodeSpec needsFollowUp;
  needsFollowUp.commentPaging = paging(true, "C1");
  NodeSpec repeatsCursor;
  repeatsCursor.commentPaging = paging(true, "C1");
  NodeSpec noCursor;
  noCursor.commentPaging = paging(true);
  const struct {
    const char *label;
    std::deque<QJsonValue> answers;
  } cases[] = {
      {"follow-up request fails", {needsFollowUp.json(), "fail"}},
      {"follow-up lacks p0", {needsFollowUp.json(), QJsonValue()}},
      {"follow-up does not decode", {needsFollowUp.json(), QJsonObject{{"pullRequest", QJsonObject{}}}}},
      {"cursor already sent", {needsFollowUp.json(), repeatsCursor.json()}},
      {"older entries without a cursor", {noCursor.json()}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    test::ActivityFixture f;
    ViewerServer server;
    server.install(*f.transport);
    server.script[3] = c.answers;
    server.script[4] = {NodeSpec{{}, {}, {comment("jane")}}.json()};
    const auto result = run(f, numbered(1, 5));
    EXPECT_EQ(result.count(key(3)), 0u);
    EXPECT_EQ(result.size(), 4u);
    EXPECT_TRUE(result.at(key(4)).hasCommented);
  }
}

TEST(ViewerActivities, EndlessCursorsAreCutOffAndDropThePullRequest) {
  test::ActivityFixture f;
  // Every answer hands out a new cursor, C0, C1 and so on, so the check for repeated cursors
  // cannot end the loop. The bound does: one batch request plus maximumPages follow-ups, after
  // which the pull request is dropped.
  int round = 0;
  f.transport->route(FakeHttpTransport::pathIs("/graphql"), [&round](const HttpRequest &request) {
    QJsonObject data;
    for (const auto &field : test::fieldsOf(request)) {
      NodeSpec node;
      node.commentPaging = paging(true, QStringLiteral("C%1").arg(round++));
      data.insert(field.alias, node.json());
    }
    return test::graphQLAnswer(data);
  });
  EXPECT_TRUE(run(f, {test::activityPR(1)}).empty());
  EXPECT_EQ(f.graphQLRequests().size(), std::size_t(1 + GitHubActivityClient::maximumPages));
}

TEST(ViewerActivities, AFailedBatchCostsOnlyItsOwnPullRequests) {
  test::ActivityFixture f;
  ViewerServer server;
  server.install(*f.transport);
  // The batches hold 1 to 20, 21 to 40 and 41 to 45. Failing on number 21 loses the whole second
  // one, which leaves 45 - 20 = 25 results, and the third is still sent.
  server.script[21] = {"fail"};
  const auto result = run(f, numbered(1, 45));
  EXPECT_EQ(server.sent.size(), 3u);
  EXPECT_EQ(result.size(), 25u);
  EXPECT_EQ(result.count(key(20)), 1u);
  EXPECT_EQ(result.count(key(21)), 0u);
  EXPECT_EQ(result.count(key(40)), 0u);
  EXPECT_EQ(result.count(key(41)), 1u);
}

TEST(ViewerActivities, MissingOrUndecodableAnswersLeaveOnlyThatPullRequestOut) {
  test::ActivityFixture f;
  ViewerServer server;
  server.install(*f.transport);
  server.script[1] = {QJsonValue()};                               // alias removed by an error
  server.script[2] = {QJsonObject{{"pullRequest", QJsonValue()}}}; // no such pull request
  server.script[3] = {QJsonObject{{"pullRequest", QJsonObject{{"opinion", QJsonObject{{"nodes", QJsonArray{}}}}}}}};
  server.script[4] = {QJsonValue(QStringLiteral("text"))};
  std::vector<PullRequest> prs = numbered(1, 5);
  // Still takes a field of its own in the query, p5, but gets no entry in the result.
  prs.push_back(test::activityPR(6, QStringLiteral("not-a-repository")));
  const auto result = run(f, prs);
  EXPECT_EQ(result.size(), 1u);
  EXPECT_EQ(result.count(key(5)), 1u);
  EXPECT_TRUE(test::queryOf(f.transport->request(0))
                  .contains(QStringLiteral(R"(p5: repository(owner: "", name: "") { name })")));
}

// A review-thread count that a double reads as ±2^53, written with a fraction or an exponent, leaves
// the pull request out; 2^53 written whole reads.
TEST(ViewerActivities, ThreadCountsAtTwoTo53ReadOnlyWhenWrittenWhole) {
  for (const auto &c : test::twoTo53Texts) {
    SCOPED_TRACE(c.text);
    test::ActivityFixture f;
    ViewerServer server;
    // The number's spelling matters here, and a QJsonValue keeps a number's value but not how it
    // was written, so server.answer is wrapped instead of using install.
    f.transport->route(FakeHttpTransport::pathIs("/graphql"),
                       test::numberWrittenAs(c.text, [&server](const HttpRequest &r) { return server.answer(r); }));
    // With the viewer's comment already found no scan is due, so the thread count can only affect
    // whether the answer decodes.
    server.script[2] = {NodeSpec{{}, {}, {comment("jane")}, test::numberMark}.json()};
    const auto result = run(f, numbered(1, 3));
    EXPECT_EQ(result.count(key(2)), c.refused ? 0u : 1u);
    EXPECT_EQ(result.size(), c.refused ? 2u : 3u);
  }
}

TEST(ViewerActivities, InlineScansOnlyForReviewThreadsWithoutOtherSigns) {
  test::ActivityFixture f;
  ViewerServer server;
  server.install(*f.transport);
  server.script[1] = {NodeSpec{{}, {}, {}, 1}.json()};                // scanned, answers true
  server.script[2] = {NodeSpec{{}, {}, {}, 3}.json()};                // scanned, answers false
  server.script[3] = {NodeSpec{{}, {}, {}, 1}.json()};                // scanned, fails
  server.script[4] = {NodeSpec{{}, {}, {}, 0}.json()};                // no threads
  server.script[5] = {NodeSpec{}.json()};                             // thread count absent
  server.script[6] = {NodeSpec{{}, {}, {comment("jane")}, 4}.json()}; // already commented
  f.transport->route(FakeHttpTransport::pathIs("/repos/acme/web/pulls/1/comments"),
                     [](const HttpRequest &) { return reviewCommentsPage(1, {"Jane"}); });
  f.transport->route(FakeHttpTransport::pathIs("/repos/acme/web/pulls/2/comments"),
                     [](const HttpRequest &) { return reviewCommentsPage(1, {"bob"}); });
  f.transport->route(FakeHttpTransport::pathIs("/repos/acme/web/pulls/3/comments"),
                     [](const HttpRequest &) { return FakeHttpTransport::response(500, "[]"); });

  const auto result = run(f, numbered(1, 6));
  ASSERT_EQ(result.size(), 6u);
  EXPECT_TRUE(result.at(key(1)).hasCommented);
  EXPECT_FALSE(result.at(key(2)).hasCommented);
  // A scan that fails counts as no comment and keeps the pull request in the result, while a
  // failed follow-up drops it.
  EXPECT_FALSE(result.at(key(3)).hasCommented);
  EXPECT_FALSE(result.at(key(4)).hasCommented);
  EXPECT_FALSE(result.at(key(5)).hasCommented);
  EXPECT_TRUE(result.at(key(6)).hasCommented);
  EXPECT_EQ(f.transport->requests().size(), 4u); // one batch and three scans
  EXPECT_TRUE(f.requestsTo("/repos/acme/web/pulls/6/comments").empty());
}

TEST(ViewerActivities, APausedGateCountsAsNoInlineComment) {
  test::ActivityFixture f;
  ViewerServer server;
  server.install(*f.transport);
  server.script[1] = {NodeSpec{{"APPROVED"}, {}, {}, 2}.json()};
  // One request remaining, with the reset 60 seconds ahead, is already enough to pause the gate.
  // The GraphQL batch is still sent, but the scan for the 2 threads is not, and the review state
  // from the batch is kept.
  f.gate->record(HttpHeaders{{"X-RateLimit-Remaining", "1"},
                             {"X-RateLimit-Reset", QByteArray::number(f.clock.now().toSecsSinceEpoch() + 60)}});
  const auto result = run(f, {test::activityPR(1)});
  EXPECT_EQ(result.at(key(1)), (PullRequestViewerActivity{QStringLiteral("APPROVED"), false}));
  EXPECT_EQ(f.transport->requests().size(), 1u);
}

namespace {

// Delays the review-comment answers of chosen pull requests and logs when
// each scan's request starts and ends.
class TimedTransport final : public HttpTransport {
public:
  explicit TimedTransport(std::shared_ptr<FakeHttpTransport> inner) : m_inner(std::move(inner)) {}

  std::map<QString, int> delayMs; // by path
  std::vector<QString> log;
  int running = 0;
  // The highest value running has reached; this is what shows how many scans overlapped.
  int peak = 0;

  // The path is read first because the request is moved into the inner transport. A scan counts as
  // running from before that call until its delay is over, so running and peak measure overlap as
  // the client sees it.
  QCoro::Task<HttpResponse> send(HttpRequest request) override {
    const QString path = request.url.path();
    const bool scan = path.endsWith(QStringLiteral("/comments"));
    if (scan) {
      log.push_back(QStringLiteral("start ") + path);
      peak = std::max(peak, ++running);
    }
    HttpResponse response = co_await m_inner->send(std::move(request));
    if (scan) {
      // Even a scan without a delay of its own waits 1 ms. That suspends it, so the other scans of
      // its chunk can overlap with it before it ends.
      co_await QCoro::sleepFor(std::chrono::milliseconds(delayMs.count(path) ? delayMs[path] : 1));
      --running;
      log.push_back(QStringLiteral("end ") + path);
    }
    co_return response;
  }

private:
  std::shared_ptr<FakeHttpTransport> m_inner;
};

} // namespace

TEST(ViewerActivities, ScansRunInChunksOfFourEachEndingBeforeTheNext) {
  test::ActivityFixture f;
  ViewerServer server;
  server.install(*f.transport);
  for (int n = 1; n <= 9; ++n)
    server.script[n] = {NodeSpec{{}, {}, {}, 1}.json()};
  f.transport->route([](const HttpRequest &r) { return r.url.path().endsWith(QStringLiteral("/comments")); },
                     [](const HttpRequest &r) {
                       // The viewer's comment only on #9, the last chunk of one.
                       return reviewCommentsPage(1, {r.url.path().contains(QStringLiteral("/9/")) ? "jane" : "bob"});
                     });
  auto timed = std::make_shared<TimedTransport>(f.transport);
  // At 60 ms against 1 ms for the others, this scan holds back its chunk. A client that started a
  // new scan whenever one ended would start number 5 before this one is done.
  timed->delayMs[QStringLiteral("/repos/acme/web/pulls/1/comments")] = 60; // the slowest of the first chunk
  // The fixture's own client does not go through the timed transport, so a second one is built
  // around it with the same gate and clock.
  const GitHubActivityClient client(GitHubAPIClient([] { return test::countedToken(std::make_shared<int>()); }, timed),
                                    f.gate, f.clock);

  const auto result = test::runTask(client.viewerActivities(numbered(1, 9), QStringLiteral("jane")));
  EXPECT_EQ(result.size(), 9u);
  EXPECT_TRUE(result.at(key(9)).hasCommented);
  EXPECT_FALSE(result.at(key(1)).hasCommented);
  EXPECT_EQ(timed->peak, 4);

  // An event missing from the log gets the position log.size(). A missing start would therefore
  // pass the later checks that an end comes before it, which is why all nine starts are checked
  // first.
  auto position = [&timed](const QString &event) {
    return std::find(timed->log.begin(), timed->log.end(), event) - timed->log.begin();
  };
  auto path = [](int n) { return QStringLiteral("/repos/acme/web/pulls/%1/comments").arg(n); };
  for (int n = 1; n <= 9; ++n)
    EXPECT_LT(position(QStringLiteral("start ") + path(n)), std::ptrdiff_t(timed->log.size())) << n;
  // Chunks {1..4}, {5..8}, {9}: every scan of a chunk ends before the next chunk starts.
  for (int earlier = 1; earlier <= 4; ++earlier)
    EXPECT_LT(position(QStringLiteral("end ") + path(earlier)), position(QStringLiteral("start ") + path(5)));
  for (int earlier = 5; earlier <= 8; ++earlier)
    EXPECT_LT(position(QStringLiteral("end ") + path(earlier)), position(QStringLiteral("start ") + path(9)));
  // All four of the first chunk started together, before the slow one ended.
  for (int n = 2; n <= 4; ++n)
    EXPECT_LT(position(QStringLiteral("start ") + path(n)), position(QStringLiteral("end ") + path(1)));
}
