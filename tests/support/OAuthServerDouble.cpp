/*
 * Plays the authorization server for tests of a device-code sign-in, answering its two POST routes
 * from prepared JSON bodies. Tests script answers through the setters, the handlers pick one per
 * request, and the request getters then show what the client sent. One mutex guards the scripted
 * answers, since setters and handlers may run on different threads. The static builders make
 * bodies for those answers and need no server.
 */
#include "support/OAuthServerDouble.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <thread>

namespace zorvane::test {

namespace {

std::string compact(const QJsonObject &object) {
  return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

void send(httplib::Response &response, const OAuthServerDouble::Answer &answer) {
  // Runs on the thread that handles the request, after the handler has let go of the mutex, so a
  // long delay never holds up a test that is scripting further answers.
  if (answer.delay.count() > 0)
    std::this_thread::sleep_for(answer.delay);
  response.status = answer.status;
  response.set_content(answer.body, "application/json");
}

} // namespace

OAuthServerDouble::OAuthServerDouble() {
  // A default script, so a test that only cares about tokens need not set one: code "dc-1",
  // expires_in 900, interval 5.
  m_deviceCodeAnswer = {200, deviceCode("dc-1", 900, 5), {}};
  m_server.on("POST", "/login/device/code", [this](const httplib::Request &, httplib::Response &response) {
    Answer answer;
    {
      std::lock_guard lock(m_mutex);
      answer = m_deviceCodeAnswer;
    }
    send(response, answer);
  });
  m_server.on("POST", "/login/oauth/access_token", [this](const httplib::Request &, httplib::Response &response) {
    Answer answer;
    {
      std::lock_guard lock(m_mutex);
      // With A and B queued, three requests get A, B, B; queue C afterwards and the fourth gets C.
      // Before anything is queued the reply is the 500 "no_answer_scripted" that m_lastTokenAnswer
      // starts with.
      if (!m_tokenAnswers.empty()) {
        m_lastTokenAnswer = m_tokenAnswers.front();
        m_tokenAnswers.pop_front();
      }
      answer = m_lastTokenAnswer;
    }
    send(response, answer);
  });
  // Started last, once both routes and the default answer are in place.
  m_server.start();
}

void OAuthServerDouble::setDeviceCodeAnswer(Answer answer) {
  std::lock_guard lock(m_mutex);
  m_deviceCodeAnswer = std::move(answer);
}

void OAuthServerDouble::enqueueTokenAnswer(Answer answer) {
  std::lock_guard lock(m_mutex);
  m_tokenAnswers.push_back(std::move(answer));
}

std::vector<LoopbackHttpServer::Received> OAuthServerDouble::requestsTo(const std::string &path) const {
  std::vector<LoopbackHttpServer::Received> out;
  // Exact path match, keeping the order in which the server lists the requests.
  for (auto &request : m_server.received())
    if (request.path == path)
      out.push_back(request);
  return out;
}

std::vector<LoopbackHttpServer::Received> OAuthServerDouble::deviceCodeRequests() const {
  return requestsTo("/login/device/code");
}

std::vector<LoopbackHttpServer::Received> OAuthServerDouble::tokenRequests() const {
  return requestsTo("/login/oauth/access_token");
}

std::string OAuthServerDouble::deviceCode(const std::string &deviceCode, long long expiresIn, long long interval,
                                          const std::string &userCode, const std::string &verificationURI) {
  return compact(QJsonObject{{"device_code", QString::fromStdString(deviceCode)},
                             {"user_code", QString::fromStdString(userCode)},
                             {"verification_uri", QString::fromStdString(verificationURI)},
                             {"expires_in", expiresIn},
                             {"interval", interval}});
}

std::string OAuthServerDouble::token(const std::string &accessToken, long long expiresIn,
                                     const std::string &refreshToken, long long refreshTokenExpiresIn) {
  return compact(QJsonObject{{"access_token", QString::fromStdString(accessToken)},
                             {"expires_in", expiresIn},
                             {"refresh_token", QString::fromStdString(refreshToken)},
                             {"refresh_token_expires_in", refreshTokenExpiresIn},
                             {"token_type", "bearer"},
                             {"scope", ""}});
}

std::string OAuthServerDouble::error(const std::string &code, const std::string &description) {
  QJsonObject object{{"error", QString::fromStdString(code)}};
  // Without a description the key is left out altogether, not sent as an empty string.
  if (!description.empty())
    object.insert("error_description", QString::fromStdString(description));
  return compact(object);
}

} // namespace zorvane::test
