#pragma once

#include "platform/HttpTransport.h"
#include "platform/HttpTransportError.h"

#include <QJsonObject>

#include <deque>
#include <functional>
#include <variant>
#include <vector>

namespace zorvane::test {

// A scripted HttpTransport: records every request and answers from routes
// (by matcher, reusable) or else from a queue (in order, once each). Answers
// arrive on a later turn of the event loop, like real ones.
class FakeHttpTransport final : public HttpTransport {
public:
  using Answer = std::variant<HttpResponse, HttpTransportError>;
  using Matcher = std::function<bool(const HttpRequest &)>;
  using Responder = std::function<Answer(const HttpRequest &)>;

  static HttpResponse response(int status, QByteArray body = {}, HttpHeaders headers = {});
  static HttpResponse json(int status, const QJsonObject &body);
  static HttpTransportError error(HttpTransportError::Kind kind);

  void enqueue(Answer answer);
  void route(Matcher matcher, Responder responder);

  // Matchers for routes.
  static Matcher pathIs(const QString &path);

  const std::vector<HttpRequest> &requests() const { return m_requests; }
  const HttpRequest &request(std::size_t index) const { return m_requests.at(index); }
  std::size_t queuedAnswers() const { return m_queue.size(); }
  // The most requests that were waiting for their answers at one time.
  int maxInFlight() const { return m_maxInFlight; }

  QCoro::Task<HttpResponse> send(HttpRequest request) override;

private:
  Answer answerFor(const HttpRequest &request);

  std::vector<HttpRequest> m_requests;
  std::deque<Answer> m_queue;
  std::vector<std::pair<Matcher, Responder>> m_routes;
  int m_inFlight = 0;
  int m_maxInFlight = 0;
};

} // namespace zorvane::test
