/*
 * Tests how a list of pull requests becomes activity snapshots. The client removes duplicates,
 * asks for the rest in batches of twenty aliases, follows timeline cursors one pull request at a
 * time and, when asked, adds inline comments over REST. ActivityServer plays the GraphQL side: it
 * reads the fields of each request, answers them by pull-request number and records them for later
 * checks. A fake clock drives start times. Many tests put a broken pull request between two good
 * ones, to show that a failure removes the broken one and leaves its neighbours in order.
 */
#include "github/GitHubActivityClient.h"

#include <gtest/gtest.h>

#include <functional>

#include "ActivityTestData.h"
#include "support/RunTask.h"

using namespace zorvane;
using Event = Config::NotificationEvent;
using test::at;
using test::FakeHttpTransport;

namespace {

// A merged node yields a single event, which keeps expected id lists short; a comment would yield
// three with the same id.
QJsonObject merged(const QString &id, const QString &createdAt = QStringLiteral("2024-05-01T11:59:30Z")) {
  return QJsonObject{{"__typename", "MergedEvent"}, {"id", id}, {"createdAt", createdAt}};
}

// With the defaults this is a last page. Passing hasNextPage as true without a cursor builds a
// contradictory page, which the client has to reject.
QJsonObject timeline(const QJsonArray &nodes, bool hasNextPage = false, const QJsonValue &endCursor = QJsonValue()) {
  return QJsonObject{{"nodes", nodes},
                     {"pageInfo", QJsonObject{{"hasNextPage", hasNextPage}, {"endCursor", endCursor}}}};
}

// Both sides are plain JSON values so that a test can pass null or a malformed user as well as the
// result of user().
QJsonObject commitBy(const QJsonValue &committer, const QJsonValue &author) {
  return QJsonObject{{"commit", QJsonObject{{"committer", committer}, {"author", author}}}};
}

QJsonObject user(const QString &login) {
  return QJsonObject{{"user", QJsonObject{{"login", login}}}};
}

// The object under an alias of the activity answer.
struct PRShape {
  QString state = QStringLiteral("OPEN");
  // Held as a JSON value because tests also need counts that are marked for replacement or not
  // plain integers.
  QJsonValue reviewCount = 0;
  // One minute before the fixture clock's 12:00:00, so within the two-minute allowance: inline
  // comments are requested for a default shape whenever the caller asks for them.
  QString updatedAt = QStringLiteral("2024-05-01T11:59:00Z");
  QJsonObject timelineItems = timeline({});
  // Committer and author differ on purpose; a snapshot showing dave would mean that the author was
  // preferred.
  QJsonValue headCommit = QJsonObject{{"nodes", QJsonArray{commitBy(user("carol"), user("dave"))}}};

  // The result is the value of one alias, not a whole answer: the pull request sits under
  // "pullRequest", as it does for the repository field that the query asks for.
  QJsonObject json(int number, const QString &repo = QStringLiteral("acme/web")) const {
    QJsonObject pr = test::prNode(number, repo);
    pr.insert("updatedAt", updatedAt);
    pr.insert("state", state);
    pr.insert("reviews", QJsonObject{{"totalCount", reviewCount}});
    pr.insert("timelineItems", timelineItems);
    pr.insert("headCommit", headCommit);
    return QJsonObject{{"pullRequest", pr}};
  }
};

// Answers activity requests per pull-request number: `first` for a field
// without cursor (a plain PRShape when unscripted; null leaves the alias out;
// "fail" fails the request) and `pages[number][cursor]` for follow-ups.
struct ActivityServer {
  std::map<int, QJsonValue> first;
  std::map<int, std::map<QString, QJsonValue>> pages;
  // One entry per request, in sending order, each holding that request's fields. Requests answered
  // with a failure are recorded too.
  std::vector<std::vector<test::SentField>> sent;
  // Runs before the answer is built, so a clock moved here has already moved when the client
  // receives the reply.
  std::function<void()> onRequest;

  // The route keeps a pointer to this object, so the server must stay alive and in place for as
  // long as the transport may receive requests.
  void install(FakeHttpTransport &transport) {
    transport.route(FakeHttpTransport::pathIs("/graphql"),
                    [this](const HttpRequest &request) { return answer(request); });
  }

