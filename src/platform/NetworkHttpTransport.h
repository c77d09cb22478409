#pragma once

#include "platform/HttpTransport.h"
#include "platform/HttpTransportError.h"

#include <QNetworkReply>

#include <functional>
#include <memory>

class QNetworkAccessManager;

namespace zorvane {

// HttpTransport over one QNetworkAccessManager. Redirects are followed only
// within the same origin, a request that carries "Authorization" is sent only
// to https or a loopback host, and one with a header value holding CR, LF or
// NUL is not sent at all. Every answer is held to the request's size limit and
// deadline.
class NetworkHttpTransport final : public HttpTransport {
public:
  // Whether the machine has no network at all; asked only after a request failed.
  using OfflineProbe = std::function<bool()>;

  explicit NetworkHttpTransport(OfflineProbe isOffline = systemIsOffline);
  ~NetworkHttpTransport() override;
  NetworkHttpTransport(const NetworkHttpTransport &) = delete;
  NetworkHttpTransport &operator=(const NetworkHttpTransport &) = delete;

  QCoro::Task<HttpResponse> send(HttpRequest request) override;

  // Throws HttpTransportError (UnsafeRequest) for a request that must not be sent.
  static void checkRequest(const HttpRequest &request);

  // The kind of a failed request. A failed host lookup or an unreachable
  // network on a machine without any network is NotConnected.
  static HttpTransportError::Kind errorKind(QNetworkReply::NetworkError error, bool offline);

  // Qt's network information says there is no connection, or, when it cannot
  // tell, no interface but the loopback is up with an address.
  static bool systemIsOffline();

private:
  std::unique_ptr<QNetworkAccessManager> m_manager;
  OfflineProbe m_isOffline;
};

} // namespace zorvane
