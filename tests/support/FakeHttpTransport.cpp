/*
 * Plays back a test's script as HTTP answers. Calling send() logs the request and picks its answer
 * through answerFor(), then suspends for one turn of the event loop before returning the response
 * or throwing the scripted error. Routes are tried before the queue, so a queued answer is used up
 * just by a request that no route matches.
 */
#include "support/FakeHttpTransport.h"

#include <QCoroTimer>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace zorvane::test {

HttpResponse FakeHttpTransport::response(int status, QByteArray body, HttpHeaders headers) {
  HttpResponse r;
  r.statusCode = status;
  r.body = std::move(body);
  r.headers = std::move(headers);
  return r;
}

HttpResponse FakeHttpTransport::json(int status, const QJsonObject &body) {
  return response(status, QJsonDocument(body).toJson(QJsonDocument::Compact), {{"Content-Type", "application/json"}});
}

HttpTransportError FakeHttpTransport::error(HttpTransportError::Kind kind) {
  return HttpTransportError(kind, QStringLiteral("scripted transport error"));
}

void FakeHttpTransport::enqueue(Answer answer) {
  m_queue.push_back(std::move(answer));
}

void FakeHttpTransport::route(Matcher matcher, Responder responder) {
  m_routes.emplace_back(std::move(matcher), std::move(responder));
}

FakeHttpTransport::Matcher FakeHttpTransport::pathIs(const QString &path) {
  return [path](const HttpRequest &request) { return request.url.path() == path; };
}

// The first matching route wins, in the order of registration. With no route and an empty queue
// the test is marked as failed, yet an error is still returned so that the awaiting code can
// finish.
FakeHttpTransport::Answer FakeHttpTransport::answerFor(const HttpRequest &request) {
  for (const auto &[matcher, responder] : m_routes) {
    if (matcher(request))
      return responder(request);
  }
  if (m_queue.empty()) {
    ADD_FAILURE() << "unexpected request: " << request.method.constData() << ' '
                  << request.url.toString().toStdString();
    return error(HttpTransportError::Kind::Other);
  }
  Answer answer = std::move(m_queue.front());
  m_queue.pop_front();
  return answer;
}

QCoro::Task<HttpResponse> FakeHttpTransport::send(HttpRequest request) {
  m_requests.push_back(request);
  // Chosen before the suspension, so queued answers go out in the order of the send() calls.
  Answer answer = answerFor(request);
  // Two calls made before the event loop turns raise the count to 1 and then 2, so the maximum
  // becomes 2.
  m_maxInFlight = std::max(m_maxInFlight, ++m_inFlight);
  co_await QCoro::sleepFor(std::chrono::milliseconds(0));
  --m_inFlight;
  if (auto *failure = std::get_if<HttpTransportError>(&answer))
    throw *failure;
  // Like the real transport, a scripted body beyond the request's limit is no answer.
  if (std::get<HttpResponse>(answer).body.size() > request.maximumResponseBytes)
    throw HttpTransportError(HttpTransportError::Kind::ResponseTooLarge, QStringLiteral("The response is too large."));
  co_return std::get<HttpResponse>(std::move(answer));
}

} // namespace zorvane::test
