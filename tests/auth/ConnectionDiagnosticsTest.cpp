#include "auth/ConnectionDiagnostics.h"
#include "auth/GitHubAuthError.h"
#include "auth/GitHubCLIAuthError.h"
#include "auth/TokenStoreError.h"
#include "platform/NetworkHttpTransport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <mutex>

#include "support/FakeHttpTransport.h"
#include "support/GraphQLDocuments.h"
#include "support/LoopbackHttpServer.h"
#include "support/QtPrinters.h"
#include "support/RunTask.h"

namespace zorvane {
// Readable rows in failure messages.
void PrintTo(const ConnectionDiagnostic &row, std::ostream *os) {
  static const char *const statuses[] = {"success", "warning", "failure", "info"};
  *os << '{' << row.id.toStdString() << ", " << row.title.toStdString() << ", \"" << row.detail.toStdString() << "\", "
      << statuses[static_cast<int>(row.status)] << '}';
}
} // namespace zorvane

using namespace zorvane;
using namespace zorvane::test;
using Status = ConnectionDiagnostic::Status;
using Rows = std::vector<ConnectionDiagnostic>;
using Mode = Config::AuthenticationMode;

namespace {

const QString secretToken = QStringLiteral("gho_secret_token");
// 2024-05-01 12:00 UTC; the tests run with TZ=UTC.
constexpr qint64 resetSeconds = 1714564800;

QCoro::Task<QString> tokenTask(QString token) {
  co_return token;
}
QCoro::Task<QString> failingTask(std::exception_ptr error) {
  if (error)
    std::rethrow_exception(error);
  co_return QString();
}

AccessTokenProvider tokenProvider(int *calls = nullptr) {
  return [calls] {
    if (calls)
      ++*calls;
    return tokenTask(secretToken);
  };
}
AccessTokenProvider failingProvider(std::exception_ptr error) {
  return [error] { return failingTask(error); };
}

struct Reply {
  int status = 200;
  QByteArray body;
  httplib::Headers headers;
};

QByteArray jsonText(const QJsonValue &value) {
  return value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                         : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

QJsonObject installation(qint64 id, const QString &login, const QString &type, const QString &selection,
                         const QJsonObject &permissions, const QJsonArray &events) {
  return {{"id", id},
          {"account", QJsonObject{{"login", login}, {"type", type}}},
          {"repository_selection", selection},
          {"permissions", permissions},
          {"events", events}};
}

QJsonObject healthyInstallation() {
  return installation(7, "octo-org", "Organization", "all",
                      {{"pull_requests", "read"}, {"checks", "read"}, {"statuses", "read"}, {"members", "read"}},
                      {"pull_request"});
}

QJsonObject installationsPage(qint64 total, const QJsonArray &installations) {
  return {{"total_count", total}, {"installations", installations}};
}

QJsonObject budget(qint64 remaining) {
  return {{"limit", 5000}, {"remaining", remaining}, {"reset", resetSeconds}, {"used", 5000 - remaining}};
}

// GitHub's API on a loopback server: every route answers as a healthy account would, until a test
// replaces it. Routes are "METHOD /path".
class GitHubDouble {
public:
  using Handler = std::function<Reply(const httplib::Request &)>;

  GitHubDouble() {
    reset();
    const auto serve = [this](const httplib::Request &request, httplib::Response &response) {
      Handler handler;
      {
        std::lock_guard lock(m_mutex);
        const auto found = m_routes.find(request.method + " " + request.path);
        if (found != m_routes.end())
          handler = found->second;
      }
      const Reply reply = handler ? handler(request) : Reply{404, R"({"message":"Not Found"})", {}};
      response.status = reply.status;
      for (const auto &[name, value] : reply.headers)
        response.set_header(name, value);
      response.set_content(reply.body.toStdString(), "application/json");
    };
    m_server.on("GET", ".*", serve);
    m_server.on("POST", ".*", serve);
    m_server.start();
  }

  void reset() {
    std::lock_guard lock(m_mutex);
    m_routes.clear();
    m_routes["GET /user"] = fixed(
        {200, jsonText(QJsonObject{{"login", "octo"}, {"type", "User"}}), {{"X-OAuth-Scopes", "repo, read:org"}}});
    m_routes["GET /rate_limit"] = fixed(
        {200,
         jsonText(QJsonObject{
             {"resources", QJsonObject{{"core", budget(4999)}, {"graphql", budget(4990)}, {"search", budget(30)}}}}),
         {}});
    m_routes["POST /graphql"] =
        fixed({200, jsonText(QJsonObject{{"data", QJsonObject{{"viewer", QJsonObject{{"login", "octo"}}}}}}), {}});
    m_routes["GET /notifications"] = fixed({200, "[]", {}});
    m_routes["GET /user/installations"] = fixed({200, jsonText(installationsPage(1, {healthyInstallation()})), {}});
    m_routes["GET /repos/Octo/Repo.js"] = fixed({200, R"({"full_name":"Octo/Repo.js","private":true})", {}});
    m_routes["GET /repos/Octo/Repo.js/pulls"] = fixed({200, "[]", {}});
  }

  static Handler fixed(Reply reply) {
    return [reply](const httplib::Request &) { return reply; };
  }
  void set(const std::string &route, Reply reply) { set(route, fixed(std::move(reply))); }
  void set(const std::string &route, Handler handler) {
    std::lock_guard lock(m_mutex);
    m_routes[route] = std::move(handler);
  }

  ConnectionDiagnostics diagnostics(AccessTokenProvider provider = tokenProvider()) const {
    return ConnectionDiagnostics(std::move(provider), std::make_shared<NetworkHttpTransport>(), m_server.url());
  }
  std::vector<LoopbackHttpServer::Received> received() const { return m_server.received(); }

private:
  std::mutex m_mutex;
  std::map<std::string, Handler> m_routes;
  LoopbackHttpServer m_server;
};

class ConnectionDiagnosticsTest : public ::testing::Test {
protected:
  void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
  void TearDown() override { QLocale::setDefault(QLocale::c()); }

  // Rows carry words for the user, never the credential.
  static void expectNoToken(const Rows &rows) {
    for (const auto &row : rows)
      EXPECT_FALSE(row.detail.contains(secretToken) || row.title.contains(secretToken)) << row.detail.toStdString();
  }

  GitHubDouble github;
};

const ConnectionDiagnostic account{"account", "GitHub account",
                                   "Signed in as octo. GitHub accepted the active credential.", Status::success};
const ConnectionDiagnostic scopes{"scopes", "Token scopes", "repo, read:org", Status::info};
const ConnectionDiagnostic coreQuota{"quota-core", "REST quota", "4999 of 5000 remaining. Resets at 12:00 PM.",
                                     Status::success};
const ConnectionDiagnostic graphQLQuota{"quota-graphql", "GraphQL quota", "4990 of 5000 remaining. Resets at 12:00 PM.",
                                        Status::success};
const ConnectionDiagnostic graphQL{"graphql", "Pull request API",
                                   "GraphQL is responding as octo. Zorvane uses this API to load your inbox.",
                                   Status::success};
const ConnectionDiagnostic notificationsRow{
    "notifications", "Notification access",
    "GitHub accepts notification requests. CLI mode uses polling and scheduled refreshes, with no webhook connection.",
    Status::success};
const ConnectionDiagnostic installationRow{"installation-7", "App access: octo-org",
                                           "All repositories. Pull request webhooks enabled.", Status::success};
const QString incomplete = QStringLiteral("GitHub returned an incomplete response. Retry the check.");
const QString generic = QStringLiteral("Could not complete the GitHub check. Check your connection and retry.");

ConnectionDiagnostic accountFailure(const QString &detail) {
  return {"account", "GitHub account", detail, Status::failure};
}

} // namespace

TEST_F(ConnectionDiagnosticsTest, HealthyAccountInEachMode) {
  EXPECT_EQ(runTask(github.diagnostics().check(Mode::githubCLI)),
            (Rows{account, scopes, coreQuota, graphQLQuota, graphQL, notificationsRow}));
  EXPECT_EQ(runTask(github.diagnostics().check(Mode::githubApp)),
            (Rows{account, coreQuota, graphQLQuota, graphQL, installationRow}));

  std::vector<std::string> paths;
  for (const auto &request : github.received()) {
    paths.push_back(request.method + " " + request.path);
    EXPECT_EQ(request.header("Authorization"), "Bearer " + secretToken.toStdString());
    EXPECT_EQ(request.header("Accept"), "application/vnd.github+json");
    EXPECT_EQ(request.header("X-GitHub-Api-Version"), "2022-11-28");
  }
  EXPECT_EQ(paths,
            (std::vector<std::string>{"GET /user", "GET /rate_limit", "POST /graphql", "GET /notifications",
                                      "GET /user", "GET /rate_limit", "POST /graphql", "GET /user/installations"}));
  EXPECT_EQ(github.received()[3].query.find("per_page")->second, "1");
  EXPECT_EQ(github.received()[7].query.find("page")->second, "1");
  EXPECT_EQ(github.received()[7].query.find("per_page")->second, "100");
}

TEST_F(ConnectionDiagnosticsTest, AnswersBecomeRows) {
  struct Case {
    const char *label;
    Mode mode;
    std::vector<std::pair<std::string, Reply>> replies;
    Rows expected;
  };
  const auto withReset = [](const char *text) { return QString::fromLatin1(text); };
  const QString rateLimited = "GitHub's API rate limit is active. Wait for the quota reset before retrying.";
  const Case cases[] = {
      {"credential rejected",
       Mode::githubCLI,
       {{"GET /user", {401, R"({"message":"Bad credentials"})", {}}}},
       {accountFailure("GitHub rejected the credential. Sign in again or run gh auth login --hostname github.com.")}},
      {"rate limited 403",
       Mode::githubCLI,
       {{"GET /user", {403, "{}", {{"X-RateLimit-Remaining", "0"}, {"X-GitHub-SSO", "required"}}}}},
       {accountFailure(rateLimited)}},
      {"retry after",
       Mode::githubApp,
       {{"GET /user", {429, "{}", {{"retry-after", "60"}}}}},
       {accountFailure(rateLimited)}},
      {"SSO",
       Mode::githubCLI,
       {{"GET /user", {403, "{}", {{"X-GitHub-SSO", "required; url=https://github.com/x"}}}}},
       {accountFailure("GitHub requires organization SSO authorization. Reauthorize your connection.")}},
      {"denied",
       Mode::githubCLI,
       {{"GET /user", {403, "{}", {{"X-RateLimit-Remaining", "10"}}}}},
       {accountFailure("GitHub denied access. Check the App permissions or CLI token scopes.")}},
      {"server error",
       Mode::githubCLI,
       {{"GET /user", {500, "{}", {}}}},
       {accountFailure("GitHub returned HTTP 500. Retry the check.")}},
      {"account without login", Mode::githubCLI, {{"GET /user", {200, R"({"id":1})", {}}}}, {accountFailure(generic)}},
      {"no scopes reported",
       Mode::githubCLI,
       {{"GET /user", {200, R"({"login":"octo"})", {}}}},
       {account,
        {"scopes", "Token scopes",
         "GitHub did not report OAuth scopes. Repository and notification tests verify access directly.", Status::info},
        coreQuota,
        graphQLQuota,
        graphQL,
        notificationsRow}},
      {"low quotas",
       Mode::githubApp,
       {{"GET /rate_limit",
         {200, jsonText(QJsonObject{{"resources", QJsonObject{{"core", budget(499)}, {"graphql", budget(12)}}}}), {}}}},
       {account,
        {"quota-core", "REST quota",
         withReset(
             "499 of 5000 remaining. Resets at 12:00 PM. Zorvane pauses per-PR REST lookups below 500 remaining."),
         Status::warning},
        {"quota-graphql", "GraphQL quota", withReset("12 of 5000 remaining. Resets at 12:00 PM."), Status::warning},
        graphQL,
        installationRow}},
      {"quota at the line",
       Mode::githubApp,
       {{"GET /rate_limit", {200, jsonText(QJsonObject{{"resources", QJsonObject{{"core", budget(500)}}}}), {}}}},
       {account,
        {"quota-core", "REST quota", withReset("500 of 5000 remaining. Resets at 12:00 PM."), Status::success},
        graphQL,
        installationRow}},
      {"only a GraphQL budget",
       Mode::githubApp,
       {{"GET /rate_limit", {200, jsonText(QJsonObject{{"resources", QJsonObject{{"graphql", budget(4990)}}}}), {}}}},
       {account,
        graphQLQuota,
        {"quota", "API quota", "GitHub did not return quota information.", Status::warning},
        graphQL,
        installationRow}},
      {"quota unreadable, GraphQL with errors",
       Mode::githubApp,
       {{"GET /rate_limit", {200, R"({"resources":{"core":{"limit":1}}})", {}}},
        {"POST /graphql", {200, R"({"data":{"viewer":{"login":"octo"}},"errors":[{"message":"partial"}]})", {}}}},
       {account,
        {"quota", "API quota", generic, Status::warning},
        {"graphql", "Pull request API", incomplete, Status::failure},
        installationRow}},
      {"quota refused, GraphQL without data",
       Mode::githubApp,
       {{"GET /rate_limit", {502, "", {}}}, {"POST /graphql", {200, R"({"errors":[]})", {}}}},
       {account,
        {"quota", "API quota", "GitHub returned HTTP 502. Retry the check.", Status::warning},
        {"graphql", "Pull request API", incomplete, Status::failure},
        installationRow}},
      {"GraphQL with an empty login",
       Mode::githubApp,
       {{"POST /graphql", {200, R"({"data":{"viewer":{"login":""}}})", {}}}},
       {account,
        coreQuota,
        graphQLQuota,
        {"graphql", "Pull request API", incomplete, Status::failure},
        installationRow}},
      {"GraphQL refused, notifications refused",
       Mode::githubCLI,
       {{"POST /graphql", {401, "{}", {}}}, {"GET /notifications", {403, "{}", {}}}},
       {account,
        scopes,
        coreQuota,
        graphQLQuota,
        {"graphql", "Pull request API",
         "GitHub rejected the credential. Sign in again or run gh auth login --hostname github.com.", Status::failure},
        {"notifications", "Notification access",
         "GitHub denied access. Check the App permissions or CLI token scopes. If permission is missing, run gh auth "
         "refresh "
         "--hostname github.com --scopes notifications. Scheduled refreshes still work.",
         Status::warning}}},
      {"installations unreadable",
       Mode::githubApp,
       {{"GET /user/installations", {404, "{}", {}}}},
       {account,
        coreQuota,
        graphQLQuota,
        graphQL,
        {"installations", "App access",
         "GitHub could not find this resource or the selected connection cannot access it.", Status::failure}}},
      {"no installations",
       Mode::githubApp,
       {{"GET /user/installations", {200, jsonText(installationsPage(0, {})), {}}}},
       {account,
        coreQuota,
        graphQLQuota,
        graphQL,
        {"installations", "App access",
         "No installations are accessible to this account. Ask an organization owner to install Zorvane and grant "
         "repository access.",
         Status::warning}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    github.reset();
    for (const auto &[route, reply] : c.replies)
      github.set(route, reply);
    const Rows rows = runTask(github.diagnostics().check(c.mode));
    EXPECT_EQ(rows, c.expected);
    expectNoToken(rows);
  }
}

TEST_F(ConnectionDiagnosticsTest, TokenFailuresEndTheCheckAtOnce) {
  struct Case {
    std::exception_ptr error;
    QString detail;
  };
  const Case cases[] = {
      {std::make_exception_ptr(GitHubAuthError(GitHubAuthError::authorizationDenied)),
       "GitHub App authorization is missing or expired. Sign in again."},
      {std::make_exception_ptr(GitHubAuthError(GitHubAuthError::refreshUnavailable)),
       "GitHub App authorization is missing or expired. Sign in again."},
      {std::make_exception_ptr(GitHubCLIAuthError(GitHubCLIAuthError::notInstalled)),
       "GitHub CLI is not installed. Install it from cli.github.com and run `gh auth login`."},
      {std::make_exception_ptr(TokenStoreError::keychainError(2, "No keychain service available")), generic},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.detail.toStdString());
    EXPECT_EQ(runTask(github.diagnostics(failingProvider(c.error)).check(Mode::githubApp)),
              Rows{accountFailure(c.detail)});
  }
  EXPECT_TRUE(github.received().empty());
}

TEST_F(ConnectionDiagnosticsTest, InstallationRows) {
  using P = QJsonObject;
  const P orgPermissions{{"pull_requests", "read"}, {"checks", "write"}, {"statuses", "read"}};
  struct Case {
    const char *label;
    QJsonObject installation;
    QString detail;
    Status status;
  };
  const Case cases[] = {
      {"organization without members",
       installation(1, "acme", "Organization", "selected", orgPermissions, {"pull_request"}),
       "Selected repositories. Unavailable: organization team lookup. Pull request listing is available. The "
       "installation "
       "owner can review these permissions. Pull request webhooks enabled.",
       Status::warning},
      {"user account needs no members", installation(1, "acme", "User", "selected", orgPermissions, {"pull_request"}),
       "Selected repositories. Pull request webhooks enabled.", Status::success},
      {"admin is not an accepted level",
       installation(1, "acme", "User", "all", {{"pull_requests", "admin"}, {"checks", "read"}, {"statuses", "read"}},
                    {"pull_request"}),
       "All repositories. Pull request access is missing. The installation owner must grant pull request read access. "
       "Pull "
       "request webhooks enabled.",
       Status::failure},
      {"nothing granted, no webhook", installation(1, "acme", "Bot", "all", {}, {"push"}),
       "All repositories. Pull request access is missing. The installation owner must grant pull request read access. "
       "Unavailable: CI check results, commit status results, organization team lookup. The installation owner can "
       "review "
       "these permissions. Pull request webhooks are not enabled.",
       Status::failure},
      {"webhook missing only", installation(1, "acme", "User", "all", orgPermissions, {}),
       "All repositories. Pull request webhooks are not enabled.", Status::warning},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    github.reset();
    github.set("GET /user/installations", Reply{200, jsonText(installationsPage(1, {c.installation})), {}});
    const Rows rows = runTask(github.diagnostics().check(Mode::githubApp));
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back(), (ConnectionDiagnostic{"installation-1", "App access: acme", c.detail, c.status}));
  }

  QJsonObject suspended = installation(2, "acme", "User", "all", orgPermissions, {"pull_request"});
  suspended.insert("suspended_at", "2024-01-01T00:00:00Z");
  github.set("GET /user/installations", Reply{200, jsonText(installationsPage(1, {suspended})), {}});
  EXPECT_EQ(
      runTask(github.diagnostics().check(Mode::githubApp)).back(),
      (ConnectionDiagnostic{"installation-2", "App access: acme",
                            "All repositories. Pull request webhooks enabled. Installation suspended. An organization "
                            "owner must restore it.",
                            Status::failure}));
}

TEST_F(ConnectionDiagnosticsTest, InstallationPages) {
  struct Case {
    const char *label;
    qint64 total;
    std::vector<int> pageSizes; // installations on pages 1, 2, ... (later pages repeat the last)
    int requests;
    std::size_t installationRows;
    std::optional<ConnectionDiagnostic> lastRow; // after the installation rows
  };
  const ConnectionDiagnostic more{
      "installations-more", "App access",
      "Only the first 1,000 installations were checked. Use the repository test for a specific "
      "repository.",
      Status::warning};
  const Case cases[] = {
      {"three pages", 250, {100, 100, 50}, 3, 250, std::nullopt},
      {"stops after ten pages", 1500, {100}, 10, 1000, more},
      {"a page that brings nothing",
       150,
       {100, 0},
       2,
       0,
       ConnectionDiagnostic{"installations", "App access", incomplete, Status::failure}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    github.reset();
    const auto sizes = c.pageSizes;
    const qint64 total = c.total;
    github.set("GET /user/installations", [sizes, total](const httplib::Request &request) {
      const int page = std::stoi(request.get_param_value("page"));
      const int size = sizes[std::min<std::size_t>(page - 1, sizes.size() - 1)];
      QJsonArray list;
      for (int i = 0; i < size; ++i)
        list.append(installation(page * 1000 + i, "acme", "User", "all",
                                 {{"pull_requests", "read"}, {"checks", "read"}, {"statuses", "read"}},
                                 {"pull_request"}));
      return Reply{200, jsonText(installationsPage(total, list)), {}};
    });
    const std::size_t before = github.received().size();
    const Rows rows = runTask(github.diagnostics().check(Mode::githubApp));
    int requests = 0;
    const auto received = github.received();
    for (std::size_t i = before; i < received.size(); ++i)
      requests += received[i].path == "/user/installations" ? 1 : 0;
    EXPECT_EQ(requests, c.requests);
    std::size_t installationRows = 0;
    for (const auto &row : rows)
      installationRows += row.id.startsWith("installation-") ? 1 : 0;
    EXPECT_EQ(installationRows, c.installationRows);
    // The steps before the installations still report.
    EXPECT_EQ(rows[3], graphQL);
    if (c.lastRow)
      EXPECT_EQ(rows.back(), *c.lastRow);
    else
      EXPECT_TRUE(rows.back().id.startsWith("installation-"));
  }
}

TEST_F(ConnectionDiagnosticsTest, RepositoryCheck) {
  const QString advice =
      " Check the repository name, your account's access, and organization SSO authorization. In GitHub "
      "App mode, the installation must also include this repository.";
  const auto failure = [](const QString &detail) {
    return Rows{{"repository", "Repository access", detail, Status::failure}};
  };
  struct Case {
    const char *label;
    QString input;
    std::vector<std::pair<std::string, Reply>> replies;
    Rows expected;
  };
  const Case cases[] = {
      {"trimmed, case kept",
       QStringLiteral(" \tOcto/Repo.js\n"),
       {},
       {{"repository", "Repository access",
         "Octo/Repo.js: private repository and pull requests are readable with the selected connection.",
         Status::success}}},
      {"public, with open pull requests",
       QStringLiteral("Octo/Repo.js"),
       {{"GET /repos/Octo/Repo.js", {200, R"({"full_name":"Octo/Repo.js","private":false})", {}}},
        {"GET /repos/Octo/Repo.js/pulls", {200, R"([{"number":1}])", {}}}},
       {{"repository", "Repository access",
         "Octo/Repo.js: public repository and pull requests are readable with the selected connection.",
         Status::success}}},
      {"not visible",
       QStringLiteral("Octo/Repo.js"),
       {{"GET /repos/Octo/Repo.js", {404, "{}", {}}}},
       failure("GitHub could not find this resource or the selected connection cannot access it." + advice)},
      {"SSO",
       QStringLiteral("Octo/Repo.js"),
       {{"GET /repos/Octo/Repo.js", {403, "{}", {{"X-GitHub-SSO", "partial-results"}}}}},
       failure("GitHub requires organization SSO authorization. Reauthorize your connection." + advice)},
      {"repository record incomplete",
       QStringLiteral("Octo/Repo.js"),
       {{"GET /repos/Octo/Repo.js", {200, R"({"full_name":"Octo/Repo.js"})", {}}}},
       failure(generic + advice)},
      {"pull list not JSON",
       QStringLiteral("Octo/Repo.js"),
       {{"GET /repos/Octo/Repo.js/pulls", {200, "<html>", {}}}},
       failure(generic + advice)},
      {"pull list not an array",
       QStringLiteral("Octo/Repo.js"),
       {{"GET /repos/Octo/Repo.js/pulls", {200, "{}", {}}}},
       failure(incomplete + advice)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    github.reset();
    for (const auto &[route, reply] : c.replies)
      github.set(route, reply);
    const std::size_t before = github.received().size();
    const Rows rows = runTask(github.diagnostics().checkRepository(c.input));
    EXPECT_EQ(rows, c.expected);
    expectNoToken(rows);
    const auto received = github.received();
    ASSERT_GT(received.size(), before);
    EXPECT_EQ(received[before].path, "/repos/Octo/Repo.js");
  }
  const auto pulls = github.received()[1];
  EXPECT_EQ(pulls.path, "/repos/Octo/Repo.js/pulls");
  EXPECT_EQ(pulls.query.find("state")->second, "open");
  EXPECT_EQ(pulls.query.find("per_page")->second, "1");
}

TEST_F(ConnectionDiagnosticsTest, RepositoryTextIsValidatedBeforeAnything) {
  const Rows invalid{{"repository", "Repository access",
                      "Enter a repository as owner/name, for example tolvik/web-client-ssr.", Status::failure}};
  for (const QString input : {"", "octo", "octo/repo/extra", "/repo", "octo/", "./repo", "octo/..", "octo/re po",
                              "octo/répo", "octo\\repo", "octo/repo?x=1", "octo/repo#x", "octo/%2e%2e"}) {
    SCOPED_TRACE(input.toStdString());
    int tokenCalls = 0;
    EXPECT_EQ(runTask(github.diagnostics(tokenProvider(&tokenCalls)).checkRepository(input)), invalid);
    EXPECT_EQ(tokenCalls, 0);
  }
  EXPECT_TRUE(github.received().empty());
  for (const QString input : {"A-b_c.d/E.f-G_9", "octo/.github", "..a/b.."})
    EXPECT_TRUE(ConnectionDiagnostics::isValidRepository(input)) << input.toStdString();
}

TEST(ConnectionDiagnosticsWire, RequestsTimeOutAfterFifteenSecondsAndGraphQLSendsOnlyTheQuery) {
  auto transport = std::make_shared<FakeHttpTransport>();
  transport->route([](const HttpRequest &) { return true; },
                   [](const HttpRequest &) { return FakeHttpTransport::error(HttpTransportError::Kind::TimedOut); });
  const Rows rows =
      runTask(ConnectionDiagnostics(tokenProvider(), transport, QUrl("https://api.github.com")).check(Mode::githubApp));
  EXPECT_EQ(rows, Rows{accountFailure(generic)});
  ASSERT_EQ(transport->requests().size(), 1u);
  EXPECT_EQ(transport->request(0).timeout, std::chrono::seconds(15));

  transport = std::make_shared<FakeHttpTransport>();
  transport->route(FakeHttpTransport::pathIs("/user"), [](const HttpRequest &) {
    return FakeHttpTransport::json(200, {{"login", "octo"}});
  });
  transport->route([](const HttpRequest &) { return true; },
                   [](const HttpRequest &) { return FakeHttpTransport::error(HttpTransportError::Kind::TimedOut); });
  (void)runTask(
      ConnectionDiagnostics(tokenProvider(), transport, QUrl("https://api.github.com")).check(Mode::githubApp));
  const auto &requests = transport->requests();
  ASSERT_EQ(requests.size(), 4u);
  const HttpRequest &graphQLRequest = requests[2];
  EXPECT_EQ(graphQLRequest.method, "POST");
  EXPECT_EQ(graphQLRequest.url, QUrl("https://api.github.com/graphql"));
  EXPECT_EQ(QJsonDocument::fromJson(graphQLRequest.body).object(),
            QJsonObject({{"query", "query ZorvaneConnectionCheck { viewer { login } }"}}));
  EXPECT_EQ(graphQLRequest.headers.value("Content-Type"), QByteArray("application/json"));
  EXPECT_EQ(graphQLRequest.headers.value("Accept"), QByteArray("application/vnd.github+json"));
  EXPECT_EQ(graphQLRequest.headers.value("X-GitHub-Api-Version"), QByteArray("2022-11-28"));
  for (const auto &request : requests) {
    EXPECT_EQ(request.timeout, std::chrono::seconds(15));
    EXPECT_EQ(request.deadline, std::chrono::seconds(15));
  }
}

TEST(ConnectionDiagnosticsWire, ACancelledCheckStillAnswers) {
  auto transport = std::make_shared<FakeHttpTransport>();
  ConnectionDiagnostics diagnostics(tokenProvider(), transport, QUrl("https://api.github.com"));
  auto cancellation = std::make_shared<Cancellation>();
  cancellation->cancel();
  diagnostics.setCancellation(cancellation);
  EXPECT_EQ(runTask(diagnostics.check(Mode::githubCLI)), Rows{accountFailure(generic)});
  EXPECT_TRUE(transport->requests().empty());
}

TEST(GraphQLDocumentsAuth, ConnectionCheck) {
  emitGraphQLDocument(QStringLiteral("auth-connection-check"), ConnectionDiagnostics::connectionCheckQuery());
}
