/*
 * Checks the client's single request methods one at a time over a real loopback HTTP connection:
 * REST lists, GraphQL lists, the CODEOWNERS download and changed paths. Most tests fill a
 * FakeGitHubServer before start(), run a call with runTask and inspect received(); those that need
 * full control of the answer body use a LoopbackHttpServer of their own. Failures are reduced to
 * text by failureOf so they can be compared in one line. An unchanged request count is how a test
 * shows that bad input was refused before anything was sent.
 */
#include "auth/GitHubAuthError.h"
#include "github/following/FollowingAPIError.h"
#include "github/following/FollowingQueries.h"
#include "github/following/GitHubFollowingClient.h"

#include <gtest/gtest.h>

#include "FakeGitHubServer.h"
#include "support/QtPrinters.h"
#include "support/RunTask.h"

using namespace zorvane;
using namespace zorvane::test;

namespace {

// Handed to each request method explicitly and expected back in the header as "Bearer tok".
const QString token = QStringLiteral("tok");

// Runs the task to its end and turns the exception into comparable text. The task is taken by
// value and moved on because it cannot be copied. Success gives "no failure", so a call that
// wrongly succeeds shows up as a mismatch.
template <class T> QString failureOf(QCoro::Task<T> task) {
  try {
    runTask(std::move(task));
  } catch (const FollowingAPIError &error) {
    return error.text();
  } catch (const GitHubAuthError &error) {
    // The numeric value is kept in the text, so a different GitHubAuthError does not pass for the
    // expected one.
    return QStringLiteral("invalid response:") + QString::number(error.value());
  } catch (const json::DecodingError &) {
    // Handlers are tried in order, so the specific ones must stay ahead of std::exception, which
    // would otherwise take any type derived from it.
    return QStringLiteral("decoding");
  } catch (const std::exception &error) {
    return QString::fromUtf8(error.what());
  }
  return QStringLiteral("no failure");
}

// Built exactly as failureOf builds it; the two must change together.
const QString invalidResponse = QStringLiteral("invalid response:") + QString::number(GitHubAuthError::invalidResponse);

// Adds the page only where the request had one, so list requests read "/path?page=1" and
// CODEOWNERS downloads stay a plain path.
std::vector<std::string> pathsOf(const std::vector<LoopbackHttpServer::Received> &received) {
  std::vector<std::string> out;
  for (const auto &request : received)
    out.push_back(request.path + (request.query.count("page") ? "?page=" + request.query.find("page")->second : ""));
  return out;
}

// The repository and number have to match the path "/repos/acme/web/pulls/7/files" served in
// ChangedPaths. An empty count stands for an unknown number of files.
PullRequest changedFilesOf(std::optional<int> count) {
  PullRequest pr;
  pr.repo = QStringLiteral("acme/web");
  pr.number = 7;
  pr.url = QUrl(QStringLiteral("https://github.com/acme/web/pull/7"));
  pr.changedFileCount = count;
  return pr;
}

} // namespace

TEST(FollowingRequests, RestListPagesUntilAShortPage) {
  // A page holds 100 records and a shorter one ends the list. 99 ends at once, 100 needs a second,
  // empty page, and 250 is read as 100 + 100 + 50.
  const struct {
    int elements;
    std::size_t requests;
  } cases[] = {{0, 1}, {99, 1}, {100, 2}, {250, 3}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.elements);
    FakeGitHubServer github;
    github.lists["/orgs/acme/teams/web/repos"] = repositoryRecords(c.elements);
    github.start();
    // The space in the value checks that query items are encoded so that the server reads them
    // back unchanged.
    GitHubConnection::QueryItems items{{QStringLiteral("sort"), QStringLiteral("full name")}};
    const auto records = runTask(
        github.client().followingList<FollowingRepository>(QStringLiteral("/orgs/acme/teams/web/repos"), items, token));
    ASSERT_EQ(records.size(), std::size_t(c.elements));
    // back() on an empty vector is undefined, so the zero case must skip this check.
    if (c.elements > 0) {
      EXPECT_EQ(records.back().full_name, QStringLiteral("acme/repo-%1").arg(c.elements - 1));
    }
    const auto received = github.received();
    ASSERT_EQ(received.size(), c.requests);
    // Pages count from 1, so the last page number equals the number of requests. The caller's own
    // item is still sent on that last page.
    EXPECT_EQ(received.back().query,
              (httplib::Params{{"sort", "full name"}, {"per_page", "100"}, {"page", std::to_string(c.requests)}}));
    EXPECT_EQ(received.back().header("Authorization"), "Bearer tok");
    EXPECT_EQ(received.back().header("Accept"), "application/vnd.github+json");
    EXPECT_EQ(received.back().header("X-GitHub-Api-Version"), "2022-11-28");
  }
}

