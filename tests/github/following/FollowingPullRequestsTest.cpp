/*
 * Runs the client's whole following fetch against scripted answers and checks the outcome: pull
 * requests with their reasons, warnings, failed sets and the requests sent. A test fills the maps
 * of a ScriptedGitHub, builds a Config on top of followingOn, runs the coroutine with runTask and
 * compares exact lists. The maps are read when a request arrives, so they may be filled after
 * construction but must be complete before the run. Most expected lists are order-sensitive, so
 * changing the order of sources or scans breaks tests even when the same items come out.
 */
#include "github/following/GitHubFollowingClient.h"

#include "auth/AuthenticationNotifications.h"

#include <QJsonDocument>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include "FakeGitHubServer.h"
#include "support/FakeHttpTransport.h"
#include "support/QtPrinters.h"
#include "support/RunTask.h"

using namespace zorvane;
using namespace zorvane::test;

namespace {

using namespace titles;

// GitHub as the scripted transport answers it: REST lists by path (one page
// each), open pull requests by repository, the watched list and searches by
// their qualifier. Anything not set up fails as GitHub would.
struct ScriptedGitHub {
  // The same array answers every page number, so an entry must stay below 100 elements, or the
  // client would see a full page and ask again.
  std::map<QString, QJsonArray> lists;
  // Looked up before lists, so a path present in both answers with its bare status.
  std::map<QString, int> statuses;
  std::map<QString, std::pair<int, QByteArray>> contents; // "path@ref"
  // An empty array is a successful scan that finds nothing; a missing repository is a failed scan.
  std::map<QString, QJsonArray> openPullRequests;
  // Unset makes the watched query fail with 401, while an empty array would be a successful list
  // without names.
  std::optional<QJsonArray> watchedNames;
  // The key only has to occur somewhere in the search text, so one entry answers each search with
  // that qualifier, whatever scope the search adds.
  std::map<QString, QJsonArray> searches; // qualifier such as "assignee:@me" -> nodes

  ClientFixture fixture;

  ScriptedGitHub() {
    // The route takes every request and its handler holds this, so the object must stay where it
    // was built: in a copy the handler would still read the maps of the original.
    fixture.transport->route([](const HttpRequest &) { return true; },
                             [this](const HttpRequest &request) { return answer(request); });
  }

  GitHubFollowingClient client() const { return GitHubFollowingClient(fixture.client); }
  GitHubFollowingClient clientWithoutToken() const { return GitHubFollowingClient(fixture.clientWithoutToken()); }

