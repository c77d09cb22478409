/*
 * Builds GitHub requests and hands them to the transport. An operation first obtains a token, then
 * passes it to graphQLRequest or restRequest, and sends the result with send or trySend. The
 * members that return tasks are not coroutines themselves; they pass copies of the provider or
 * transport to the free coroutines above them, so a waiting task does not depend on the connection
 * object.
 */
#include "github/GitHubConnection.h"

#include "platform/Json.h"

#include <QUrlQuery>

namespace zorvane {

namespace {

// The provider is taken by value so that it lives in the coroutine's frame. A reference, or a
// member coroutine using this, could dangle after the first suspension.
QCoro::Task<QString> callProvider(AccessTokenProvider provider) {
  co_return co_await provider();
}

QCoro::Task<std::optional<QString>> tryProvider(AccessTokenProvider provider) {
  try {
    // Awaiting inside the try also catches what is thrown after a suspension, whatever its type.
    co_return co_await provider();
  } catch (...) {
    co_return std::nullopt;
  }
}

QCoro::Task<HttpResponse> sendThrough(std::shared_ptr<HttpTransport> transport, HttpRequest request) {
  co_return co_await transport->send(std::move(request));
}

QCoro::Task<std::optional<HttpResponse>> trySendThrough(std::shared_ptr<HttpTransport> transport, HttpRequest request) {
  try {
    co_return co_await transport->send(std::move(request));
  } catch (...) {
    co_return std::nullopt;
  }
}

} // namespace

QUrl GitHubConnection::defaultAPIRoot() {
  return QUrl(QStringLiteral("https://api.github.com"));
}

GitHubConnection::GitHubConnection(AccessTokenProvider tokenProvider, std::shared_ptr<HttpTransport> transport,
                                   QUrl apiRoot)
    : m_tokenProvider(std::move(tokenProvider)), m_transport(std::move(transport)), m_apiRoot(std::move(apiRoot)) {}

GitHubConnection GitHubConnection::withRequestTimeout(std::chrono::milliseconds timeout) const {
  // The copy shares the transport and leaves this connection's timeout unchanged.
  GitHubConnection copy = *this;
  copy.m_requestTimeout = timeout;
  return copy;
}

QCoro::Task<QString> GitHubConnection::accessToken() const {
  return callProvider(m_tokenProvider);
}

QCoro::Task<std::optional<QString>> GitHubConnection::tryAccessToken() const {
  return tryProvider(m_tokenProvider);
}

QUrl GitHubConnection::url(const QString &path, const QueryItems &queryItems) const {
  QUrl url = m_apiRoot;
  QString base = url.path(QUrl::FullyEncoded);
  // Trailing slashes go because the path brings its own leading one: a root path "/api/v3/" with
  // "/graphql" gives "/api/v3/graphql".
  while (base.endsWith(QLatin1Char('/')))
    base.chop(1);
  url.setPath(base + path, QUrl::TolerantMode);
  if (!queryItems.empty()) {
    QUrlQuery query;
    // QUrlQuery leaves a plus sign as it is, and servers may read that as a space. Encoding first
    // turns "a+b" into "a%2Bb" and also protects "&" and "=" within values.
    for (const auto &[name, value] : queryItems)
      query.addQueryItem(QString::fromLatin1(QUrl::toPercentEncoding(name)),
                         QString::fromLatin1(QUrl::toPercentEncoding(value)));
    url.setQuery(query);
  }
  return url;
}

HttpRequest GitHubConnection::graphQLRequest(const QString &token, const QString &query,
                                             const std::optional<QJsonObject> &variables) const {
  HttpRequest request;
  request.method = "POST";
  request.url = url(QStringLiteral("/graphql"));
  request.timeout = m_requestTimeout;
  request.headers.set("Authorization", "Bearer " + token.toUtf8());
  request.headers.set("Content-Type", "application/json");
  QJsonObject body{{QStringLiteral("query"), query}};
  if (variables)
    body.insert(QStringLiteral("variables"), *variables);
  request.body = json::compact(body);
  return request;
}

HttpRequest GitHubConnection::restRequest(const QString &token, const QString &path,
                                          const QueryItems &queryItems) const {
  HttpRequest request;
  request.url = url(path, queryItems);
  request.timeout = m_requestTimeout;
  request.headers.set("Authorization", "Bearer " + token.toUtf8());
  request.headers.set("Accept", "application/vnd.github+json");
  request.headers.set("X-GitHub-Api-Version", "2022-11-28");
  return request;
}

QCoro::Task<HttpResponse> GitHubConnection::send(HttpRequest request) const {
  return sendThrough(m_transport, std::move(request));
}

QCoro::Task<std::optional<HttpResponse>> GitHubConnection::trySend(HttpRequest request) const {
  return trySendThrough(m_transport, std::move(request));
}

} // namespace zorvane
