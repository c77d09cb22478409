/*
 * Checks how the client turns a list of pull requests into summaries of their required checks. The
 * client asks in GraphQL batches of at most twenty aliased fields, one batch after another, and
 * files each answer under a key such as acme/web#1. A test scripts the fake transport first, by a
 * route or a queued answer, then runs the task to its end and looks at both the summaries and the
 * logged requests. The helpers supply one passing answer and the summary it must decode to.
 */
#include "github/GitHubAPIClient.h"

#include "github/GitHubQueries.h"
#include "inbox/PullRequestDeduplicator.h"
#include "platform/HttpTransportError.h"

#include <QJsonArray>

#include <gtest/gtest.h>

#include "support/PullRequestFixtures.h"

#include "GitHubTestData.h"
#include "support/RunTask.h"

using namespace zorvane;
using namespace zorvane::test;

namespace {

// Without a head the pull request accepts checks of any commit; with one, the answer's headRefOid
// has to match it. The number is 64 bits wide for the test that goes beyond 32.
PullRequest pr(qint64 number, const QString &repo = QStringLiteral("acme/web"),
               std::optional<QString> head = std::nullopt) {
  PullRequest p = test::makePullRequest(repo, number);
  p.headCommitOID = std::move(head);
  return p;
}

// One successful required check, with totalCount equal to the nodes listed. requiredPassing is its
// decoded form, so the two have to change together.
const QJsonObject passingRollup{
    {"state", "SUCCESS"},
    {"contexts", QJsonObject{{"totalCount", 1},
                             {"nodes", QJsonArray{QJsonObject{{"conclusion", "SUCCESS"}, {"isRequired", true}}}}}}};

// An answer that gives every alias of the request the same head and a passing roll-up.
FakeHttpTransport::Answer answerAll(const HttpRequest &request, const QString &head = QStringLiteral("h")) {
  QJsonObject data;
  const QJsonObject variables = bodyOf(request).value("variables").toObject();
  // The batch size is read from the request itself: owner0, owner1 and so on are probed until one
  // is missing. One responder thus serves a batch of 20 and a batch of 5 alike.
  for (int i = 0; variables.contains(QStringLiteral("owner%1").arg(i)); ++i)
    data.insert(QStringLiteral("p%1").arg(i),
                QJsonObject{{"pullRequest", QJsonObject{{"headRefOid", head}, {"statusCheckRollup", passingRollup}}}});
  return FakeHttpTransport::json(200, QJsonObject{{"data", data}});
}

PullRequestCheckSummary requiredPassing() {
  PullRequestCheckSummary s;
  s.state = PullRequestCheckState::passing;
  s.total = 1;
  s.passing = 1;
  s.scope = PullRequestCheckSummary::Scope::required;
  return s;
}

} // namespace

TEST(CheckSummaries, QueryTextForOnePullRequest) {
  const QString expected =
      QStringLiteral("query RequiredChecks($owner0: String!, $repo0: String!, $number0: Int!) { "
                     "p0: repository(owner: $owner0, name: $repo0) {\n"
                     "  pullRequest(number: $number0) {\n"
                     "    headRefOid\n"
                     "    statusCheckRollup {\n"
                     "      state\n"
                     "      contexts(first: 100) {\n"
                     "        totalCount\n"
                     "        pageInfo { hasNextPage }\n"
                     "        nodes {\n"
                     "          ... on CheckRun { status conclusion isRequired(pullRequestNumber: $number0) }\n"
                     "          ... on StatusContext { state isRequired(pullRequestNumber: $number0) }\n"
                     "        }\n"
                     "      }\n"
                     "    }\n"
                     "  }\n"
                     "} }");
  // The text depends only on the number of pull requests. Owner, name and number travel as
  // variables and never appear in it, which is why later tests can compare a whole batch with
  // requiredChecks(size).
  EXPECT_EQ(GitHubQueries::requiredChecks(1), expected);
  const QString two = GitHubQueries::requiredChecks(2);
  EXPECT_TRUE(two.startsWith(QStringLiteral(
      "query RequiredChecks($owner0: String!, $repo0: String!, $number0: Int!, $owner1: String!, $repo1: String!, "
      "$number1: Int!) { p0: repository(")));
  EXPECT_TRUE(two.contains(QStringLiteral("}\np1: repository(owner: $owner1, name: $repo1) {\n")));
}

