/*
 * Serves a fixed Scenario as GitHub's REST and GraphQL answers on a loopback HTTP server. The
 * constructor registers the handlers and then starts the server; the handlers share one const
 * Scenario, so they need no lock to read it. GraphQL requests are told apart by the operation name
 * at the start of the query, and the helper functions build the matching JSON. kindOf() sorts
 * received requests by the same names and paths for count(), so a renamed operation has to change
 * in both places.
 */
#include "support/LoopbackGitHub.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <algorithm>

namespace zorvane::test {

namespace {

// Shared by the REST repository list and the GraphQL lists; a page size asked for by the client is
// not read.
constexpr int pageSize = 100;

// A value that is neither an array nor an object is sent as an empty object.
void reply(httplib::Response &response, const QJsonValue &body) {
  const QJsonDocument document = body.isArray() ? QJsonDocument(body.toArray()) : QJsonDocument(body.toObject());
  // GitHub's own content type; the loopback server would also spend its time compressing a bare
  // "application/json" body.
  response.set_content(document.toJson(QJsonDocument::Compact).toStdString(), "application/json; charset=utf-8");
}

// A body that is not a JSON object gives an empty object, so the query is empty and the GraphQL
// handler answers 400.
QJsonObject requestBody(const httplib::Request &request) {
  return QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).object();
}

// One required check that succeeded, with no further page, so a client has nothing more to fetch.
QJsonObject passedRequiredCheck() {
  const QJsonObject check{{"status", "COMPLETED"}, {"conclusion", "SUCCESS"}, {"isRequired", true}};
  return QJsonObject{{"state", "SUCCESS"},
                     {"contexts", QJsonObject{{"totalCount", 1},
                                              {"pageInfo", QJsonObject{{"hasNextPage", false}}},
                                              {"nodes", QJsonArray{check}}}}};
}

// Forty hexadecimal digits padded with zeros, the shape of a commit id: 26 becomes 38 zeros
// followed by "1a". The same number gives the same id in each answer.
QString headOid(qint64 number) {
  return QStringLiteral("%1").arg(number, 40, 16, QLatin1Char('0'));
}

// Page `page` (from 0) of a list, with GitHub's GraphQL page info.
template <class T, class Fn>
std::pair<QJsonArray, QJsonObject> graphQLPage(const std::vector<T> &items, int page, Fn toJson) {
  QJsonArray nodes;
  // With 250 items, page 0 holds indexes 0 to 99, page 1 holds 100 to 199 and page 2 holds 200 to
  // 249. A page past the end comes out empty.
  const std::size_t start = std::size_t(page) * pageSize;
  for (std::size_t i = start; i < std::min(items.size(), start + pageSize); ++i)
    nodes.append(toJson(items[i]));
  // Strictly greater, so a list of exactly 100 items does not announce an empty second page.
  const bool more = items.size() > start + pageSize;
  QJsonObject pageInfo{{"hasNextPage", more}};
  // The cursor names the next page, counted from 0: page 0 hands out "page1". pageOf() reads this
  // format back, so the two must change together.
  if (more)
    pageInfo.insert("endCursor", QStringLiteral("page%1").arg(page + 1));
  return {nodes, pageInfo};
}

// Skips the four letters of "page", so "page2" gives 2. A missing or null cursor gives 0, the
// first page.
int pageOf(const QJsonObject &variables) {
  return variables.contains("after") ? variables.value("after").toString().mid(4).toInt() : 0;
}

// The whole search text is the key into the scenario; a text it does not hold gets an empty
// result, not an error.
QJsonObject searchAnswer(const LoopbackGitHub::Scenario &scenario, const QJsonObject &variables) {
  const auto found = scenario.results.find(variables.value("search").toString());
  const std::vector<LoopbackGitHub::PullRequestSeed> none;
  const auto [nodes, pageInfo] = graphQLPage(found == scenario.results.end() ? none : found->second, pageOf(variables),
                                             &LoopbackGitHub::pullRequestNode);
  return QJsonObject{{"data", QJsonObject{{"viewer", QJsonObject{{"login", scenario.login}}},
                                          {"search", QJsonObject{{"nodes", nodes}, {"pageInfo", pageInfo}}}}}};
}

QJsonObject openPullRequestsAnswer(const LoopbackGitHub::Scenario &scenario, const QJsonObject &variables) {
  const QString repo = variables.value("owner").toString() + u'/' + variables.value("name").toString();
  const auto found = scenario.openPullRequests.find(repo);
  const std::vector<LoopbackGitHub::PullRequestSeed> none;
  const auto [nodes, pageInfo] = graphQLPage(found == scenario.openPullRequests.end() ? none : found->second,
                                             pageOf(variables), &LoopbackGitHub::pullRequestNode);
  return QJsonObject{
      {"data", QJsonObject{{"repository",
                            QJsonObject{{"pullRequests", QJsonObject{{"nodes", nodes}, {"pageInfo", pageInfo}}}}}}}};
}

// Reads number0, number1 and so on until one is missing, and answers under the aliases p0, p1 in
// step. With number0, number1 and number3, the answer stops after p1.
QJsonObject requiredChecksAnswer(const QJsonObject &variables) {
  QJsonObject data;
  for (int i = 0; variables.contains(QStringLiteral("number%1").arg(i)); ++i) {
    // The head id is built from the number as in pullRequestNode(), so the checks belong to the
    // same commit as the listed pull request.
    const qint64 number = variables.value(QStringLiteral("number%1").arg(i)).toInteger();
    data.insert(QStringLiteral("p%1").arg(i),
                QJsonObject{{"pullRequest", QJsonObject{{"headRefOid", headOid(number)},
                                                        {"statusCheckRollup", passedRequiredCheck()}}}});
  }
  return QJsonObject{{"data", data}};
}

// The aliases are taken from the query text, since the answer must use them as keys. The pattern
// depends on exact spelling and spacing: "p0: repository(owner: " yields p0, while another layout
// would leave that alias out of the answer.
QJsonObject viewerActivityAnswer(const LoopbackGitHub::Scenario &scenario, const QString &query) {
  static const QRegularExpression alias(QStringLiteral(R"((p\d+): repository\(owner: )"));
  const QJsonObject noPages{{"hasPreviousPage", false}};
  // Shared by all the aliases: one approving review, no review threads and one comment by the
  // viewer, with no earlier pages to fetch.
  const QJsonObject node{
      {"opinion", QJsonObject{{"nodes", QJsonArray{QJsonObject{{"state", "APPROVED"}}}}}},
      {"reviews", QJsonObject{{"totalCount", 1},
                              {"nodes", QJsonArray{QJsonObject{{"state", "APPROVED"}}}},
                              {"pageInfo", noPages}}},
      {"reviewThreads", QJsonObject{{"totalCount", 0}}},
      {"comments", QJsonObject{{"nodes", QJsonArray{QJsonObject{{"author", QJsonObject{{"login", scenario.login}}}}}},
                               {"pageInfo", noPages}}},
  };
  QJsonObject data;
  for (auto it = alias.globalMatch(query); it.hasNext();)
    data.insert(it.next().captured(1), QJsonObject{{"pullRequest", node}});
  return QJsonObject{{"data", data}};
}

} // namespace

