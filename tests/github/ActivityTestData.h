/*
 * Gives the activity tests a scripted GitHub: builders for its answers, and readers that take the
 * sent GraphQL documents apart again. ActivityFixture puts the client on a fake transport and
 * clock; a test scripts the transport, runs the client, then picks the requests out of the
 * transport's log. fieldsOf cuts a sent document into one piece per pull request, and
 * argumentAfter reads a single value out of such a piece.
 */
#pragma once

#include "github/GitHubAPIClient.h"
#include "github/GitHubActivityClient.h"
#include "github/RESTRateLimitGate.h"
#include "notifications/PRActivityEvent.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "GitHubTestData.h"
#include "support/FakeClock.h"
#include "support/FakeHttpTransport.h"
#include "support/PullRequestFixtures.h"
#include "support/QtPrinters.h"

namespace zorvane::test {

inline QDateTime at(int hour, int minute = 0, int second = 0) {
  return QDateTime(QDate(2024, 5, 1), QTime(hour, minute, second), Qt::UTC);
}

inline json::Value parsed(const char *text) {
  return json::Value::parse(QByteArray(text));
}

inline std::vector<Config::NotificationEvent> typesOf(const std::vector<PRActivityEvent> &events) {
  std::vector<Config::NotificationEvent> types;
  for (const auto &event : events)
    types.push_back(event.type);
  return types;
}

inline PullRequest activityPR(int number, const QString &repo = QStringLiteral("acme/web")) {
  return makePullRequest(repo, number);
}

// An activity client over a scripted transport, with its own rate-limit gate
// and a fake clock, so no test sees another's pause.
struct ActivityFixture {
  // Members are built in this order and later ones take earlier ones: the gate needs the clock,
  // api needs tokenCalls and transport, and client needs api, gate and clock. Moving one up would
  // hand out an unbuilt member.
  FakeClock clock;
  std::shared_ptr<FakeHttpTransport> transport = std::make_shared<FakeHttpTransport>();
  std::shared_ptr<int> tokenCalls = std::make_shared<int>(0);
  std::shared_ptr<RESTRateLimitGate> gate = std::make_shared<RESTRateLimitGate>(clock);
  GitHubAPIClient api{[calls = tokenCalls] { return countedToken(calls); }, transport};
  GitHubActivityClient client{api, gate, clock};

  // Shares transport, gate and clock with the normal client, so its requests reach the same log;
  // its token source leaves tokenCalls alone.
  GitHubActivityClient clientWithoutToken() const {
    return GitHubActivityClient(GitHubAPIClient([] { return deniedToken(); }, transport), gate, clock);
  }

  std::vector<HttpRequest> requestsTo(const QString &path) const {
    std::vector<HttpRequest> out;
    for (const HttpRequest &request : transport->requests())
      if (request.url.path() == path)
        out.push_back(request);
    return out;
  }
  std::vector<HttpRequest> graphQLRequests() const { return requestsTo(QStringLiteral("/graphql")); }
};

// The status stays 200 with errors present, since GraphQL reports a failed field beside the data
// of the others.
inline HttpResponse graphQLAnswer(const QJsonObject &data, const QJsonArray &errors = {}) {
  QJsonObject body{{"data", data}};
  if (!errors.isEmpty())
    body.insert("errors", errors);
  return FakeHttpTransport::json(200, body);
}

// The answers of `respond` with the number mark written as `number`.
template <class Respond> FakeHttpTransport::Responder numberWrittenAs(const char *number, Respond respond) {
  // Captures only the pointer, so the text behind number must outlive the responder, as a string
  // literal does. respond must give an HttpResponse: std::get throws on any other kind of answer.
  return [number, respond](const HttpRequest &request) {
    FakeHttpTransport::Answer answer = respond(request);
    HttpResponse &response = std::get<HttpResponse>(answer);
    response.body = writtenAs(response.body, number);
    return answer;
  };
}

inline QJsonObject aliasError(const QString &alias) {
  return QJsonObject{{"message", "Could not resolve to a Repository"}, {"path", QJsonArray{alias}}};
}

inline QString queryOf(const HttpRequest &request) {
  return bodyOf(request).value("query").toString();
}

// One aliased field of a sent activity document.
struct SentField {
  QString alias;
  int number = 0;
  QString text; // the field's own text
};

// The pattern wants a literal number on the line after the alias, so a placeholder field gets no
// entry and its text falls to the field before it.
inline std::vector<SentField> fieldsOf(const HttpRequest &request) {
  static const QRegularExpression start(
      QStringLiteral(R"((p\d+): repository\(owner: [^\n]*\n  pullRequest\(number: (\d+)\))"));
  const QString query = queryOf(request);
  std::vector<SentField> fields;
  auto it = start.globalMatch(query);
  std::vector<std::pair<qsizetype, QRegularExpressionMatch>> matches;
  while (it.hasNext()) {
    const auto match = it.next();
    matches.emplace_back(match.capturedStart(), match);
  }
  for (std::size_t i = 0; i < matches.size(); ++i) {
    // A field ends where the next begins: starts at 30 and 900 in a text of 1800 give 870 and 900
    // characters. The last field also takes the document's closing brace.
    const qsizetype end = i + 1 < matches.size() ? matches[i + 1].first : query.size();
    fields.push_back({matches[i].second.captured(1), matches[i].second.captured(2).toInt(),
                      query.mid(matches[i].first, end - matches[i].first)});
  }
  return fields;
}

// The quoted value that follows `marker` in a field, when there is one.
inline std::optional<QString> argumentAfter(const QString &field, const QString &marker) {
  const qsizetype at = field.indexOf(marker);
  if (at < 0)
    return std::nullopt;
  const qsizetype from = field.indexOf(QLatin1Char('"'), at + marker.size()) + 1;
  return field.mid(from, field.indexOf(QLatin1Char('"'), from) - from);
}

// A review-comments page of the REST API: `count` comments, the logins given
// first and the rest by "someone".
inline HttpResponse reviewCommentsPage(int count, const QStringList &logins = {},
                                       const QString &createdAt = QStringLiteral("2024-05-01T11:30:00Z"),
                                       int firstId = 1) {
  // Ids count up from firstId, so a page that follows 100 comments can start at 101 and repeat
  // none.
  QJsonArray comments;
  for (int i = 0; i < count; ++i)
    comments.append(QJsonObject{{"id", firstId + i},
                                {"created_at", createdAt},
                                {"user", QJsonObject{{"login", i < logins.size() ? logins[i] : "someone"}}},
                                {"body", "text"}});
  return FakeHttpTransport::response(200, QJsonDocument(comments).toJson(QJsonDocument::Compact));
}

} // namespace zorvane::test