  // Turns the transport's log into short labels in the recorded order. REST requests show only
  // their path, so the pages or query items of one path look alike.
  std::vector<QString> requested() const {
    std::vector<QString> out;
    for (const HttpRequest &request : fixture.transport->requests()) {
      if (request.url.path() != QLatin1String("/graphql")) {
        out.push_back(request.url.path());
        continue;
      }
      const QJsonObject body = bodyOf(request);
      const QJsonObject variables = body.value("variables").toObject();
      // The GraphQL queries are told apart by their variables alone: an owner means an open
      // pull-request scan, a search means a search, and anything else counts as the watched list.
      out.push_back(variables.contains("owner")
                        ? "open " + variables.value("owner").toString() + "/" + variables.value("name").toString()
                    : variables.contains("search") ? "search " + variables.value("search").toString()
                                                   : QStringLiteral("watched"));
    }
    return out;
  }

private:
  // Picks the answer for one request. For REST the order is contents, statuses, lists, then 404;
  // for GraphQL the variables decide, as in requested().
  FakeHttpTransport::Answer answer(const HttpRequest &request) const {
    const QString path = request.url.path();
    if (path != QLatin1String("/graphql")) {
      // A request without a ref looks up "path@", which no test sets, and so falls through to
      // statuses and lists.
      const QString ref = QUrlQuery(request.url).queryItemValue("ref");
      if (auto found = contents.find(path + "@" + ref); found != contents.end())
        return FakeHttpTransport::response(found->second.first, found->second.second);
      if (auto status = statuses.find(path); status != statuses.end())
        return FakeHttpTransport::response(status->second);
      if (auto list = lists.find(path); list != lists.end())
        return FakeHttpTransport::response(200, QJsonDocument(list->second).toJson());
      // The 404 is meaningful to the client: an organization listing then tries the user path,
      // while a team listing counts as failed.
      return FakeHttpTransport::response(404);
    }
    const QJsonObject body = bodyOf(request);
    const QJsonObject variables = body.value("variables").toObject();
    // With hasNextPage false no endCursor is needed, so each GraphQL list ends after one request.
    const QJsonObject lastPage{{"hasNextPage", false}};
    if (variables.contains("search")) {
      const QString search = variables.value("search").toString();
      // The map is walked in key order and the first qualifier contained in the text wins, so
      // overlapping keys would hide each other.
      for (const auto &[qualifier, nodes] : searches) {
        if (search.contains(qualifier))
          return FakeHttpTransport::json(200, searchPage(nodes, false));
      }
      return FakeHttpTransport::response(502);
    }
    if (variables.contains("owner")) {
      const QString repo = variables.value("owner").toString() + "/" + variables.value("name").toString();
      const auto found = openPullRequests.find(repo);
      // The failure comes with status 200 and an errors array, so a scan can only be recognized as
      // failed by reading the body.
      if (found == openPullRequests.end())
        return FakeHttpTransport::json(200, QJsonObject{{"errors", QJsonArray{QJsonObject{{"message", "no such"}}}}});
      return FakeHttpTransport::json(
          200, QJsonObject{{"data", QJsonObject{{"repository", QJsonObject{{"pullRequests",
                                                                            QJsonObject{{"nodes", found->second},
                                                                                        {"pageInfo", lastPage}}}}}}}});
    }
    if (!watchedNames)
      return FakeHttpTransport::response(401);
    QJsonArray nodes;
    for (const QJsonValue &name : *watchedNames)
      nodes.append(QJsonObject{{"nameWithOwner", name}});
    return FakeHttpTransport::json(
        200,
        QJsonObject{{"data", QJsonObject{{"viewer", QJsonObject{{"watching", QJsonObject{{"nodes", nodes},
                                                                                         {"pageInfo", lastPage}}}}}}}});
  }
};

// Switches the section on with default options and replaces config.following entirely, so sources
// must be enabled on the returned value; those set on the argument are lost.
Config followingOn(Config config = {}) {
  config.inboxPresentation.options[rawValue(Config::InboxSection::following)] = Config::InboxSectionOptions{};
  config.following = Config::Following{};
  config.following.allOpenRepositories = false;
  return config;
}

// A record carries just full_name, which is enough for the client to read it as a repository.
QJsonArray records(std::initializer_list<const char *> names) {
  QJsonArray out;
  for (const char *name : names)
    out.append(QJsonObject{{"full_name", name}});
  return out;
}

// Writes each pull request as "repo#number reasons" in result order, so comparing also checks the
// merge order. Missing reasons print as "-", which keeps them distinct from an empty list.
std::vector<QString> describe(const FollowingResult &result) {
  std::vector<QString> out;
  for (const PullRequest &pr : result.pullRequests)
    out.push_back(pr.repo + "#" + QString::number(pr.number) + " " +
                  pr.followingReasons.value_or(QStringList{"-"}).join(", "));
  return out;
}

} // namespace

TEST(FollowingPullRequests, SwitchedOffSectionFetchesNothing) {
  ScriptedGitHub github;
  Config config;
  // One source is on, which shows that a source flag does not start a fetch while the section
  // itself is off.
  config.following.reviewed = true;
  EXPECT_EQ(runTask(github.client().followingPullRequests(config, "jane")), FollowingResult{});
  // followingOn resets the sources, so this case rests on the enabled flag alone.
  Config disabled = followingOn(config);
  disabled.inboxPresentation.options[rawValue(Config::InboxSection::following)].enabled = false;
  EXPECT_EQ(runTask(github.client().followingPullRequests(disabled, "jane")), FollowingResult{});
  // Not even the token is asked for, so the section check has to come before the credentials.
  EXPECT_EQ(*github.fixture.tokenCalls, 0);
  EXPECT_TRUE(github.fixture.transport->requests().empty());
}

