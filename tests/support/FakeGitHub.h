#pragma once

#include "support/LoopbackHttpServer.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

namespace zorvane::test {

// GitHub on 127.0.0.1 for runs of the whole application: unlike LoopbackGitHub's scripted answers,
// it holds pull requests and derives every answer from them (the search with its qualifiers,
// required checks, the viewer's activity, activity timelines, the viewer, teams, notifications,
// inline comments, avatars), and they can change while it runs, as on GitHub between two refreshes.
// What it does not know answers 404 (REST) or a GraphQL error.
class FakeGitHub {
public:
  struct Review {
    QString id;
    QString author;
    QString state; // APPROVED, CHANGES_REQUESTED, COMMENTED, DISMISSED
    QString body;
    QDateTime submittedAt;
  };
  struct Comment {
    QString id;
    QString author;
    QString body;
    QDateTime createdAt;
  };
  struct PullRequest {
    QString repo; // owner/name
    qint64 number = 1;
    QString title;
    QString author;
    bool isDraft = false;
    QDateTime createdAt;
    QDateTime updatedAt;
    QStringList labels;
    QStringList reviewRequests; // user logins
    QStringList assignees;
    QString reviewDecision; // empty: none
    std::vector<Review> reviews;
    std::vector<Comment> comments;
    QString state = QStringLiteral("OPEN"); // OPEN, CLOSED or MERGED
    QDateTime closedAt;                     // when it was closed or merged
  };

  explicit FakeGitHub(QString viewer = QStringLiteral("octo-viewer"));

  // Serves from now on; the API root is url().
  void start();
  QUrl url() const { return m_server.url(); }
  const QString &viewer() const { return m_viewer; }

  void setPullRequests(std::vector<PullRequest> pullRequests);
  // A review on one pull request, which counts as updated then. False when there is no such pull request.
  bool addReview(const QString &repo, qint64 number, Review review);
  // Changes the pull requests in place, between two requests.
  void edit(const std::function<void(std::vector<PullRequest> &)> &change);

  // Requests served so far.
  int requestCount() const { return m_requests.load(); }
  int searchCount() const { return m_searches.load(); }
  // Activity-timeline requests (the notifications' scans) served so far.
  int activityScanCount() const { return m_activityScans.load(); }
  int graphQLCount() const { return m_graphQL.load(); }
  // Inline review comment lists (GET .../pulls/N/comments) served so far.
  int reviewCommentListCount() const { return m_reviewCommentLists.load(); }
  // Whether each request carried "Bearer <token>".
  void expectToken(QString token);
  int unauthorizedCount() const { return m_unauthorized.load(); }

  // `count` pull requests in a few repositories, a third of them waiting for the viewer's review.
  static std::vector<PullRequest> generated(int count, const QString &viewer, const QDateTime &now);

private:
  std::string graphQL(const std::string &body);
  // False, with GitHub's 401 answer in `response`, when a token is expected and the request lacks it.
  bool authorized(const httplib::Request &request, httplib::Response &response);

  QString m_viewer;
  LoopbackHttpServer m_server;
  mutable std::mutex m_mutex;
  std::vector<PullRequest> m_pullRequests;
  QString m_token;
  std::atomic<int> m_requests{0};
  std::atomic<int> m_searches{0};
  std::atomic<int> m_activityScans{0};
  std::atomic<int> m_graphQL{0};
  std::atomic<int> m_reviewCommentLists{0};
  std::atomic<int> m_unauthorized{0};
};

} // namespace zorvane::test
