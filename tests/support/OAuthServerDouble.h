#pragma once

#include "support/LoopbackHttpServer.h"

#include <QUrl>

#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace zorvane::test {

// GitHub's OAuth endpoints on a loopback server: "/login/device/code" and
// "/login/oauth/access_token" answer from scripts. Token answers are taken from the queue in order;
// once it runs dry, the last one taken is repeated.
class OAuthServerDouble {
public:
  struct Answer {
    int status = 200;
    std::string body;
    std::chrono::milliseconds delay{0}; // held this long before answering
  };

  OAuthServerDouble();

  // The web root to give the auth client.
  QUrl webRoot() const { return m_server.url(); }

  void setDeviceCodeAnswer(Answer answer);
  void enqueueTokenAnswer(Answer answer);

  std::vector<LoopbackHttpServer::Received> deviceCodeRequests() const;
  std::vector<LoopbackHttpServer::Received> tokenRequests() const;

  // JSON bodies GitHub sends.
  static std::string deviceCode(const std::string &deviceCode, long long expiresIn, long long interval,
                                const std::string &userCode = "WDJB-MJHT",
                                const std::string &verificationURI = "https://github.com/login/device");
  static std::string token(const std::string &accessToken, long long expiresIn = 28800,
                           const std::string &refreshToken = "ghr_next", long long refreshTokenExpiresIn = 15897600);
  static std::string error(const std::string &code, const std::string &description = {});

private:
  std::vector<LoopbackHttpServer::Received> requestsTo(const std::string &path) const;

  mutable std::mutex m_mutex;
  Answer m_deviceCodeAnswer;
  std::deque<Answer> m_tokenAnswers;
  Answer m_lastTokenAnswer{500, error("no_answer_scripted"), {}};
  LoopbackHttpServer m_server;
};

} // namespace zorvane::test