  FakeHttpTransport::Answer answer(const HttpRequest &request) {
    if (onRequest)
      onRequest();
    const auto fields = test::fieldsOf(request);
    sent.push_back(fields);
    QJsonObject data;
    for (const auto &field : fields) {
      // The presence of a cursor argument is what separates a follow-up from a first request; the
      // alias cannot, since follow-ups use p0 as well.
      const std::optional<QString> after = test::argumentAfter(field.text, QStringLiteral(", after:"));
      QJsonValue value;
      if (after) {
        // A cursor without a script gives null, which leaves the alias out of the data. An
        // unexpected follow-up therefore costs the pull request its snapshot instead of passing
        // unnoticed.
        value = pages[field.number].count(*after) ? pages[field.number][*after] : QJsonValue();
      } else {
        value = first.count(field.number) ? first[field.number] : QJsonValue(PRShape{}.json(field.number));
      }
      // One failing number fails the whole HTTP answer, including the other pull requests of that
      // batch.
      if (value == QJsonValue(QStringLiteral("fail")))
        return FakeHttpTransport::response(502, "{}");
      if (!value.isNull())
        data.insert(field.alias, value);
    }
    return test::graphQLAnswer(data);
  }
};

std::vector<PRActivitySnapshot> run(test::ActivityFixture &f, const std::vector<PullRequest> &prs,
                                    const std::map<QString, QDateTime> &since = {}, bool includeInline = false) {
  return test::runTask(f.client.activitySnapshots(prs, QStringLiteral("Jane"), since, includeInline));
}

// Both ends are included: numbered(1, 45) gives 45 pull requests.
std::vector<PullRequest> numbered(int from, int to) {
  std::vector<PullRequest> prs;
  for (int n = from; n <= to; ++n)
    prs.push_back(test::activityPR(n));
  return prs;
}

// Keeps the order of the snapshots, so comparing the result checks order as well as membership.
std::vector<int> numbersOf(const std::vector<PRActivitySnapshot> &snapshots) {
  std::vector<int> numbers;
  for (const auto &snapshot : snapshots)
    numbers.push_back(snapshot.pullRequest.number);
  return numbers;
}

std::vector<QString> idsOf(const std::vector<PRActivityEvent> &events) {
  std::vector<QString> ids;
  for (const auto &event : events)
    ids.push_back(event.id);
  return ids;
}

// Feeds the gate a nearly used-up allowance that resets an hour after the fixture's current time,
// so the pause outlasts the test.
void pauseGate(test::ActivityFixture &f) {
  f.gate->record(HttpHeaders{{"X-RateLimit-Remaining", "3"},
                             {"X-RateLimit-Reset", QByteArray::number(f.clock.now().toSecsSinceEpoch() + 3600)}});
}

} // namespace

TEST(ActivitySnapshots, TokenFirstAndNothingSentForAnEmptyList) {
  test::ActivityFixture f;
  // The token is fetched even when there is nothing to ask for, hence one token call and no
  // request. Without a token the result is an empty list rather than an exception.
  EXPECT_TRUE(run(f, {}).empty());
  EXPECT_EQ(*f.tokenCalls, 1);
  EXPECT_TRUE(f.transport->requests().empty());
  EXPECT_TRUE(test::runTask(f.clientWithoutToken().activitySnapshots(numbered(1, 2), "jane", {}, true)).empty());
  EXPECT_TRUE(f.transport->requests().empty());
}