TEST(CheckSummaries, BatchesOfTwentyOneAfterAnother) {
  ClientFixture f;
  f.transport->route([](const HttpRequest &) { return true; }, [](const HttpRequest &r) { return answerAll(r); });
  std::vector<PullRequest> input;
  // Every pull request gets a repository of its own, so repo0 tells which one opened a batch.
  for (int i = 1; i <= 45; ++i)
    input.push_back(pr(i, QStringLiteral("acme/r%1").arg(i)));
  const auto summaries = runTask(f.client.checkSummaries(input));

  EXPECT_EQ(summaries.size(), 45u);
  EXPECT_EQ(summaries.at(QStringLiteral("acme/r45#45")), requiredPassing());
  ASSERT_EQ(f.transport->requests().size(), 3u);
  // At most one request was under way at any moment, and one token served all three.
  EXPECT_EQ(f.transport->maxInFlight(), 1);
  EXPECT_EQ(*f.tokenCalls, 1);
  const int sizes[] = {20, 20, 5};
  for (int batch = 0; batch < 3; ++batch) {
    SCOPED_TRACE(batch);
    const QJsonObject body = bodyOf(f.transport->request(batch));
    EXPECT_EQ(body.value("query").toString(), GitHubQueries::requiredChecks(sizes[batch]));
    const QJsonObject variables = body.value("variables").toObject();
    // Owner, repository and number make three variables per alias: 60, 60 and 15 for the three
    // batches.
    EXPECT_EQ(variables.size(), 3 * sizes[batch]);
    // Aliases start again at 0 in each batch, so index 0 stands for pull requests 1, 21 and 41.
    const int first = batch * 20 + 1;
    EXPECT_EQ(variables.value("owner0").toString(), QStringLiteral("acme"));
    EXPECT_EQ(variables.value("repo0").toString(), QStringLiteral("r%1").arg(first));
    EXPECT_EQ(variables.value("number0"), QJsonValue(first));
    // The query declares the number as Int!, so it has to go out as a JSON number and not as a
    // string.
    EXPECT_TRUE(variables.value("number0").isDouble());
  }
}

TEST(CheckSummaries, DuplicatesAndUnsplittableRepositories) {
  ClientFixture f;
  f.transport->route([](const HttpRequest &) { return true; }, [](const HttpRequest &r) { return answerAll(r); });
  // The repeated pr(1) is asked for once. "acme" yields one piece and cannot be asked for, while
  // "acme//api" yields acme and api because the empty piece is dropped. Four inputs leave two
  // fields.
  const std::vector<PullRequest> input{pr(1), pr(1), pr(2, QStringLiteral("acme")), pr(3, QStringLiteral("acme//api"))};
  const auto summaries = runTask(f.client.checkSummaries(input));
  EXPECT_EQ(summaries.size(), 2u);
  EXPECT_TRUE(summaries.count(QStringLiteral("acme/web#1")));
  EXPECT_TRUE(summaries.count(PullRequestDeduplicator::identity(input[3])));
  const QJsonObject variables = bodyOf(f.transport->request(0)).value("variables").toObject();
  // The skipped entries use up no alias: the fourth input is p1, directly behind acme/web.
  EXPECT_EQ(variables.value("owner1").toString(), QStringLiteral("acme"));
  EXPECT_EQ(variables.value("repo1").toString(), QStringLiteral("api"));
}

TEST(CheckSummaries, HeadCommitAndAliasRules) {
  ClientFixture f;
  // Alias pN answers input[N]. p5 is absent on purpose, and p6 has a roll-up but no headRefOid.
  QJsonObject data{
      {"p0", QJsonObject{{"pullRequest", QJsonObject{{"headRefOid", "other"}, {"statusCheckRollup", passingRollup}}}}},
      {"p1", QJsonObject{{"pullRequest", QJsonObject{{"headRefOid", "other"}, {"statusCheckRollup", passingRollup}}}}},
      {"p2", QJsonObject{{"pullRequest", QJsonObject{{"headRefOid", "h"}, {"statusCheckRollup", QJsonValue::Null}}}}},
      {"p3", QJsonValue::Null},
      {"p4", QJsonObject{{"pullRequest", QJsonValue::Null}}},
      {"p6", QJsonObject{{"pullRequest", QJsonObject{{"statusCheckRollup", passingRollup}}}}},
  };
  // The errors array stands beside usable data and must not cost the batch its other answers.
  f.transport->enqueue(FakeHttpTransport::json(
      200, QJsonObject{{"data", data}, {"errors", QJsonArray{QJsonObject{{"message", "Could not resolve"}}}}}));
  const std::vector<PullRequest> input{pr(10, "a/b", "h"), pr(11), pr(12, "a/b", "h"), pr(13), pr(14), pr(15),
                                       pr(16, "a/b", "h")};
  const auto summaries = runTask(f.client.checkSummaries(input));

  // Two outcomes are kept apart here: an entry that is unknown, when the pull request was answered
  // but its checks cannot be used, and no entry at all, when no pull request came back.
  EXPECT_EQ(summaries.at("a/b#10"), PullRequestCheckSummary::unknown); // checks of another commit
  EXPECT_EQ(summaries.at("acme/web#11"), requiredPassing());           // no head of its own: any head will do
  EXPECT_EQ(summaries.at("a/b#12"), PullRequestCheckSummary::unknown); // no roll-up
  EXPECT_FALSE(summaries.count("acme/web#13"));                        // null repository
  EXPECT_FALSE(summaries.count("acme/web#14"));                        // null pull request
  EXPECT_FALSE(summaries.count("acme/web#15"));                        // alias left out
  EXPECT_EQ(summaries.at("a/b#16"), PullRequestCheckSummary::unknown); // answer without a head
}

