#pragma once

#include "auth/AccessTokenProvider.h"
#include "platform/HttpRequest.h"
#include "platform/HttpResponse.h"
#include "platform/HttpTransport.h"

#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace zorvane {

// What every GitHub request needs: the API root, the transport and the token
// source, with the request conventions shared by all GitHub calls. A value:
// coroutines take a copy, which keeps the transport alive while they wait.
class GitHubConnection {
public:
  using QueryItems = std::vector<std::pair<QString, QString>>;

  static constexpr std::chrono::seconds defaultRequestTimeout{60};
  // GitHub's HTTPS API host.
  static QUrl defaultAPIRoot();

  GitHubConnection(AccessTokenProvider tokenProvider, std::shared_ptr<HttpTransport> transport,
                   QUrl apiRoot = defaultAPIRoot());

  const QUrl &apiRoot() const { return m_apiRoot; }
  const std::shared_ptr<HttpTransport> &transport() const { return m_transport; }
  std::chrono::milliseconds requestTimeout() const { return m_requestTimeout; }
  // The same connection with another timeout for each request (the connection checks use a shorter one).
  GitHubConnection withRequestTimeout(std::chrono::milliseconds timeout) const;

  // Asked once at the start of each operation; throws what the provider throws.
  QCoro::Task<QString> accessToken() const;
  // For operations that turn failures into empty results: none when the provider throws.
  QCoro::Task<std::optional<QString>> tryAccessToken() const;

  // POST "/graphql", JSON body {"query", "variables"} ("variables" only when given).
  HttpRequest graphQLRequest(const QString &token, const QString &query,
                             const std::optional<QJsonObject> &variables = std::nullopt) const;
  // GET `path` under the API root with GitHub's REST headers and the query items.
  HttpRequest restRequest(const QString &token, const QString &path, const QueryItems &queryItems = {}) const;
  // `path` (already percent-encoded where needed) under the API root.
  QUrl url(const QString &path, const QueryItems &queryItems = {}) const;

  // Throws HttpTransportError when no answer came. The returned tasks keep the
  // transport and the token provider alive by themselves.
  QCoro::Task<HttpResponse> send(HttpRequest request) const;
  // None when no answer came.
  QCoro::Task<std::optional<HttpResponse>> trySend(HttpRequest request) const;

private:
  AccessTokenProvider m_tokenProvider;
  std::shared_ptr<HttpTransport> m_transport;
  QUrl m_apiRoot;
  std::chrono::milliseconds m_requestTimeout = defaultRequestTimeout;
};

} // namespace zorvane