TEST(ActivitySnapshots, SequentialBatchesOfTwentyEachWithItsOwnStartTime) {
  test::ActivityFixture f;
  ActivityServer server;
  server.install(*f.transport);
  server.onRequest = [&f] { f.clock.advance(10); }; // each request takes ten seconds
  const QDateTime start = f.clock.now();
  std::vector<PullRequest> prs = numbered(1, 45);
  // Differs from acme/web only in letter case and the .git ending, so it counts as the same pull
  // request as number 2. The first occurrence wins, which the differing following reasons make
  // visible.
  PullRequest duplicate = test::activityPR(2, QStringLiteral("Acme/Web.git"));
  duplicate.followingReasons = QStringList{QStringLiteral("not this one")};
  prs[1].followingReasons = QStringList{QStringLiteral("Team repositories")};
  prs.push_back(duplicate);
  // The first pull request of batch one has a second timeline page, read after the batch started.
  PRShape paged;
  paged.timelineItems = timeline({merged("M1")}, true, "next");
  server.first[1] = paged.json(1);
  server.pages[1]["next"] = QJsonObject{{"pullRequest", QJsonObject{{"timelineItems", timeline({merged("M2")})}}}};

  const auto snapshots = run(f, prs);
  ASSERT_EQ(snapshots.size(), 45u);
  EXPECT_EQ(snapshots[1].pullRequest.followingReasons, QStringList{QStringLiteral("Team repositories")});
  // Batches hold 20, 20 and 5. The follow-up for number 1 comes second because a batch is
  // finished, later pages included, before the next one starts.
  ASSERT_EQ(server.sent.size(), 4u); // three batches and one follow-up
  EXPECT_EQ(server.sent[0].size(), 20u);
  EXPECT_EQ(server.sent[1].size(), 1u);
  EXPECT_EQ(server.sent[2].size(), 20u);
  EXPECT_EQ(server.sent[3].size(), 5u);
  // Aliases count from p0 again in each batch, so number 45, the fifth of its batch, is p4.
  EXPECT_EQ(server.sent[2][0].alias, QStringLiteral("p0"));
  EXPECT_EQ(server.sent[2][19].alias, QStringLiteral("p19"));
  EXPECT_EQ(server.sent[3][4].alias, QStringLiteral("p4"));
  EXPECT_EQ(server.sent[3][4].number, 45);
  for (std::size_t i = 0; i < 20; ++i)
    EXPECT_EQ(snapshots[i].scannedAt, start) << i;
  // Two requests of ten seconds each precede batch two, and the third request precedes batch
  // three, giving offsets of 20 and 30 seconds. Within a batch all snapshots share its start time,
  // even number 1, whose second page was read later.
  EXPECT_EQ(snapshots[20].scannedAt, start.addSecs(20)); // after the first batch and its follow-up
  EXPECT_EQ(snapshots[40].scannedAt, start.addSecs(30));
  // Without a since entry, timelines are read from the batch start.
  EXPECT_EQ(test::argumentAfter(server.sent[0][0].text, "since:"), QStringLiteral("2024-05-01T11:59:59Z"));
  // Batch two starts at 12:00:20, and its timelines are read from one second earlier.
  EXPECT_EQ(test::argumentAfter(server.sent[2][0].text, "since:"), QStringLiteral("2024-05-01T12:00:19Z"));
}

TEST(ActivitySnapshots, SnapshotFieldsComeFromTheFirstPage) {
  test::ActivityFixture f;
  ActivityServer server;
  server.install(*f.transport);
  PRShape shape;
  shape.state = QStringLiteral("MERGED");
  shape.reviewCount = 2;
  shape.timelineItems = timeline({merged("M1")});
  server.first[7] = shape.json(7);
  // Every checked field of the input that the answer does not supply would show up below if the
  // client copied the old record instead of building a new one.
  PullRequest input = test::fullyPopulatedPullRequest();
  input.repo = QStringLiteral("acme/web");
  input.number = 7;
  input.url = QUrl(QStringLiteral("https://github.com/acme/web/pull/7"));

  const auto snapshots = run(f, {input});
  ASSERT_EQ(snapshots.size(), 1u);
  const PRActivitySnapshot &snapshot = snapshots[0];
  EXPECT_EQ(snapshot.state, QStringLiteral("MERGED"));
  EXPECT_TRUE(snapshot.hasReviewed);
  EXPECT_EQ(snapshot.headActor, QStringLiteral("carol"));
  EXPECT_EQ(snapshot.scannedAt, f.clock.now());
  // M1 is dated 11:59:30, before the 11:59:59 sent as since, and is kept: the client does not
  // filter the returned timeline by date again.
  EXPECT_EQ(idsOf(snapshot.events), std::vector<QString>{"M1"});
  // The fresh record: no check information, no viewer activity, the input's following reasons.
  EXPECT_EQ(snapshot.pullRequest.title, QStringLiteral("PR 7"));
  EXPECT_EQ(snapshot.pullRequest.checks, PullRequestCheckSummary::unknown);
  EXPECT_EQ(snapshot.pullRequest.viewerActivity, std::nullopt);
  EXPECT_EQ(snapshot.pullRequest.baseCommitOID, std::nullopt);
  EXPECT_EQ(snapshot.pullRequest.followingReasons, input.followingReasons);
}

