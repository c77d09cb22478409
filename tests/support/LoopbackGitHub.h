#pragma once

#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <map>
#include <memory>
#include <vector>

#include "support/LoopbackHttpServer.h"

namespace zorvane::test {

// A GitHub double on a loopback server for whole refreshes through the real client: the user, the
// user's teams, team members, the paged pull-request search, required checks, the viewer's
// activity, and for the Following section an organization's repositories and the open pull
// requests of a repository. Every pull request has one required check that passed, and the viewer commented on
// every pull request, so no follow-up request is ever needed.
class LoopbackGitHub {
public:
  struct PullRequestSeed {
    QString repo; // "owner/name"
    qint64 number = 0;
    QString author = QStringLiteral("alice");
  };
  struct Scenario {
    QString login = QStringLiteral("octo");
    std::vector<QString> teams;                                       // "org/slug" of the user
    std::map<QString, std::vector<QString>> members;                  // "org/slug" -> member logins
    std::map<QString, std::vector<PullRequestSeed>> results;          // search text -> results, 100 a page
    std::vector<QString> failingSearches;                             // answered with status 502
    std::map<QString, std::vector<QString>> organizationRepositories; // org -> "owner/name"
    std::map<QString, std::vector<PullRequestSeed>> openPullRequests; // "owner/name" -> open, 100 a page
  };
  // What a GitHub path is asked for.
  enum class Kind {
    user,
    teams,
    members,
    search,
    requiredChecks,
    viewerActivity,
    organizationRepositories,
    openPullRequests,
    other
  };

  explicit LoopbackGitHub(Scenario scenario, std::chrono::milliseconds answerDelay = {});

  QUrl apiRoot() const { return m_server.url(); }
  LoopbackHttpServer &server() { return m_server; }
  std::size_t count(Kind kind) const;

  static Kind kindOf(const LoopbackHttpServer::Received &request);
  static QJsonObject pullRequestNode(const PullRequestSeed &seed);

private:
  std::shared_ptr<const Scenario> m_scenario;
  LoopbackHttpServer m_server;
};

} // namespace zorvane::test