TEST(FollowingRequests, RestListFailures) {
  FakeGitHubServer github;
  github.statuses["/denied"] = 403;
  QJsonArray broken = repositoryRecords(3);
  // Lacks full_name while its neighbours are valid, so a list that skipped bad records would
  // return two instead of failing.
  broken.replace(1, QJsonObject{{"name", "no full name"}});
  github.lists["/broken"] = broken;
  // Every page is full, so the short-page rule never ends this list and only the page limit can.
  github.endless["/endless"] = repositoryRecords(100);
  github.start();
  const auto client = github.client();
  auto list = [&](const char *path) {
    return client.followingList<FollowingRepository>(QString::fromLatin1(path), {}, token);
  };
  EXPECT_EQ(failureOf(list("/denied")), "HTTP 403");
  EXPECT_EQ(failureOf(list("/missing")), "HTTP 404");
  EXPECT_EQ(failureOf(list("/broken")), "decoding") << "one bad element fails its page";

  // A server that never ends the list: the pages stop at the limit and the list fails.
  const std::size_t before = github.received().size();
  EXPECT_EQ(failureOf(list("/endless")), "List is longer than 100 pages");
  // The log also holds the calls made above, so the pages are counted as a difference.
  EXPECT_EQ(github.received().size() - before, std::size_t(GitHubFollowingClient::maximumPages));
}

TEST(FollowingRequests, OwnerRepositories) {
  FakeGitHubServer github;
  QJsonArray own = repositoryRecords(2, "Jane");
  // Here full_name exists but is not owner/name. Such a record is left out quietly, whereas a
  // record with no full_name fails the page.
  own.append(QJsonObject{{"full_name", "not a repository"}});
  github.lists["/user/repos"] = own;
  github.lists["/orgs/acme/repos"] = repositoryRecords(2, "Acme");
  github.lists["/users/bob/repos"] = repositoryRecords(1, "bob");
  github.statuses["/orgs/locked/repos"] = 403;
  github.start();
  const auto client = github.client();

  // The login is compared without regard to case: "JANE" is the signed-in jane and uses
  // /user/repos, limited to repositories she owns. The names come back in lower case.
  EXPECT_EQ(runTask(client.followingOwnerRepositories("JANE", "jane", token)),
            (std::vector<QString>{"jane/repo-0", "jane/repo-1"}));
  EXPECT_EQ(github.received().back().query,
            (httplib::Params{{"affiliation", "owner"}, {"page", "1"}, {"per_page", "100"}}));
  EXPECT_EQ(runTask(client.followingOwnerRepositories(" Acme\n", "jane", token)),
            (std::vector<QString>{"acme/repo-0", "acme/repo-1"}))
      << "sent as normalized";
  // bob has no organization listing, so the 404 leads on to /users/bob/repos.
  EXPECT_EQ(runTask(client.followingOwnerRepositories("bob", "jane", token)), std::vector<QString>{"bob/repo-0"});
  // A 403 is final: the path list below has no /users/locked/repos after it.
  EXPECT_EQ(failureOf(client.followingOwnerRepositories("locked", "jane", token)), "HTTP 403");
  EXPECT_EQ(pathsOf(github.received()),
            (std::vector<std::string>{"/user/repos?page=1", "/orgs/acme/repos?page=1", "/orgs/bob/repos?page=1",
                                      "/users/bob/repos?page=1", "/orgs/locked/repos?page=1"}));

  // "." and ".." are path segments with a meaning of their own in a URL and would lead to another
  // endpoint; "a b" cannot be a login.
  for (const char *owner : {"..", ".", "a b"}) {
    SCOPED_TRACE(owner);
    EXPECT_EQ(failureOf(client.followingOwnerRepositories(owner, "jane", token)), invalidResponse);
  }
  EXPECT_EQ(github.received().size(), 5u) << "an invalid owner sends nothing";
}