// Both list answers pass this to graphQLPage() to turn seeds into nodes. The dates are constant,
// so nodes differ just by number, repository and author.
QJsonObject LoopbackGitHub::pullRequestNode(const PullRequestSeed &seed) {
  return QJsonObject{
      {"number", seed.number},
      {"title", QStringLiteral("Change %1 in %2").arg(seed.number).arg(seed.repo)},
      {"url", QStringLiteral("https://github.com/%1/pull/%2").arg(seed.repo).arg(seed.number)},
      {"isDraft", false},
      {"createdAt", "2024-04-01T10:00:00Z"},
      {"updatedAt", "2024-04-30T10:00:00Z"},
      {"headRefOid", headOid(seed.number)},
      {"baseRefOid", headOid(seed.number + 1)},
      {"changedFiles", 3},
      {"repository", QJsonObject{{"nameWithOwner", seed.repo}, {"isArchived", false}}},
      {"author", QJsonObject{{"login", seed.author}}},
  };
}

LoopbackGitHub::LoopbackGitHub(Scenario scenario, std::chrono::milliseconds answerDelay)
    : m_scenario(std::make_shared<const Scenario>(std::move(scenario))) {
  // Captured by value in the handlers, so each one shares ownership of the scenario and does not
  // depend on this object's address.
  const std::shared_ptr<const Scenario> s = m_scenario;
  m_server.setAnswerDelay(answerDelay);
  m_server.on("GET", "/user", [s](const httplib::Request &, httplib::Response &res) {
    reply(res, QJsonObject{{"login", s->login}});
  });
  m_server.on("GET", "/user/teams", [s](const httplib::Request &req, httplib::Response &res) {
    QJsonArray teams;
    // The teams fit on page 1; another page, or a request without the parameter, gets an empty
    // list, which ends a client's paging.
    if (req.get_param_value("page") == "1") {
      for (const QString &team : s->teams) {
        // Entries have the form "organization/slug"; value() gives an empty string instead of
        // failing when a part is missing.
        const QStringList parts = team.split(QLatin1Char('/'));
        teams.append(QJsonObject{{"slug", parts.value(1)}, {"organization", QJsonObject{{"login", parts.value(0)}}}});
      }
    }
    reply(res, teams);
  });
  m_server.on("GET", R"(/orgs/([^/]+)/teams/([^/]+)/members)",
              [s](const httplib::Request &req, httplib::Response &res) {
                const QString team = QString::fromStdString(req.matches[1].str() + "/" + req.matches[2].str());
                const auto found = s->members.find(team);
                // An unknown team is a 404, whereas a known team without members is an empty list.
                if (found == s->members.end()) {
                  res.status = 404;
                  return;
                }
                QJsonArray logins;
                if (req.get_param_value("page") == "1") {
                  for (const QString &login : found->second)
                    logins.append(QJsonObject{{"login", login}});
                }
                reply(res, logins);
              });
  m_server.on("GET", R"(/orgs/([^/]+)/repos)", [s](const httplib::Request &req, httplib::Response &res) {
    const auto found = s->organizationRepositories.find(QString::fromStdString(req.matches[1].str()));
    if (found == s->organizationRepositories.end()) {
      res.status = 404;
      return;
    }
    QJsonArray repositories;
    // Pages count from 1 here: page 3 starts at 3 * 100 - 100 = 200. A missing, zero or unreadable
    // page is raised to 1 and starts at 0.
    const std::size_t start =
        std::size_t(std::max(1, std::atoi(req.get_param_value("page").c_str()))) * pageSize - pageSize;
    for (std::size_t i = start; i < std::min(found->second.size(), start + pageSize); ++i)
      repositories.append(QJsonObject{{"full_name", found->second[i]}});
    reply(res, repositories);
  });
  m_server.on("POST", "/graphql", [s](const httplib::Request &req, httplib::Response &res) {
    const QJsonObject body = requestBody(req);
    const QString query = body.value("query").toString();
    const QJsonObject variables = body.value("variables").toObject();
    if (query.startsWith(QLatin1String("query PullRequests"))) {
      const QString search = variables.value("search").toString();
      // Lets a scenario fail one search by its exact text while the others still succeed.
      if (std::find(s->failingSearches.begin(), s->failingSearches.end(), search) != s->failingSearches.end()) {
        res.status = 502;
        return;
      }
      reply(res, searchAnswer(*s, variables));
    } else if (query.startsWith(QLatin1String("query FollowingPullRequests"))) {
      reply(res, openPullRequestsAnswer(*s, variables));
    } else if (query.startsWith(QLatin1String("query RequiredChecks"))) {
      reply(res, requiredChecksAnswer(variables));
    } else if (query.startsWith(QLatin1String("query NotificationActivity"))) {
      reply(res, viewerActivityAnswer(*s, query));
    } else {
      res.status = 400;
    }
  });
  // Comes last, so the delay and the routes are in place before the first request can arrive.
  m_server.start();
}