TEST(ActivitySnapshots, ReviewCountAndHeadActorRules) {
  const QJsonValue none;
  // The author is consulted only when the committer or its user is null. A committer user that
  // exists but has no usable login ends the search, so the result is no actor and not dave.
  // Malformed commit data costs just the actor; the snapshot itself survives.
  const struct {
    const char *label;
    QJsonValue reviewCount;
    QJsonValue headCommit;
    bool hasReviewed;
    std::optional<QString> headActor;
  } cases[] = {
      {"committer's user", 0, QJsonObject{{"nodes", QJsonArray{commitBy(user("carol"), user("dave"))}}}, false,
       QStringLiteral("carol")},
      {"no committer user: the author's", 1,
       QJsonObject{{"nodes", QJsonArray{commitBy(QJsonObject{{"user", none}}, user("dave"))}}}, true,
       QStringLiteral("dave")},
      {"no committer at all: the author's", 3, QJsonObject{{"nodes", QJsonArray{commitBy(none, user("dave"))}}}, true,
       QStringLiteral("dave")},
      {"committer user without login: none", 0,
       QJsonObject{{"nodes", QJsonArray{commitBy(QJsonObject{{"user", QJsonObject{}}}, user("dave"))}}}, false,
       std::nullopt},
      {"the newest (last) commit counts", 0,
       QJsonObject{{"nodes", QJsonArray{commitBy(user("old"), none), commitBy(user("new"), none)}}}, false,
       QStringLiteral("new")},
      {"empty commit list", 0, QJsonObject{{"nodes", QJsonArray{}}}, false, std::nullopt},
      {"head commit missing", 0, none, false, std::nullopt},
      {"nodes not objects", 0, QJsonObject{{"nodes", QJsonArray{1}}}, false, std::nullopt},
      {"login not a string", 0,
       QJsonObject{{"nodes", QJsonArray{commitBy(QJsonObject{{"user", QJsonObject{{"login", 5}}}}, none)}}}, false,
       std::nullopt},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    test::ActivityFixture f;
    ActivityServer server;
    server.install(*f.transport);
    PRShape shape;
    shape.reviewCount = c.reviewCount;
    shape.headCommit = c.headCommit;
    server.first[1] = shape.json(1);
    const auto snapshots = run(f, {test::activityPR(1)});
    ASSERT_EQ(snapshots.size(), 1u);
    EXPECT_EQ(snapshots[0].hasReviewed, c.hasReviewed);
    EXPECT_EQ(snapshots[0].headActor, c.headActor);
  }
}