TEST(CheckSummaries, AFailedBatchLosesOnlyItsOwnEntries) {
  // Four ways to lose a batch: a bad status, a transport error, a body that is not JSON, and JSON
  // with a number where the head should be text. The last one spoils a single alias, yet the whole
  // batch goes.
  const std::vector<FakeHttpTransport::Answer> failures{
      FakeHttpTransport::response(502, "{}"),
      FakeHttpTransport::error(HttpTransportError::Kind::TimedOut),
      FakeHttpTransport::response(200, "not json"),
      FakeHttpTransport::response(200, R"({"data":{"p0":{"pullRequest":{"headRefOid":5}}}})"),
  };
  for (std::size_t i = 0; i < failures.size(); ++i) {
    SCOPED_TRACE(i);
    ClientFixture f;
    int call = 0;
    // Only the second request fails, and the third must still be sent.
    f.transport->route([](const HttpRequest &) { return true; },
                       [&](const HttpRequest &r) { return ++call == 2 ? failures[i] : answerAll(r); });
    std::vector<PullRequest> input;
    for (int n = 1; n <= 45; ++n)
      input.push_back(pr(n));
    const auto summaries = runTask(f.client.checkSummaries(input));
    EXPECT_EQ(f.transport->requests().size(), 3u);
    // 45 less the 20 of the second batch. The checks below sit on its edges: 21 and 40 are lost,
    // 20 and 41 survive.
    EXPECT_EQ(summaries.size(), 25u);
    EXPECT_TRUE(summaries.count("acme/web#20"));
    EXPECT_FALSE(summaries.count("acme/web#21"));
    EXPECT_FALSE(summaries.count("acme/web#40"));
    EXPECT_TRUE(summaries.count("acme/web#41"));
  }
}

TEST(CheckSummaries, CountsBeyond32BitsKeepTheBatch) {
  ClientFixture f;
  // 2^31 is one more than a signed 32-bit integer holds. Reading it must neither throw away the
  // batch nor pass for a full count, as just one node is listed.
  const QJsonObject manyChecks{
      {"contexts", QJsonObject{{"totalCount", qint64(1) << 31},
                               {"nodes", QJsonArray{QJsonObject{{"conclusion", "SUCCESS"}, {"isRequired", true}}}}}}};
  QJsonObject data;
  for (int i = 0; i < 20; ++i) {
    const QJsonValue rollup = i == 3 ? manyChecks : passingRollup;
    data.insert(QStringLiteral("p%1").arg(i),
                QJsonObject{{"pullRequest", QJsonObject{{"headRefOid", "h"}, {"statusCheckRollup", rollup}}}});
  }
  f.transport->enqueue(FakeHttpTransport::json(200, QJsonObject{{"data", data}}));
  std::vector<PullRequest> input;
  // Numbers start at 2^32 + 1, which would shrink to 1 if cut to 32 bits.
  for (qint64 n = 1; n <= 20; ++n)
    input.push_back(pr((qint64(1) << 32) + n));
  const auto summaries = runTask(f.client.checkSummaries(input));

  ASSERT_EQ(summaries.size(), 20u);
  EXPECT_EQ(summaries.at(QStringLiteral("acme/web#4294967297")), requiredPassing());
  // Index 3 holds the oversized count, and its number is 2^32 + 4 = 4294967300.
  EXPECT_FALSE(summaries.at(QStringLiteral("acme/web#4294967300")).isComplete);
  EXPECT_EQ(bodyOf(f.transport->request(0)).value("variables").toObject().value("number0").toInteger(),
            (qint64(1) << 32) + 1);
}

TEST(CheckSummaries, NothingToAskOrNoToken) {
  ClientFixture f;
  EXPECT_TRUE(runTask(f.client.checkSummaries({})).empty());
  EXPECT_TRUE(runTask(f.client.checkSummaries({pr(1, "acme")})).empty());
  // With no pull request that can be asked for, the client does not even fetch a token.
  EXPECT_EQ(*f.tokenCalls, 0);
  // A denied token gives an empty result, not an exception, and nothing is sent.
  EXPECT_TRUE(runTask(f.clientWithoutToken().checkSummaries({pr(1)})).empty());
  EXPECT_TRUE(f.transport->requests().empty());
}