// Looks at the request alone, so a search that was answered with 502 is still Kind::search.
LoopbackGitHub::Kind LoopbackGitHub::kindOf(const LoopbackHttpServer::Received &request) {
  if (request.path == "/user")
    return Kind::user;
  if (request.path == "/user/teams")
    return Kind::teams;
  // Tested before the repositories, because the members path of a team called "repos" contains
  // "/repos" as well.
  if (request.path.find("/members") != std::string::npos)
    return Kind::members;
  if (request.path.rfind("/orgs/", 0) == 0 && request.path.find("/repos") != std::string::npos)
    return Kind::organizationRepositories;
  if (request.path == "/graphql") {
    const QString query =
        QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).object().value("query").toString();
    if (query.startsWith(QLatin1String("query PullRequests")))
      return Kind::search;
    if (query.startsWith(QLatin1String("query RequiredChecks")))
      return Kind::requiredChecks;
    if (query.startsWith(QLatin1String("query FollowingPullRequests")))
      return Kind::openPullRequests;
    if (query.startsWith(QLatin1String("query NotificationActivity")))
      return Kind::viewerActivity;
  }
  return Kind::other;
}

std::size_t LoopbackGitHub::count(Kind kind) const {
  // Held in a local copy, so both iterators below belong to one list.
  const auto requests = m_server.received();
  return std::size_t(std::count_if(requests.begin(), requests.end(),
                                   [kind](const LoopbackHttpServer::Received &r) { return kindOf(r) == kind; }));
}

} // namespace zorvane::test