TEST(ActivitySnapshots, TimelinePagesThenInlineCommentsInOrder) {
  test::ActivityFixture f;
  ActivityServer server;
  server.install(*f.transport);
  PRShape shape;
  shape.timelineItems = timeline({merged("M1")}, true, "c1");
  server.first[3] = shape.json(3);
  // A follow-up page whose other fields would change the snapshot if they were read.
  PRShape other;
  other.state = QStringLiteral("CLOSED");
  other.reviewCount = 9;
  other.headCommit = QJsonObject{{"nodes", QJsonArray{commitBy(user("mallory"), QJsonValue())}}};
  other.timelineItems = timeline({merged("M2")}, true, "c2");
  server.pages[3]["c1"] = other.json(3);
  server.pages[3]["c2"] = QJsonObject{{"pullRequest", QJsonObject{{"timelineItems", timeline({merged("M3")})}}}};
  // The single inline comment with id 77 yields three events, which is why its id appears three
  // times below.
  f.transport->route(FakeHttpTransport::pathIs("/repos/acme/web/pulls/3/comments"), [](const HttpRequest &) {
    return test::reviewCommentsPage(1, {"bob"}, "2024-05-01T10:00:00Z", 77);
  });
  const std::map<QString, QDateTime> since{{QStringLiteral("acme/web#3"), at(9)}};

  const auto snapshots = run(f, {test::activityPR(3)}, since, true);
  ASSERT_EQ(snapshots.size(), 1u);
  EXPECT_EQ(idsOf(snapshots[0].events),
            (std::vector<QString>{"M1", "M2", "M3", "inline:77", "inline:77", "inline:77"}));
  EXPECT_EQ(snapshots[0].state, QStringLiteral("OPEN"));
  EXPECT_FALSE(snapshots[0].hasReviewed);
  EXPECT_EQ(snapshots[0].headActor, QStringLiteral("carol"));

  ASSERT_EQ(server.sent.size(), 3u);
  // Follow-ups repeat the since value of the first request, one second before 09:00:00; only the
  // cursor changes from page to page.
  for (std::size_t i = 1; i < 3; ++i) {
    ASSERT_EQ(server.sent[i].size(), 1u);
    EXPECT_EQ(server.sent[i][0].alias, QStringLiteral("p0"));
    EXPECT_EQ(test::argumentAfter(server.sent[i][0].text, "since:"), QStringLiteral("2024-05-01T08:59:59Z"));
  }
  EXPECT_EQ(test::argumentAfter(server.sent[1][0].text, ", after:"), QStringLiteral("c1"));
  EXPECT_EQ(test::argumentAfter(server.sent[2][0].text, ", after:"), QStringLiteral("c2"));
  const auto inlineRequests = f.requestsTo("/repos/acme/web/pulls/3/comments");
  ASSERT_EQ(inlineRequests.size(), 1u);
  EXPECT_TRUE(inlineRequests[0].url.query(QUrl::FullyDecoded).startsWith(QStringLiteral("since=2024-05-01T08:59:59Z")));
}

TEST(ActivitySnapshots, InlineCommentsOnlyWhenAskedAndUpdatedWithinTwoMinutesOfSince) {
  // The limit is inclusive: 12:00:00 less 120 seconds is 11:58:00, which still triggers the
  // request, while 11:57:59 does not. A pull request that is skipped this way still gets its
  // snapshot.
  const struct {
    const char *label;
    bool includeInline;
    QString updatedAt; // since is 12:00:00
    bool requested;
  } cases[] = {
      {"updated after since", true, QStringLiteral("2024-05-01T12:05:00Z"), true},
      {"exactly 120 seconds before", true, QStringLiteral("2024-05-01T11:58:00Z"), true},
      {"121 seconds before", true, QStringLiteral("2024-05-01T11:57:59Z"), false},
      {"not asked for", false, QStringLiteral("2024-05-01T12:05:00Z"), false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    test::ActivityFixture f; // no since entry: the batch start, 12:00:00, is used
    ActivityServer server;
    server.install(*f.transport);
    PRShape shape;
    shape.updatedAt = c.updatedAt;
    server.first[1] = shape.json(1);
    // An empty page of comments, so the cases differ only in whether the request is made.
    f.transport->route(FakeHttpTransport::pathIs("/repos/acme/web/pulls/1/comments"),
                       [](const HttpRequest &) { return test::reviewCommentsPage(0); });
    EXPECT_EQ(run(f, {test::activityPR(1)}, {}, c.includeInline).size(), 1u);
    EXPECT_EQ(f.requestsTo("/repos/acme/web/pulls/1/comments").size(), c.requested ? 1u : 0u);
  }
}

TEST(ActivitySnapshots, AFailedBatchOrAliasCostsOnlyWhatItTouches) {
  test::ActivityFixture f;
  ActivityServer server;
  server.install(*f.transport);
  server.first[3] = "fail";        // fails the first batch
  server.first[25] = QJsonValue(); // an error named this alias
  server.first[26] = QJsonObject{{"pullRequest", QJsonValue()}};
  std::vector<PullRequest> prs = numbered(1, 30);
  // Inserted after number 25, so batch one is 1 to 20 and batch two holds the remaining eleven.
  // Number 3 loses all of batch one; in batch two only 25, 26 and 99 drop out.
  prs.insert(prs.begin() + 25, test::activityPR(99, QStringLiteral("acme")));
  const auto snapshots = run(f, prs);
  std::vector<int> expected{21, 22, 23, 24, 27, 28, 29, 30};
  EXPECT_EQ(numbersOf(snapshots), expected);
  // A repository without an owner part is still sent, with both names empty, instead of failing
  // the batch it belongs to.
  EXPECT_TRUE(
      test::queryOf(f.graphQLRequests().at(1)).contains(QStringLiteral(R"(repository(owner: "", name: "") { name })")));
}

TEST(ActivitySnapshots, UnreadableFirstPagesLeaveThatPullRequestOut) {
  // Qt's toObject returns a copy, so the edited pull request has to be inserted back into the
  // answer.
  const auto without = [](const char *key) {
    QJsonObject answer = PRShape{}.json(2);
    QJsonObject pr = answer.value("pullRequest").toObject();
    pr.remove(QLatin1String(key));
    answer.insert("pullRequest", pr);
    return answer;
  };
  const auto with = [](const char *key, const QJsonValue &value) {
    QJsonObject answer = PRShape{}.json(2);
    QJsonObject pr = answer.value("pullRequest").toObject();
    pr.insert(QLatin1String(key), value);
    answer.insert("pullRequest", pr);
    return answer;
  };
  const struct {
    const char *label;
    QJsonObject answer;
  } cases[] = {
      {"no state", without("state")},
      {"state not text", with("state", 1)},
      {"no reviews", without("reviews")},
      {"review count as text", with("reviews", QJsonObject{{"totalCount", "1"}})},
      {"review count missing", with("reviews", QJsonObject{})},
      {"no timeline", without("timelineItems")},
      {"timeline of the wrong shape", with("timelineItems", QJsonObject{{"nodes", QJsonArray{}}})},
      {"a timeline node without id", with("timelineItems", timeline({QJsonObject{{"__typename", "MergedEvent"}}}))},
      {"no author: no record", with("author", QJsonValue())},
      {"a bad date", with("createdAt", "yesterday")},
  };
  // Unlike a malformed head commit, each of these defects costs the whole snapshot, including a
  // timeline in which just one node cannot be read.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    test::ActivityFixture f;
    ActivityServer server;
    server.install(*f.transport);
    server.first[2] = c.answer;
    EXPECT_EQ(numbersOf(run(f, numbered(1, 3))), (std::vector<int>{1, 3}));
  }
}

