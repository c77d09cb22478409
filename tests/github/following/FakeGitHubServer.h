#pragma once

#include "github/following/GitHubFollowingClient.h"
#include "platform/Clock.h"
#include "platform/NetworkHttpTransport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSemaphore>
#include <QThread>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "github/GitHubTestData.h"
#include "support/LoopbackHttpServer.h"
#include "support/Patience.h"

namespace zorvane::test {

inline std::string wire(const QJsonValue &value) {
  return (value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject()))
      .toJson(QJsonDocument::Compact)
      .toStdString();
}

inline QJsonObject jsonBody(const LoopbackHttpServer::Received &request) {
  return QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).object();
}

inline QJsonArray slice(const QJsonArray &all, int start, int count) {
  QJsonArray out;
  for (int i = start; i < std::min<int>(all.size(), start + count); ++i)
    out.append(all.at(i));
  return out;
}

inline QCoro::Task<QString> loopbackToken() {
  co_return QStringLiteral("tok");
}

// A pull-request node of the open pull-request query.
inline QJsonObject openPullRequestNode(int number, const QString &repo = QStringLiteral("acme/web"),
                                       const QJsonValue &base = QStringLiteral("base1"),
                                       const QJsonValue &changedFiles = 1) {
  QJsonObject node = prNode(number, repo);
  node.insert("baseRefOid", base);
  node.insert("changedFiles", changedFiles);
  return node;
}

// A reader of a CODEOWNERS budget's thread time that, the first time the work on a worker reads it,
// runs `act` on the main thread and waits for it: the work goes on once `act` has run.
inline std::function<std::chrono::nanoseconds()> clockActingOnceAtWork(std::function<void()> act) {
  auto acted = std::make_shared<std::atomic<bool>>(false);
  auto done = std::make_shared<QSemaphore>();
  return [=] {
    if (QThread::currentThread() != QCoreApplication::instance()->thread() && !acted->exchange(true)) {
      QMetaObject::invokeMethod(QCoreApplication::instance(), [=] {
        act();
        done->release();
      });
      done->tryAcquire(1, patience);
    }
    return threadCpuTime();
  };
}

// The source titles, as the user reads them.
namespace titles {
const QString followed = QStringLiteral("Following repository");
const QString watched = QStringLiteral("Watched on GitHub");
const QString team = QStringLiteral("Team repository");
const QString owned = QStringLiteral("Touches code owned by me or my teams");
const QString reviewed = QStringLiteral("Previously reviewed by me");
const QString commented = QStringLiteral("Previously commented on by me");
const QString assigned = QStringLiteral("Assigned to me");
} // namespace titles

// GitHub's REST and GraphQL endpoints on one loopback port, answering from
// what a test sets up before start(). Lists are served 100 to a page; GraphQL
// cursors are the index of the next node. What is not set up answers 404.
class FakeGitHubServer {
public:
  // REST lists by path, and CODEOWNERS and other plain bodies by path and "ref".
  std::map<std::string, QJsonArray> lists;
  std::map<std::string, std::pair<int, std::string>> bodies; // "path@ref" -> status, body
  std::map<std::string, int> statuses;                       // path -> status instead of the list
  std::map<std::string, QJsonArray> endless;                 // path -> the same full page, every time
  // GraphQL: open pull-request nodes by "owner/name", watched repository names.
  std::map<std::string, QJsonArray> openPullRequests;
  QJsonArray watched;

  void start() {
    server.on("GET", R"(/.*)",
              [this](const httplib::Request &request, httplib::Response &response) { get(request, response); });
    server.on("POST", "/graphql",
              [this](const httplib::Request &request, httplib::Response &response) { graphQL(request, response); });
    server.start();
  }

  GitHubFollowingClient client() const {
    GitHubConnection connection([] { return loopbackToken(); }, std::make_shared<NetworkHttpTransport>(), server.url());
    return GitHubFollowingClient(GitHubAPIClient(connection));
  }

  std::vector<LoopbackHttpServer::Received> received() const { return server.received(); }

  LoopbackHttpServer server;

private:
  void get(const httplib::Request &request, httplib::Response &response) const {
    const std::string ref = request.has_param("ref") ? request.get_param_value("ref") : std::string();
    if (auto body = bodies.find(request.path + "@" + ref); body != bodies.end()) {
      response.status = body->second.first;
      response.set_content(body->second.second, "application/vnd.github.raw");
      return;
    }
    if (auto status = statuses.find(request.path); status != statuses.end()) {
      response.status = status->second;
      response.set_content(R"({"message":"scripted"})", "application/json");
      return;
    }
    if (auto page = endless.find(request.path); page != endless.end()) {
      response.set_content(wire(page->second), "application/json");
      return;
    }
    const auto list = lists.find(request.path);
    if (list == lists.end()) {
      response.status = 404;
      response.set_content(R"({"message":"Not Found"})", "application/json");
      return;
    }
    const int perPage = std::stoi(request.get_param_value("per_page"));
    const int page = std::stoi(request.get_param_value("page"));
    response.set_content(wire(slice(list->second, (page - 1) * perPage, perPage)), "application/json");
  }

  void graphQL(const httplib::Request &request, httplib::Response &response) const {
    const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).object();
    const QJsonObject variables = body.value("variables").toObject();
    const int after = variables.value("after").toString().toInt();
    QJsonArray nodes;
    bool hasNextPage = false;
    auto page = [&](const QJsonArray &all) {
      nodes = slice(all, after, 100);
      hasNextPage = after + 100 < all.size();
    };
    QJsonObject data;
    if (body.value("query").toString().contains("WatchedRepositories")) {
      page(watched);
      data = QJsonObject{{"viewer", QJsonObject{{"watching", connection(nodes, hasNextPage, after)}}}};
    } else {
      const std::string repo =
          (variables.value("owner").toString() + "/" + variables.value("name").toString()).toStdString();
      const auto found = openPullRequests.find(repo);
      if (found == openPullRequests.end()) {
        response.set_content(
            wire(QJsonObject{{"data", QJsonObject{{"repository", QJsonValue::Null}}},
                             {"errors", QJsonArray{QJsonObject{{"message", "Could not resolve to a Repository"}}}}}),
            "application/json");
        return;
      }
      page(found->second);
      data = QJsonObject{{"repository", QJsonObject{{"pullRequests", connection(nodes, hasNextPage, after)}}}};
    }
    response.set_content(wire(QJsonObject{{"data", data}}), "application/json");
  }

  static QJsonObject connection(const QJsonArray &nodes, bool hasNextPage, int after) {
    return QJsonObject{
        {"nodes", nodes},
        {"pageInfo", QJsonObject{{"hasNextPage", hasNextPage}, {"endCursor", QString::number(after + 100)}}}};
  }
};

// n REST records {"full_name": "<prefix>-<i>"} or changed files {"filename": "<prefix>/<i>"}.
inline QJsonArray repositoryRecords(int count, const QString &owner = QStringLiteral("acme")) {
  QJsonArray out;
  for (int i = 0; i < count; ++i)
    out.append(QJsonObject{{"full_name", QStringLiteral("%1/repo-%2").arg(owner).arg(i)}});
  return out;
}

inline QJsonArray fileRecords(int count, const QString &folder = QStringLiteral("src")) {
  QJsonArray out;
  for (int i = 0; i < count; ++i)
    out.append(QJsonObject{{"filename", QStringLiteral("%1/file-%2.c").arg(folder).arg(i)}});
  return out;
}

} // namespace zorvane::test