TEST(FollowingPullRequests, NoCredentialsFailEverySource) {
  ScriptedGitHub github;
  // No source is switched on here, yet the missing token is still reported, once for the whole
  // run.
  const FollowingResult result = runTask(github.clientWithoutToken().followingPullRequests(followingOn(), "jane"));
  EXPECT_EQ(result.warnings, std::vector<QString>{"Following couldn't access your GitHub credentials."});
  // All seven reasons fail together, while the repository and pull-request sets stay empty because
  // no scan was attempted.
  EXPECT_EQ(result.failedReasons, (std::set<QString>{followed, watched, team, owned, reviewed, commented, assigned}));
  EXPECT_TRUE(result.pullRequests.empty());
  EXPECT_TRUE(result.failedRepositories.empty());
  EXPECT_TRUE(result.failedPullRequests.empty());
  EXPECT_TRUE(github.fixture.transport->requests().empty());
}

// Every source at once: the warnings in their order, the failed sets, the
// candidates scanned once with all their reasons, and the merge.
TEST(FollowingPullRequests, SourcesWarningsAndFailedSets) {
  ScriptedGitHub github;
  // A 404 for the organization leads to the user listing below; the 403 for "locked" does not and
  // ends in a warning.
  github.statuses["/orgs/bob/repos"] = 404;
  github.lists["/users/bob/repos"] = records({"bob/dots"});
  github.statuses["/orgs/locked/repos"] = 403;
  // Differs from the watched "zed/tools" only in case. Both become one candidate, so it is scanned
  // once and gives one warning.
  github.lists["/orgs/zed/repos"] = records({"Zed/Tools"});
  // The name "not valid" is dropped without a warning, unlike a malformed allowlist entry.
  github.watchedNames = QJsonArray{"acme/web", "zed/tools", "not valid"};
  // "Acme/Web" joins the candidate acme/web and adds the team reason to it; core-lib is filtered
  // out by the scope.
  github.lists["/orgs/acme/teams/core/repos"] = records({"acme/core-lib", "Acme/Web"});
  github.openPullRequests["acme/web"] = QJsonArray{openPullRequestNode(1, "acme/web")};
  github.openPullRequests["bob/dots"] = QJsonArray{openPullRequestNode(2, "bob/dots")};
  // The five assignee searches all receive these same three nodes, so the result also shows that
  // repeated pull requests are merged.
  github.searches["assignee:@me"] = QJsonArray{prNode(1, "acme/web"), prNode(9, "bob/other"), prNode(4, "acme/api")};

  Config config = followingOn();
  config.scope.mode = Config::Scope::Mode::allowlist;
  // The entries mix a repository with case and spaces to normalize, three malformed ones that each
  // give a warning, and three owners whose repositories must be listed.
  config.scope.allowlist = {" Acme/Web ", "acme/", "a/b/c", "bad_login", "bob", "locked", "Zed"};
  config.following.allOpenRepositories = true;
  config.following.includeWatchedRepositories = true;
  config.following.teamRepositories = true;
  // "acme/gone" is requested and gets the default 404, while "../x" is refused before any request.
  // Both produce the same kind of warning.
  config.following.teams = {"acme/core", "acme/gone", "../x"};
  config.following.reviewed = true;
  config.following.assigned = true;

  const FollowingResult result = runTask(github.client().followingPullRequests(config, "jane"));
  // Warnings follow the order of the work: allowlist entries, owner listings, teams, scans, then
  // searches.
  EXPECT_EQ(result.warnings, (std::vector<QString>{
                                 "Following repository must be owner/repository: acme/",
                                 "Following repository must be owner/repository: a/b/c",
                                 "Following repository must be owner/repository: bad_login",
                                 "Following couldn't list repositories for locked.",
                                 "Following couldn't load repositories for acme/gone. Check team access.",
                                 "Following couldn't load repositories for ../x. Check team access.",
                                 "Following couldn't fetch open PRs for zed/tools.",
                                 // one search per allowlist entry that can stand in a search: five
                                 "Following couldn't load previously reviewed by me.",
                                 "Following couldn't load previously reviewed by me.",
                                 "Following couldn't load previously reviewed by me.",
                                 "Following couldn't load previously reviewed by me.",
                                 "Following couldn't load previously reviewed by me.",
                             }));
  // The watched reason is absent although zed/tools was on the watched list: a failed scan is
  // recorded under failedRepositories, not against the source that named it.
  EXPECT_EQ(result.failedReasons, (std::set<QString>{followed, owned, team, reviewed}));
  EXPECT_EQ(result.failedRepositories, std::set<QString>{"zed/tools"});
  EXPECT_TRUE(result.failedPullRequests.empty());
  // Reasons come out alphabetically, not in discovery order: the search adding "Assigned to me"
  // ran after the scan. bob/other#9 was found by search alone and passes the scope through the
  // entry "bob".
  EXPECT_EQ(describe(result), (std::vector<QString>{
                                  "acme/web#1 Assigned to me, Following repository, Team repository, Watched on GitHub",
                                  "bob/dots#2 Following repository",
                                  "bob/other#9 Assigned to me",
                              }))
      << "acme/core-lib and acme/api lie outside the allowlist";

  EXPECT_EQ(*github.fixture.tokenCalls, 1) << "one token for the whole run, searches included";
  for (const HttpRequest &request : github.fixture.transport->requests())
    EXPECT_EQ(request.headers.value("Authorization"), QByteArray("Bearer tok"));
  const std::vector<QString> requested = github.requested();
  // Only the first eight requests have a checked order; the rest are covered by the total of 20
  // below.
  EXPECT_EQ(
      std::vector<QString>(requested.begin(), requested.begin() + 8),
      (std::vector<QString>{"/orgs/bob/repos", "/users/bob/repos", "/orgs/locked/repos", "/orgs/zed/repos", "watched",
                            "/orgs/acme/teams/core/repos", "/orgs/acme/teams/gone/repos", "open acme/web"}))
      << "no request for the team \"../x\"";
  EXPECT_EQ(requested.size(), 8u + 2u + 10u) << "two scans, then five searches for each of two sources";
}