// The number and the review count are whole numbers: one that a double reads as ±2^53, written with
// a fraction or an exponent, leaves the pull request out; 2^53 written whole reads.
TEST(ActivitySnapshots, WholeNumbersAtTwoTo53ReadOnlyWhenWrittenWhole) {
  for (const bool inReviewCount : {false, true}) {
    for (const auto &c : test::twoTo53Texts) {
      SCOPED_TRACE(std::string(inReviewCount ? "reviews.totalCount " : "number ") + c.text);
      test::ActivityFixture f;
      ActivityServer server;
      // The server's answer passes through numberWrittenAs, which is why install is not used. A
      // JSON value holds a number and not its spelling, so the exact text has to be placed in the
      // finished body.
      f.transport->route(FakeHttpTransport::pathIs("/graphql"),
                         test::numberWrittenAs(c.text, [&server](const HttpRequest &r) { return server.answer(r); }));
      PRShape shape;
      if (inReviewCount)
        shape.reviewCount = test::numberMark;
      // One place carries the mark in each run, either the review count or the number, so a
      // refusal can be traced to that field.
      QJsonObject answer = shape.json(2);
      if (!inReviewCount) {
        QJsonObject pr = answer.value("pullRequest").toObject();
        pr.insert("number", test::numberMark);
        answer.insert("pullRequest", pr);
      }
      server.first[2] = answer;
      const auto snapshots = run(f, numbered(1, 3));
      if (c.refused) {
        EXPECT_EQ(numbersOf(snapshots), (std::vector<int>{1, 3}));
        continue;
      }
      ASSERT_EQ(snapshots.size(), 3u);
      // When the count is marked, the number stays 2; otherwise it must be exactly
      // 9007199254740992. In the same way hasReviewed is true only for the marked count, because
      // the default count is zero.
      EXPECT_EQ(snapshots[1].pullRequest.number, inReviewCount ? 2 : qint64(1) << 53);
      EXPECT_EQ(snapshots[1].hasReviewed, inReviewCount);
    }
  }
}

