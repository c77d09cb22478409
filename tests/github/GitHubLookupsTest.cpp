/*
 * Exercises the client's lookups of review teams, team members, the current login and
 * organizations against a fake transport. Each test queues answers in the order the client will
 * ask for them, runs the lookup to its end, then checks both the result and the requests that were
 * recorded. Review teams report partial results through a completeness flag, while the other
 * lookups collapse a failure into no value or an empty list.
 */
#include "github/GitHubAPIClient.h"

#include "platform/HttpTransportError.h"

#include <QJsonArray>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include "GitHubTestData.h"
#include "support/RunTask.h"

using namespace zorvane;
using namespace zorvane::test;

namespace {

HttpResponse jsonArray(int status, const QJsonArray &array) {
  return FakeHttpTransport::response(status, QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// Slugs run from prefix-0 to prefix-(count-1), so pages with different prefixes never share a
// team.
QJsonArray teamsPage(int count, const QString &prefix, bool withOrganization = true) {
  QJsonArray page;
  for (int i = 0; i < count; ++i) {
    QJsonObject team{{"slug", QStringLiteral("%1-%2").arg(prefix).arg(i)}};
    if (withOrganization)
      team.insert("organization", QJsonObject{{"login", "Acme"}});
    page.append(team);
  }
  return page;
}

QJsonArray membersPage(int count, const QString &prefix) {
  QJsonArray page;
  for (int i = 0; i < count; ++i)
    page.append(QJsonObject{{"login", QStringLiteral("%1%2").arg(prefix).arg(i)}});
  return page;
}

// Reads one decoded query parameter, so the checks do not depend on the order of parameters in the
// URL.
QString queryItem(const HttpRequest &request, const QString &name) {
  return QUrlQuery(request.url).queryItemValue(name);
}

// Shared by the GET lookups. The organization lookup goes through GraphQL with POST and cannot use
// it.
void expectRestConventions(const HttpRequest &request) {
  EXPECT_EQ(request.method, QByteArray("GET"));
  EXPECT_EQ(request.timeout, std::chrono::seconds(60));
  EXPECT_EQ(request.headers.value("Authorization"), QByteArray("Bearer tok"));
  EXPECT_EQ(request.headers.value("Accept"), QByteArray("application/vnd.github+json"));
  EXPECT_EQ(request.headers.value("X-GitHub-Api-Version"), QByteArray("2022-11-28"));
}

} // namespace

TEST(ReviewTeams, PagingNormalizationAndSkippedRecords) {
  ClientFixture f;
  // 98 usable teams plus the two records below make exactly 100 raw records, a full page, so the
  // client must ask for page 2. Counting just the 98 kept teams would end the paging too early.
  QJsonArray first = teamsPage(98, QStringLiteral("t"));
  first.append(QJsonObject{{"slug", "no-org"}}); // skipped, still counts towards 100
  first.append(QJsonObject{{"slug", "T-0"}, {"organization", QJsonObject{{"login", "ACME"}}}}); // repeat
  f.transport->enqueue(jsonArray(200, first));
  // An empty page ends the list normally, so the result still counts as complete.
  f.transport->enqueue(jsonArray(200, QJsonArray()));
  const GitHubReviewTeams result = runTask(f.client.reviewTeams());

  EXPECT_TRUE(result.isComplete);
  // The record without an organization is dropped, and ACME/T-0 lowercases to acme/t-0, which is
  // already present, so 98 remain.
  ASSERT_EQ(result.teams.size(), 98u);
  EXPECT_EQ(result.teams.front(), QStringLiteral("acme/t-0"));
  ASSERT_EQ(f.transport->requests().size(), 2u);
  const HttpRequest &request = f.transport->request(1);
  expectRestConventions(request);
  EXPECT_EQ(request.url.path(), QStringLiteral("/user/teams"));
  EXPECT_EQ(queryItem(request, "per_page"), QStringLiteral("100"));
  EXPECT_EQ(queryItem(request, "page"), QStringLiteral("2"));
}

// Twenty pages is the paging limit. With 20 x 100 distinct teams the last page is still full, yet
// no 21st request follows and the result counts as complete, unlike the search, which fails when
// more pages remain.
TEST(ReviewTeams, TwentyFullPagesEndWithoutError) {
  ClientFixture f;
  for (int page = 1; page <= 20; ++page)
    f.transport->enqueue(jsonArray(200, teamsPage(100, QStringLiteral("p%1").arg(page))));
  const GitHubReviewTeams result = runTask(f.client.reviewTeams());
  EXPECT_TRUE(result.isComplete);
  EXPECT_EQ(result.teams.size(), 2000u);
  EXPECT_EQ(f.transport->requests().size(), 20u);
}

TEST(ReviewTeams, FailureModes) {
  struct Case {
    const char *label;
    // Answer to the second request; the first page is a full 100 teams in each case, which forces
    // that request.
    FakeHttpTransport::Answer secondPage;
    // Teams expected to survive: 100 if the first page is kept, 0 if it is thrown away.
    std::size_t teams;
  };
  // A response that arrives with an unusable status ends the paging and keeps what was read. A
  // thrown transport or decoding error loses it. The last record has an organization but no slug,
  // which is a decoding error, whereas a missing organization merely skips the record.
  const Case cases[] = {
      {"bad status keeps the earlier pages", FakeHttpTransport::response(403, "{}"), 100},
      {"not HTTP keeps the earlier pages", HttpResponse{}, 100},
      {"transport failure discards them", FakeHttpTransport::error(HttpTransportError::Kind::ConnectionLost), 0},
      {"undecodable body discards them", FakeHttpTransport::response(200, R"([{"organization":{"login":"a"}}])"), 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    ClientFixture f;
    f.transport->enqueue(jsonArray(200, teamsPage(100, QStringLiteral("t"))));
    f.transport->enqueue(c.secondPage);
    const GitHubReviewTeams result = runTask(f.client.reviewTeams());
    EXPECT_FALSE(result.isComplete);
    EXPECT_EQ(result.teams.size(), c.teams);
  }
  {
    SCOPED_TRACE("bad status on the first page");
    ClientFixture f;
    f.transport->enqueue(FakeHttpTransport::response(403, "{}"));
    // A default result has no teams and is not complete, so a caller can tell this failure from a
    // user who belongs to no team.
    EXPECT_EQ(runTask(f.client.reviewTeams()), GitHubReviewTeams{});
  }
  {
    SCOPED_TRACE("no token");
    ClientFixture f;
    EXPECT_EQ(runTask(f.clientWithoutToken().reviewTeams()), GitHubReviewTeams{});
    EXPECT_TRUE(f.transport->requests().empty());
  }
}

TEST(TeamMembers, PathPagingAndLetterCase) {
  ClientFixture f;
  f.transport->enqueue(jsonArray(200, membersPage(100, QStringLiteral("User"))));
  f.transport->enqueue(jsonArray(200, membersPage(3, QStringLiteral("Late"))));
  // The doubled slash is dropped, but unlike review teams, the team name keeps its letter case in
  // the path, and so do the logins returned.
  const auto members = runTask(f.client.teamMembers(QStringLiteral("Acme//Core_Team.x")));
  ASSERT_TRUE(members);
  // The 100 members of page 1 trigger a second request; the 3 of page 2 are fewer than a full page
  // and end the paging at 103.
  EXPECT_EQ(members->size(), 103u);
  EXPECT_EQ(members->front(), QStringLiteral("User0"));
  ASSERT_EQ(f.transport->requests().size(), 2u);
  const HttpRequest &request = f.transport->request(1);
  expectRestConventions(request);
  EXPECT_EQ(request.url.path(), QStringLiteral("/orgs/Acme/teams/Core_Team.x/members"));
  EXPECT_EQ(queryItem(request, "page"), QStringLiteral("2"));
}

// A team name becomes part of the URL path, so anything but two plain name segments is refused:
// wrong segment counts, dot segments, spaces, percent escapes and non-ASCII letters.
TEST(TeamMembers, InvalidTeamsSendNothing) {
  const char *teams[] = {"",      "acme",     "acme/web/x",  "../..",    "acme/..",
                         "./web", "acme/a b", "acme/%2e%2e", "acme/wéb", " acme/web"};
  for (const char *team : teams) {
    SCOPED_TRACE(team);
    ClientFixture f;
    EXPECT_EQ(runTask(f.client.teamMembers(QString::fromUtf8(team))), std::nullopt);
    EXPECT_TRUE(f.transport->requests().empty());
    // The name is checked before the token is asked for, so a bad name costs neither a token call
    // nor a request.
    EXPECT_EQ(*f.tokenCalls, 0);
  }
}

TEST(TeamMembers, AnyFailureGivesNone) {
  // In turn: a bad status with a decodable body, a transport error, a null login, and an object
  // where an array is expected.
  const std::vector<FakeHttpTransport::Answer> failures{
      FakeHttpTransport::response(404, "[]"),
      FakeHttpTransport::error(HttpTransportError::Kind::TimedOut),
      FakeHttpTransport::response(200, R"([{"login":null}])"),
      FakeHttpTransport::response(200, R"({"login":"x"})"),
  };
  for (std::size_t i = 0; i < failures.size(); ++i) {
    SCOPED_TRACE(i);
    ClientFixture f;
    // Two full pages succeed before the failure on the third. The 200 members already read must be
    // dropped, since a partial list could be mistaken for the whole team.
    f.transport->enqueue(jsonArray(200, membersPage(100, QStringLiteral("a"))));
    f.transport->enqueue(jsonArray(200, membersPage(100, QStringLiteral("b"))));
    f.transport->enqueue(failures[i]);
    EXPECT_EQ(runTask(f.client.teamMembers(QStringLiteral("acme/web"))), std::nullopt);
    EXPECT_EQ(f.transport->requests().size(), 3u);
  }
  ClientFixture f;
  EXPECT_EQ(runTask(f.clientWithoutToken().teamMembers(QStringLiteral("acme/web"))), std::nullopt);
  f.transport->enqueue(jsonArray(200, QJsonArray()));
  // An empty team gives an empty list, which is distinct from the missing value that marks a
  // failure.
  EXPECT_EQ(runTask(f.client.teamMembers(QStringLiteral("acme/web"))), std::vector<QString>{});
}

TEST(CurrentLogin, ReadsTheUserOrNothing) {
  {
    ClientFixture f;
    f.transport->enqueue(FakeHttpTransport::json(200, QJsonObject{{"login", "OctoCat"}, {"id", 1}}));
    EXPECT_EQ(runTask(f.client.currentLogin()), QStringLiteral("OctoCat"));
    expectRestConventions(f.transport->request(0));
    EXPECT_EQ(f.transport->request(0).url, QUrl(QStringLiteral("https://api.github.com/user")));
  }
  // The 401 answer carries a readable login, so this case passes only if the status is checked
  // before the body is used.
  const std::vector<FakeHttpTransport::Answer> failures{
      FakeHttpTransport::response(401, R"({"login":"x"})"),
      FakeHttpTransport::error(HttpTransportError::Kind::CannotFindHost),
      FakeHttpTransport::response(200, R"({"login":null})"),
  };
  for (std::size_t i = 0; i < failures.size(); ++i) {
    SCOPED_TRACE(i);
    ClientFixture f;
    f.transport->enqueue(failures[i]);
    EXPECT_EQ(runTask(f.client.currentLogin()), std::nullopt);
  }
  ClientFixture f;
  EXPECT_EQ(runTask(f.clientWithoutToken().currentLogin()), std::nullopt);
}

TEST(Organizations, ListsLoginsOrNothing) {
  {
    ClientFixture f;
    f.transport->enqueue(FakeHttpTransport::response(
        200, R"({"data":{"viewer":{"organizations":{"nodes":[{"login":"Acme"},null,{"login":"beta"}]}}}})"));
    // The null node between the two logins is skipped rather than failing the lookup, and letter
    // case is kept.
    EXPECT_EQ(runTask(f.client.organizations()), (std::vector<QString>{"Acme", "beta"}));
    const QJsonObject body = bodyOf(f.transport->request(0));
    const QJsonObject expected{
        {"query", "query Organizations { viewer { organizations(first: 100) { nodes { login } } } }"}};
    EXPECT_EQ(body, expected); // no "variables" key
    EXPECT_EQ(f.transport->request(0).method, QByteArray("POST"));
  }
  // Covers null data with errors, a missing node list, a 500 status whose body would decode, and a
  // transport error. Each gives an empty list, so callers cannot tell failure from having no
  // organizations.
  const std::vector<FakeHttpTransport::Answer> failures{
      FakeHttpTransport::response(200, R"({"data":null,"errors":[{"message":"nope"}]})"),
      FakeHttpTransport::response(200, R"({"data":{"viewer":{"organizations":{}}}})"),
      FakeHttpTransport::response(500, R"({"data":{"viewer":{"organizations":{"nodes":[{"login":"a"}]}}}})"),
      FakeHttpTransport::error(HttpTransportError::Kind::Other),
  };
  for (std::size_t i = 0; i < failures.size(); ++i) {
    SCOPED_TRACE(i);
    ClientFixture f;
    f.transport->enqueue(failures[i]);
    EXPECT_TRUE(runTask(f.client.organizations()).empty());
  }
  ClientFixture f;
  EXPECT_TRUE(runTask(f.clientWithoutToken().organizations()).empty());
}