// Code ownership alone still lists the entries and the team repositories, and
// scans them with no reason of their own.
TEST(FollowingPullRequests, CodeOwnershipAlone) {
  ScriptedGitHub github;
  github.lists["/orgs/acme/repos"] = records({"acme/web"});
  github.lists["/orgs/acme/teams/web-team/repos"] = records({"acme/web", "acme/api"});
  github.statuses["/orgs/acme/teams/platform/repos"] = 403;
  // Both pull requests have base commit "b", so the CODEOWNERS file is fetched once and used for
  // both.
  github.openPullRequests["acme/web"] =
      QJsonArray{openPullRequestNode(1, "acme/web", "b"), openPullRequestNode(2, "acme/web", "b")};
  // The scan succeeds with nothing to evaluate, so acme/api causes no CODEOWNERS request.
  github.openPullRequests["acme/api"] = QJsonArray{};
  // The last matching rule decides. src/a.c matches both lines and goes to the team, so #1 is
  // kept; README matches only the first, so #2 has no reason left and is dropped.
  github.contents["/repos/acme/web/contents/.github/CODEOWNERS@b"] = {200, "* @someone\n/src/ @Acme/Web-Team\n"};
  github.lists["/repos/acme/web/pulls/1/files"] = QJsonArray{QJsonObject{{"filename", "src/a.c"}}};
  github.lists["/repos/acme/web/pulls/2/files"] = QJsonArray{QJsonObject{{"filename", "README"}}};

  Config config = followingOn();
  config.scope.mode = Config::Scope::Mode::orgs;
  config.scope.orgs = {"acme"};
  config.following.codeOwners = true;
  // Only members written as owner/team are teams to list; "solo" leads to no request. The mixed
  // case is lowered in the request path.
  config.myTeam.members = {"Acme/Web-Team", "solo"};
  config.teams = {"acme/platform"};

  const FollowingResult result = runTask(github.client().followingPullRequests(config, "jane"));
  EXPECT_EQ(describe(result), std::vector<QString>{"acme/web#1 Touches code owned by me or my teams"});
  EXPECT_EQ(result.warnings,
            std::vector<QString>{"Following couldn't load repositories for acme/platform. Check team access."});
  EXPECT_EQ(result.failedReasons, std::set<QString>{owned}) << "team repositories are not switched on";
  EXPECT_EQ(
      github.requested(),
      (std::vector<QString>{"/orgs/acme/repos", "/orgs/acme/teams/web-team/repos", "/orgs/acme/teams/platform/repos",
                            "open acme/api", "open acme/web", "/repos/acme/web/contents/.github/CODEOWNERS",
                            "/repos/acme/web/pulls/1/files", "/repos/acme/web/pulls/2/files"}));
  for (const HttpRequest &request : github.fixture.transport->requests()) {
    const bool download = request.url.path().endsWith("CODEOWNERS");
    // The CODEOWNERS limit is 3 * 1024 * 1024 - 1 = 3145727 bytes; the other requests keep the
    // default limit.
    EXPECT_EQ(request.maximumResponseBytes, download ? 3145727 : HttpRequest().maximumResponseBytes);
  }
}