TEST(FollowingRequests, WatchedRepositoriesPageByCursor) {
  FakeGitHubServer github;
  // 150 names plus the nameless node below make 151 nodes, so they take a page of 100 and one of
  // 51.
  for (int i = 0; i < 150; ++i)
    github.watched.append(QJsonObject{{"nameWithOwner", QStringLiteral("Acme/Repo-%1").arg(i)}});
  github.watched.append(QJsonObject{});
  github.start();

  const auto names = runTask(github.client().followingWatchedRepositories(token));
  ASSERT_EQ(names.size(), 150u) << "nodes without a name are skipped";
  // The case is kept as GitHub sent it; unlike the owner listing, this method does not normalize
  // names.
  EXPECT_EQ(names.front(), "Acme/Repo-0");
  const auto received = github.received();
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0].header("Content-Type"), "application/json");
  EXPECT_EQ(jsonBody(received[0]).value("query").toString(),
            "query WatchedRepositories($after: String) { viewer { watching(first: 100, after: $after) { nodes { "
            "nameWithOwner } pageInfo { hasNextPage endCursor } } } }");
  // The first request leaves "after" out altogether instead of sending null; the second returns
  // the cursor of the first answer.
  EXPECT_EQ(jsonBody(received[0]).value("variables").toObject(), QJsonObject());
  EXPECT_EQ(jsonBody(received[1]).value("variables").toObject(), QJsonObject({{"after", "100"}}));
}

// Answers that fail the watched and open pull-request lists alike.
TEST(FollowingRequests, GraphQLAnswersOfTheWrongShapeFail) {
  // Builds a watched-list answer in which only the nodes and page info vary, so each case below is
  // wrong in one place.
  auto page = [](const QJsonValue &nodes, const QJsonValue &pageInfo) {
    return QJsonObject{
        {"data",
         QJsonObject{{"viewer", QJsonObject{{"watching", QJsonObject{{"nodes", nodes}, {"pageInfo", pageInfo}}}}}}}};
  };
  const QJsonObject last{{"hasNextPage", false}};
  // The server repeats one body, so the second request gets cursor "c1" again. Following it would
  // loop, so a cursor that does not move on is a failure.
  const QJsonObject next{{"hasNextPage", true}, {"endCursor", "c1"}};
  const QJsonArray names{QJsonObject{{"nameWithOwner", "a/b"}}};
  QJsonObject withErrors = page(names, last);
  // A non-empty errors array fails the answer even though the data beside it is complete, so
  // partial results are never used.
  withErrors.insert("errors", QJsonArray{QJsonObject{{"message", "partial"}}});
  QJsonObject emptyErrors = page(names, last);
  emptyErrors.insert("errors", QJsonArray());
  QJsonObject errorsNotAList = page(names, last);
  errorsNotAList.insert("errors", "oops");

  // Only a body that is not JSON gives "decoding". Valid JSON of the wrong shape and an unexpected
  // status both give invalidResponse.
  const struct {
    const char *label;
    int status;
    std::string body;
    QString failure; // empty: succeeds
  } cases[] = {
      {"fine", 200, wire(page(names, last)), ""},
      {"empty errors count as none", 200, wire(emptyErrors), ""},
      {"errors that are no list count as none", 200, wire(errorsNotAList), ""},
      {"errors beside data", 200, wire(withErrors), invalidResponse},
      {"status", 502, wire(page(names, last)), invalidResponse},
      {"not JSON", 200, "<html>", "decoding"},
      {"top level not an object", 200, "[]", invalidResponse},
      {"no data", 200, "{}", invalidResponse},
      {"node not an object", 200, wire(page(QJsonArray{1}, last)), invalidResponse},
      {"node value not a string", 200, wire(page(QJsonArray{QJsonObject{{"nameWithOwner", 1}}}, last)),
       invalidResponse},
      {"no page info", 200, wire(page(names, QJsonValue())), invalidResponse},
      {"hasNextPage not a Boolean", 200, wire(page(names, QJsonObject{{"hasNextPage", "yes"}})), invalidResponse},
      {"next page without cursor", 200, wire(page(names, QJsonObject{{"hasNextPage", true}})), invalidResponse},
      {"the same cursor again", 200, wire(page(names, next)), invalidResponse},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    // Each case gets its own server, so no handler or request carries over into the next.
    LoopbackHttpServer server;
    server.on("POST", "/graphql", [&c](const httplib::Request &, httplib::Response &response) {
      response.status = c.status;
      response.set_content(c.body, "application/json");
    });
    server.start();
    GitHubConnection connection([] { return loopbackToken(); }, std::make_shared<NetworkHttpTransport>(), server.url());
    const GitHubFollowingClient client{GitHubAPIClient(connection)};
    if (c.failure.isEmpty()) {
      EXPECT_EQ(runTask(client.followingWatchedRepositories(token)), std::vector<QString>{"a/b"});
    } else {
      EXPECT_EQ(failureOf(client.followingWatchedRepositories(token)), c.failure);
    }
  }
}