TEST(ActivitySnapshots, FollowUpPageFailuresLeaveThatPullRequestOut) {
  // Hands out cursor c1 again. After a first page that also ended in c1, following it would never
  // finish, so a repeated cursor has to count as a failure.
  const QJsonObject nextPage{{"pullRequest", QJsonObject{{"timelineItems", timeline({merged("M2")}, true, "c1")}}}};
  const struct {
    const char *label;
    QJsonObject firstTimeline;
    QJsonValue followUp; // the answer for cursor "c1"
  } cases[] = {
      {"next page without cursor", timeline({merged("M1")}, true), QJsonValue()},
      {"cursor already followed", timeline({merged("M1")}, true, "c1"), nextPage},
      {"follow-up request fails", timeline({}, true, "c1"), "fail"},
      {"follow-up lacks p0", timeline({}, true, "c1"), QJsonValue()},
      {"follow-up without timeline", timeline({}, true, "c1"), QJsonObject{{"pullRequest", QJsonObject{}}}},
      {"follow-up timeline malformed", timeline({}, true, "c1"),
       QJsonObject{{"pullRequest", QJsonObject{{"timelineItems", QJsonObject{{"nodes", 1}}}}}}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    test::ActivityFixture f;
    ActivityServer server;
    server.install(*f.transport);
    PRShape shape;
    shape.timelineItems = c.firstTimeline;
    server.first[2] = shape.json(2);
    server.pages[2]["c1"] = c.followUp;
    EXPECT_EQ(numbersOf(run(f, numbered(1, 3))), (std::vector<int>{1, 3}));
  }
}

TEST(ActivitySnapshots, EndlessTimelinePagesAreCutOff) {
  test::ActivityFixture f;
  int page = 0;
  f.transport->route(FakeHttpTransport::pathIs("/graphql"), [&page](const HttpRequest &request) {
    QJsonObject data;
    for (const auto &field : test::fieldsOf(request)) {
      PRShape shape;
      // Each page gets a new cursor, so the check for repeated cursors never applies and only the
      // page limit can end the loop.
      shape.timelineItems = timeline({}, true, QStringLiteral("c%1").arg(page++));
      data.insert(field.alias, shape.json(field.number));
    }
    return test::graphQLAnswer(data);
  });
  EXPECT_TRUE(run(f, {test::activityPR(1)}).empty());
  // The limit counts follow-up pages, and the first request comes on top of it. Reaching it drops
  // the pull request instead of returning what was read so far.
  EXPECT_EQ(f.graphQLRequests().size(), std::size_t(1 + GitHubActivityClient::maximumPages));
}

TEST(ActivitySnapshots, APausedGateCostsOnlyThePullRequestsThatNeedInlineComments) {
  test::ActivityFixture f;
  ActivityServer server;
  server.install(*f.transport);
  PRShape stale;
  stale.updatedAt = QStringLiteral("2024-04-01T00:00:00Z");
  server.first[2] = stale.json(2);
  server.first[4] = stale.json(4);
  pauseGate(f);
  // Numbers 1 and 3 have the default update time and need inline comments, which the paused gate
  // refuses. Numbers 2 and 4 were last updated a month earlier and need none.
  EXPECT_EQ(numbersOf(run(f, numbered(1, 4), {}, true)), (std::vector<int>{2, 4}));
  // The GraphQL batch goes out despite the pause, and no REST request follows it.
  EXPECT_EQ(f.transport->requests().size(), 1u);
}

TEST(ActivitySnapshots, InlineFailuresLeaveThatPullRequestOut) {
  test::ActivityFixture f;
  ActivityServer server;
  server.install(*f.transport);
  f.transport->route(FakeHttpTransport::pathIs("/repos/acme/web/pulls/2/comments"),
                     [](const HttpRequest &) { return FakeHttpTransport::response(502, "[]"); });
  // This route also matches the path of number 2, so the failing route has to be registered first
  // for it to be the one that answers.
  f.transport->route([](const HttpRequest &r) { return r.url.path().endsWith(QStringLiteral("/comments")); },
                     [](const HttpRequest &) { return test::reviewCommentsPage(0); });
  EXPECT_EQ(numbersOf(run(f, numbered(1, 3), {}, true)), (std::vector<int>{1, 3}));
}
