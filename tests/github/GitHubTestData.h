#pragma once

#include "auth/GitHubAuthError.h"
#include "github/GitHubAPIClient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

#include "support/FakeHttpTransport.h"

namespace zorvane::test {

inline QCoro::Task<QString> countedToken(std::shared_ptr<int> calls) {
  ++*calls;
  co_return QStringLiteral("tok");
}

inline QCoro::Task<QString> deniedToken() {
  throw GitHubAuthError(GitHubAuthError::authorizationDenied);
  co_return QString();
}

// A client over a scripted transport, counting how often it asks for a token.
struct ClientFixture {
  std::shared_ptr<FakeHttpTransport> transport = std::make_shared<FakeHttpTransport>();
  std::shared_ptr<int> tokenCalls = std::make_shared<int>(0);
  GitHubAPIClient client{[calls = tokenCalls] { return countedToken(calls); }, transport};

  GitHubAPIClient clientWithoutToken() const {
    return GitHubAPIClient([] { return deniedToken(); }, transport);
  }
};

// Texts of a whole-number field at ±2^53. Written with a fraction or an exponent, each reads as a
// double of ±2^53, which may stand for a neighbouring integer: the field refuses it, however its
// decoder reaches the value. Written whole, 2^53 reads.
struct TwoTo53Text {
  const char *text;
  bool refused;
};
inline const TwoTo53Text twoTo53Texts[] = {
    {"9007199254740993.0", true},  {"9007199254740992.5", true}, {"9.007199254740993e15", true},
    {"-9007199254740993.0", true}, {"9007199254740992.0", true}, {"9007199254740992", false},
};

// Qt writes a number only in its shortest form: a test puts this text where a number goes and
// writes the number as it likes with writtenAs().
inline const QString numberMark = QStringLiteral("@number@");
inline QByteArray writtenAs(QByteArray json, const char *number) {
  return json.replace(R"("@number@")", number);
}

// A complete pull-request node of the search answer.
inline QJsonObject prNode(int number, const QString &repo = QStringLiteral("acme/web")) {
  return QJsonObject{
      {"number", number},
      {"title", QStringLiteral("PR %1").arg(number)},
      {"url", QStringLiteral("https://github.com/%1/pull/%2").arg(repo).arg(number)},
      {"isDraft", false},
      {"createdAt", "2024-04-01T10:00:00Z"},
      {"updatedAt", "2024-04-02T10:00:00Z"},
      {"repository", QJsonObject{{"nameWithOwner", repo}}},
      {"author", QJsonObject{{"login", "octocat"}}},
  };
}

inline QJsonObject searchPage(const QJsonArray &nodes, bool hasNextPage, const QJsonValue &endCursor = QJsonValue(),
                              const QString &login = QStringLiteral("Viewer")) {
  QJsonObject pageInfo{{"hasNextPage", hasNextPage}};
  if (!endCursor.isUndefined())
    pageInfo.insert("endCursor", endCursor);
  return QJsonObject{{"data", QJsonObject{{"viewer", QJsonObject{{"login", login}}},
                                          {"search", QJsonObject{{"nodes", nodes}, {"pageInfo", pageInfo}}}}}};
}

inline QJsonObject bodyOf(const HttpRequest &request) {
  return QJsonDocument::fromJson(request.body).object();
}

} // namespace zorvane::test