// The run speaks for whoever was signed in as it started: after a change its result is dropped, and
// the CODEOWNERS work it has left stops.
TEST(FollowingPullRequests, ASignInChangeStopsTheRunsCodeOwnersWork) {
  ScriptedGitHub github;
  github.openPullRequests["acme/web"] = QJsonArray{openPullRequestNode(1, "acme/web", "b")};
  // This rule would match any file for jane, so without the sign-in change #1 would go on to the
  // changed-files request.
  github.contents["/repos/acme/web/contents/.github/CODEOWNERS@b"] = {200, "* @jane\n"};
  github.lists["/repos/acme/web/pulls/1/files"] = QJsonArray{QJsonObject{{"filename", "README"}}};
  Config config = followingOn();
  config.scope.mode = Config::Scope::Mode::allowlist;
  config.scope.allowlist = {"acme/web"};
  config.following.codeOwners = true;
  GitHubFollowingClient client = github.client();
  // The sign-in changes once the file is being compiled on the worker.
  client.setCodeOwnersBudget({std::chrono::hours(1), clockActingOnceAtWork([] {
                                // An hour-long budget will not run out during the test, so the
                                // cancellation has to come from this notification.
                                AuthenticationNotifications::shared().postGitHubAuthenticationChanged();
                              })});

  const FollowingResult result = runTask(client.followingPullRequests(config, "jane"));
  // The run still returns normally and reports the interrupted pull request as a warning.
  EXPECT_EQ(result.warnings, std::vector<QString>{"Following couldn't evaluate CODEOWNERS for acme/web#1: The "
                                                  "operation was cancelled."});
  // The changed files are scripted but never requested, which shows the work stopped after the
  // download.
  EXPECT_EQ(github.requested(), (std::vector<QString>{"open acme/web", "/repos/acme/web/contents/.github/CODEOWNERS"}));
}

TEST(FollowingPullRequests, OwnerListingFailureFailsBothSources) {
  // One owner listing serves both sources, so its failure marks both reasons whichever is on, and
  // gives a single warning even when both are.
  const struct {
    bool allOpen;
    bool codeOwners;
  } cases[] = {{true, false}, {false, true}, {true, true}};
  for (const auto &c : cases) {
    ScriptedGitHub github;
    // A 500, unlike a 404, does not lead to the user listing.
    github.statuses["/orgs/acme/repos"] = 500;
    Config config = followingOn();
    config.scope.mode = Config::Scope::Mode::orgs;
    config.scope.orgs = {"acme"};
    config.following.allOpenRepositories = c.allOpen;
    config.following.codeOwners = c.codeOwners;
    const FollowingResult result = runTask(github.client().followingPullRequests(config, "jane"));
    EXPECT_EQ(result.warnings, std::vector<QString>{"Following couldn't list repositories for acme."});
    EXPECT_EQ(result.failedReasons, (std::set<QString>{followed, owned}));
  }
}