TEST(FollowingRequests, GraphQLListsStopAtThePageLimit) {
  LoopbackHttpServer server;
  // Atomic because the server's handler counts on another thread than the one reading the total.
  std::atomic<int> pages = 0;
  server.on("POST", "/graphql", [&pages](const httplib::Request &request, httplib::Response &response) {
    // The rising count doubles as the cursor, so each page looks like progress and the
    // repeated-cursor check does not end the list first.
    const int page = ++pages;
    const bool open = QByteArray::fromStdString(request.body).contains("FollowingPullRequests");
    const QJsonObject pageInfo{{"hasNextPage", true}, {"endCursor", QString::number(page)}};
    // The pages carry no nodes, which shows that the limit counts pages and not elements.
    const QJsonObject connection{{"nodes", QJsonArray()}, {"pageInfo", pageInfo}};
    QJsonObject data;
    if (open)
      data.insert("repository", QJsonObject{{"pullRequests", connection}});
    else
      data.insert("viewer", QJsonObject{{"watching", connection}});
    response.set_content(wire(QJsonObject{{"data", data}}), "application/json");
  });
  server.start();
  GitHubConnection connection([] { return loopbackToken(); }, std::make_shared<NetworkHttpTransport>(), server.url());
  const GitHubFollowingClient client{GitHubAPIClient(connection)};

  // Reaching the limit gives invalidResponse here, while the REST list reports a message naming
  // its 100 pages.
  EXPECT_EQ(failureOf(client.followingWatchedRepositories(token)), invalidResponse);
  EXPECT_EQ(pages.load(), GitHubFollowingClient::maximumPages);
  EXPECT_EQ(failureOf(client.followingOpenPullRequests("acme/web", token)), invalidResponse);
  // The counter was not reset, so the second list adds its own maximumPages to the first.
  EXPECT_EQ(pages.load(), 2 * GitHubFollowingClient::maximumPages);
}

