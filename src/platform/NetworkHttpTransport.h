#pragma once

#include "platform/HttpTransport.h"

#include <memory>

class QNetworkAccessManager;

namespace zorvane {

// HttpTransport over one QNetworkAccessManager. Redirects are followed only
// within the same origin, and a request that carries "Authorization" is sent
// only to https or a loopback host.
class NetworkHttpTransport final : public HttpTransport {
public:
  NetworkHttpTransport();
  ~NetworkHttpTransport() override;
  NetworkHttpTransport(const NetworkHttpTransport &) = delete;
  NetworkHttpTransport &operator=(const NetworkHttpTransport &) = delete;

  QCoro::Task<HttpResponse> send(HttpRequest request) override;

  // Throws HttpTransportError (UnsafeRequest) for a request that must not be sent.
  static void checkDestination(const HttpRequest &request);

private:
  std::unique_ptr<QNetworkAccessManager> m_manager;
};

} // namespace zorvane