// Scans run four at a time, a batch after the previous one has ended; within
// a batch the results come in the order the scans finish.
TEST(FollowingPullRequests, ScansInBatchesOfFour) {
  ScriptedGitHub github;
  // Given out of order on purpose: candidates are scanned sorted, so a/slow, b/fast, c/c and d/d
  // form the first batch and e/e is left for the second.
  github.watchedNames = QJsonArray{"e/e", "a/slow", "b/fast", "c/c", "d/d"};
  // Two pull requests on one base commit: the refused download is tried once, #1 reports its cause
  // and #2 only that CODEOWNERS is unavailable.
  github.openPullRequests["a/slow"] =
      QJsonArray{openPullRequestNode(1, "a/slow", "denied"), openPullRequestNode(2, "a/slow", "denied")};
  github.contents["/repos/a/slow/contents/.github/CODEOWNERS@denied"] = {403, {}};
  github.openPullRequests["c/c"] = QJsonArray{};
  // Without a base commit the evaluation fails with no request, so d/d finishes ahead of a/slow,
  // which waits for a download.
  github.openPullRequests["d/d"] = QJsonArray{openPullRequestNode(4, "d/d", QJsonValue::Null)};
  github.openPullRequests["e/e"] = QJsonArray{openPullRequestNode(5, "e/e", QJsonValue::Null)};

  Config config = followingOn();
  config.following.includeWatchedRepositories = true;
  config.following.codeOwners = true;
  const FollowingResult result = runTask(github.client().followingPullRequests(config, "jane"));

  EXPECT_EQ(result.warnings,
            (std::vector<QString>{
                "Following couldn't fetch open PRs for b/fast.",
                "Following couldn't evaluate CODEOWNERS for d/d#4: Base commit unavailable",
                "Following couldn't evaluate CODEOWNERS for a/slow#1: Repository contents access denied",
                "Following couldn't evaluate CODEOWNERS for a/slow#2: CODEOWNERS unavailable",
                "Following couldn't evaluate CODEOWNERS for e/e#5: Base commit unavailable",
            }));
  // A failed ownership check does not remove a pull request that has another reason; these stay
  // because their repositories are watched.
  EXPECT_EQ(describe(result), (std::vector<QString>{"d/d#4 Watched on GitHub", "a/slow#1 Watched on GitHub",
                                                    "a/slow#2 Watched on GitHub", "e/e#5 Watched on GitHub"}));
  EXPECT_EQ(result.failedPullRequests, (std::set<QString>{"a/slow#1", "a/slow#2", "d/d#4", "e/e#5"}));
  EXPECT_EQ(result.failedRepositories, std::set<QString>{"b/fast"});
  // "open e/e" comes after a/slow's CODEOWNERS request, so the next batch waits for the whole
  // scan, not just for the open lists.
  EXPECT_EQ(github.requested(), (std::vector<QString>{"watched", "open a/slow", "open b/fast", "open c/c", "open d/d",
                                                      "/repos/a/slow/contents/.github/CODEOWNERS", "open e/e"}));
  // Exactly four shows both that the scans overlap and that the limit holds.
  EXPECT_EQ(github.fixture.transport->maxInFlight(), 4);
}

TEST(FollowingPullRequests, SearchesKeepTheirOwnReasonWithinTheScope) {
  ScriptedGitHub github;
  // Jane/dots belongs to the signed-in jane, so includePersonal = false removes it even though the
  // search returned it.
  github.searches["reviewed-by:@me"] = QJsonArray{prNode(1, "acme/web"), prNode(2, "Jane/dots")};
  github.searches["commenter:@me"] = QJsonArray{prNode(1, "acme/web")};
  Config config = followingOn();
  config.following.allOpenRepositories = true; // scope "all": no repository is listed
  config.following.reviewed = true;
  config.following.commented = true;
  // No assignee search is scripted, so it fails with 502. Under scope "all" each source makes one
  // search, hence one warning.
  config.following.assigned = true;
  config.scope.includePersonal = false;

  const FollowingResult result = runTask(github.client().followingPullRequests(config, "jane"));
  EXPECT_EQ(describe(result),
            std::vector<QString>{"acme/web#1 Previously commented on by me, Previously reviewed by me"});
  EXPECT_EQ(result.warnings, std::vector<QString>{"Following couldn't load assigned to me."});
  EXPECT_EQ(result.failedReasons, std::set<QString>{assigned});
  const std::vector<QString> requested = github.requested();
  // Has to stop the test on a mismatch, because the lines below index into the list.
  ASSERT_EQ(requested.size(), 3u) << "nothing but the three searches";
  EXPECT_TRUE(requested[0].startsWith("search ") && requested[0].contains("reviewed-by:@me"));
  EXPECT_TRUE(requested[2].contains("assignee:@me"));
}