TEST(FollowingRequests, OpenPullRequests) {
  FakeGitHubServer github;
  QJsonArray nodes;
  // Each node differs in a checkable way: number 5 gets base "base2" (5 % 3 = 2) and 5 changed
  // files. With 120 nodes the list takes two pages.
  for (int i = 1; i <= 120; ++i)
    nodes.append(openPullRequestNode(i, "acme/web", QStringLiteral("base%1").arg(i % 3), i));
  github.openPullRequests["acme/web"] = nodes;
  // Paired with the valid number 8 below, so skipping the bad node would give one pull request
  // instead of a failure.
  QJsonObject anonymous = openPullRequestNode(9);
  anonymous.insert("author", QJsonValue::Null);
  github.openPullRequests["acme/ghost"] = QJsonArray{openPullRequestNode(8), anonymous};
  github.start();
  const auto client = github.client();

  // The doubled slash is tolerated: the variables checked below are still owner "acme" and name
  // "web".
  const auto pullRequests = runTask(client.followingOpenPullRequests("acme//web", token));
  ASSERT_EQ(pullRequests.size(), 120u);
  EXPECT_EQ(pullRequests[4].number, 5);
  EXPECT_EQ(pullRequests[4].baseCommitOID, "base2");
  EXPECT_EQ(pullRequests[4].changedFileCount, 5);
  // The request sets no reasons; they stay empty at this step.
  EXPECT_EQ(pullRequests[4].followingReasons, std::nullopt);
  auto received = github.received();
  ASSERT_EQ(received.size(), 2u);
  // The query text is compared character by character, so a field added to the client's query must
  // be added here too.
  const QStringList lines{
      "query FollowingPullRequests($owner: String!, $name: String!, $after: String) {",
      "  repository(owner: $owner, name: $name) {",
      "    pullRequests(states: [OPEN], first: 100, after: $after, orderBy: {field: UPDATED_AT, direction: DESC}) {",
      "      pageInfo { hasNextPage endCursor }",
      "      nodes {",
      "        number title url isDraft createdAt updatedAt reviewDecision headRefName headRefOid baseRefOid "
      "changedFiles",
      "        repository { nameWithOwner isArchived }",
      "        author { login avatarUrl(size: 128) }",
      "        labels(first: 100) { nodes { name } }",
      "        assignees(first: 100) { nodes { login } }",
      "        comments { totalCount }",
      "        reviewRequests(first: 100) { nodes { requestedReviewer {",
      "          ... on User { login } ... on Team { slug organization { login } }",
      "        } } }",
      "      }",
      "    }",
      "  }",
      "}",
  };
  EXPECT_EQ(jsonBody(received[0]).value("query").toString(), lines.join('\n'));
  EXPECT_EQ(jsonBody(received[0]).value("variables").toObject(), QJsonObject({{"owner", "acme"}, {"name", "web"}}));
  EXPECT_EQ(jsonBody(received[1]).value("variables").toObject(),
            QJsonObject({{"owner", "acme"}, {"name", "web"}, {"after", "100"}}));

  EXPECT_EQ(failureOf(client.followingOpenPullRequests("acme/ghost", token)), invalidResponse)
      << "a node without an author fails the whole list";
  EXPECT_EQ(failureOf(client.followingOpenPullRequests("acme/missing", token)), invalidResponse);
  const std::size_t sent = github.received().size();
  // Too many parts, too few, dot segments and a space: each must be refused locally, as the
  // unchanged request count confirms.
  for (const char *repo : {"a/b/c", "acme", "../web", "acme/..", "acme/we b"}) {
    SCOPED_TRACE(repo);
    EXPECT_EQ(failureOf(client.followingOpenPullRequests(repo, token)), invalidResponse);
  }
  EXPECT_EQ(github.received().size(), sent) << "nothing sent for a repository that is not owner/name";
}

// A pull-request number that a double reads as ±2^53, written with a fraction or an exponent, fails
// the list as any number of a fraction does; 2^53 written whole reads.
TEST(FollowingRequests, OpenPullRequestNumbersAtTwoTo53ReadOnlyWhenWrittenWhole) {
  QJsonObject node = openPullRequestNode(1);
  // A placeholder, because a QJsonValue would not preserve how a number was written. writtenAs
  // puts each spelling into the finished text.
  node.insert("number", numberMark);
  const QJsonObject pullRequests{{"nodes", QJsonArray{node}}, {"pageInfo", QJsonObject{{"hasNextPage", false}}}};
  const std::string page =
      wire(QJsonObject{{"data", QJsonObject{{"repository", QJsonObject{{"pullRequests", pullRequests}}}}}});
  for (const auto &c : twoTo53Texts) {
    SCOPED_TRACE(c.text);
    LoopbackHttpServer server;
    const std::string body = writtenAs(QByteArray::fromStdString(page), c.text).toStdString();
    server.on("POST", "/graphql", [&body](const httplib::Request &, httplib::Response &response) {
      response.set_content(body, "application/json");
    });
    server.start();
    GitHubConnection connection([] { return loopbackToken(); }, std::make_shared<NetworkHttpTransport>(), server.url());
    const GitHubFollowingClient client{GitHubAPIClient(connection)};
    // Refusal comes from reading the number, so it is a decoding failure and not invalidResponse.
    if (c.refused) {
      EXPECT_EQ(failureOf(client.followingOpenPullRequests("acme/web", token)), QStringLiteral("decoding"));
      continue;
    }
    const auto pullRequests = runTask(client.followingOpenPullRequests("acme/web", token));
    ASSERT_EQ(pullRequests.size(), 1u);
    // 2^53 is 9007199254740992. From there a double no longer holds every whole number:
    // 9007199254740993 reads as the same value, so the double alone cannot tell what was written.
    EXPECT_EQ(pullRequests[0].number, qint64(1) << 53);
  }
}

TEST(FollowingRequests, CodeOwnersDownload) {
  const std::string contents = "/repos/acme/web/contents/";
  FakeGitHubServer github;
  // For base1 only the docs path exists, so all three places are tried in turn. The second line is
  // deliberately invalid.
  github.bodies[contents + "docs/CODEOWNERS@base1"] = {200, "* @jane\n!x @a\n"};
  github.bodies[contents + ".github/CODEOWNERS@base2"] = {200, "* @first\n"};
  // Never reached, because .github/CODEOWNERS is tried first and exists for base2.
  github.bodies[contents + "CODEOWNERS@base2"] = {200, "* @second\n"};
  github.bodies[contents + ".github/CODEOWNERS@denied"] = {403, ""};
  // 3 * 1024 * 1024 is 3145728, so this is the largest accepted size and the next body, one byte
  // longer, is refused. Filling with '#' makes it one long comment without rules.
  github.bodies[contents + ".github/CODEOWNERS@largest"] = {200, std::string(3145727, '#')};
  github.bodies[contents + ".github/CODEOWNERS@too-large"] = {200, std::string(3145728, '#')};
  // The single byte 0xE9 is an accented letter in Latin-1 but not valid UTF-8, so the file counts
  // as unreadable and gives the same message as one that is too large.
  github.bodies[contents + ".github/CODEOWNERS@latin1"] = {200, "docs/caf\xe9 @jane\n"};
  github.start();
  const auto client = github.client();

  const std::optional<CodeOwners> docs = runTask(client.followingCodeOwners("acme/web", "base1", token));
  ASSERT_TRUE(docs.has_value());
  // An invalid line is counted and skipped; the rule before it still applies, as the match below
  // shows.
  EXPECT_EQ(docs->invalidLines(), 1);
  EXPECT_TRUE(docs->matches({"a.c"}, {"@jane"}));
  auto received = github.received();
  EXPECT_EQ(pathsOf(received), (std::vector<std::string>{contents + ".github/CODEOWNERS", contents + "CODEOWNERS",
                                                         contents + "docs/CODEOWNERS"}));
  EXPECT_EQ(received[0].query, (httplib::Params{{"ref", "base1"}}));
  EXPECT_EQ(received[0].header("Accept"), "application/vnd.github.raw+json");
  // This download differs from the REST lists: it asks for the raw file and sends no API version
  // header.
  EXPECT_FALSE(received[0].hasHeader("X-GitHub-Api-Version"));
  EXPECT_EQ(received[0].header("Authorization"), "Bearer tok");

  const std::optional<CodeOwners> first = runTask(client.followingCodeOwners("acme/web", "base2", token));
  ASSERT_TRUE(first.has_value());
  EXPECT_TRUE(first->matches({"a.c"}, {"@first"})) << "the first file found wins";
  // Three requests for base1 plus one for base2; no further path is tried after a hit.
  EXPECT_EQ(github.received().size(), 4u);

  // Finding no file at any path is a normal outcome, returned as an empty optional and not as a
  // failure.
  EXPECT_EQ(runTask(client.followingCodeOwners("acme/web", "none", token)), std::nullopt);
  EXPECT_EQ(github.received().size(), 7u) << "three paths tried";

  // A 403 differs from a missing file: going on could end in "no CODEOWNERS" when the truth is
  // that it may not be read.
  EXPECT_EQ(failureOf(client.followingCodeOwners("acme/web", "denied", token)), "Repository contents access denied");
  EXPECT_EQ(github.received().size(), 8u) << "no other path after a refusal";

  EXPECT_EQ(runTask(client.followingCodeOwners("acme/web", "largest", token))->rules().size(), 0u);
  EXPECT_EQ(failureOf(client.followingCodeOwners("acme/web", "too-large", token)),
            "CODEOWNERS is unreadable or exceeds 3 MB");
  EXPECT_EQ(failureOf(client.followingCodeOwners("acme/web", "latin1", token)),
            "CODEOWNERS is unreadable or exceeds 3 MB");
  const std::size_t sent = github.received().size();
  EXPECT_EQ(failureOf(client.followingCodeOwners("acme/..", "base1", token)), invalidResponse);
  EXPECT_EQ(github.received().size(), sent);
}

TEST(FollowingRequests, ChangedPaths) {
  FakeGitHubServer github;
  QJsonArray files = fileRecords(3000);
  // A renamed file counts under both names, so rules for the old location still apply. That makes
  // 3001 paths out of 3000 records.
  files.replace(0, QJsonObject{{"filename", "src/new.c"}, {"previous_filename", "src/old.c"}});
  github.lists["/repos/acme/web/pulls/7/files"] = files;
  github.start();
  const auto client = github.client();

  // The count on the pull request is enough to refuse, so this must fail before the first page is
  // requested.
  EXPECT_EQ(failureOf(client.followingChangedPaths(changedFilesOf(3001), token)), "More than 3,000 changed files");
  EXPECT_TRUE(github.received().empty()) << "no request beyond 3,000 files";

  const std::vector<QString> paths = runTask(client.followingChangedPaths(changedFilesOf(3000), token));
  // The stated count of 3000 is checked against the records, not the paths; otherwise the rename
  // would make this list look wrong.
  ASSERT_EQ(paths.size(), 3001u);
  EXPECT_EQ(paths[0], "src/new.c");
  EXPECT_EQ(paths[1], "src/old.c");
  EXPECT_EQ(github.received().size(), 31u) << "30 full pages and an empty one";

  // With no stated count there is nothing to compare against, so the list is accepted as received.
  EXPECT_EQ(runTask(client.followingChangedPaths(changedFilesOf(std::nullopt), token)).size(), 3001u);
  // The server sends 3000 records for a stated 2999. Any difference fails, including more files
  // than expected.
  EXPECT_EQ(failureOf(client.followingChangedPaths(changedFilesOf(2999), token)), "Changed file list is incomplete");

  PullRequest elsewhere = changedFilesOf(1);
  // The repository is checked before it becomes part of the request path, so nothing is sent.
  elsewhere.repo = QStringLiteral("../acme");
  const std::size_t sent = github.received().size();
  EXPECT_EQ(failureOf(client.followingChangedPaths(elsewhere, token)), invalidResponse);
  EXPECT_EQ(github.received().size(), sent);
}
