/*
 * Runs GitHub's OAuth device sign-in and token refresh over form posts. Each public call builds
 * its parameters, sends them through postForm and decodes the body. GitHub may report an OAuth
 * error in a 200 answer as well as under an error status, so the readers try the expected record
 * first and the error second. A caller requests a device code, then polls with it until a token
 * arrives.
 */
#include "auth/GitHubAuthClient.h"

#include "auth/GitHubAuthError.h"
#include "auth/GitHubOAuthError.h"
#include "platform/CredentialDestination.h"
#include "platform/HttpTransportError.h"
#include "platform/Json.h"

#include <algorithm>

namespace zorvane {

namespace {

// The OAuth error in a body, when the body is one.
std::optional<GitHubOAuthError> oauthError(const QByteArray &body, int httpStatus = 0) {
  // Only a decoding failure means "not an OAuth error"; any other exception passes through.
  try {
    return GitHubOAuthError::decode(json::Value::parse(body), httpStatus);
  } catch (const json::DecodingError &) {
    return std::nullopt;
  }
}

// Sorts errors into waiting and final ones. authorization_pending returns an empty result and
// slow_down a result without a token but with the second field true, so polling can go on; the
// others throw, an unknown code unchanged.
GitHubAuthClient::PollResult handle(const GitHubOAuthError &error) {
  if (error.error() == QLatin1String("authorization_pending"))
    return {};
  if (error.error() == QLatin1String("slow_down"))
    return {std::nullopt, true};
  if (error.error() == QLatin1String("expired_token"))
    throw GitHubAuthError(GitHubAuthError::authorizationExpired);
  if (error.error() == QLatin1String("access_denied"))
    throw GitHubAuthError(GitHubAuthError::authorizationDenied);
  throw error;
}

// Device codes and refresh tokens travel in the body, which the transport does not guard: the web
// root must be https (or this machine, in tests).
QCoro::Task<QByteArray> postForm(std::shared_ptr<HttpTransport> transport, QUrl webRoot, QString path,
                                 GitHubAuthClient::Parameters parameters) {
  HttpRequest request;
  request.method = "POST";
  request.url = webRoot;
  // Trailing slashes are dropped because path begins with one: a root path of "/base/" gives
  // "/base/login/device/code", without a double slash.
  QString base = webRoot.path();
  while (base.endsWith(QLatin1Char('/')))
    base.chop(1);
  request.url.setPath(base + path);
  request.timeout = GitHubAuthClient::requestTimeout;
  request.headers.set("Accept", "application/json");
  request.headers.set("Content-Type", "application/x-www-form-urlencoded");
  request.body = GitHubAuthClient::formBody(std::move(parameters));
  if (!mayCarryCredentials(request.url))
    throw HttpTransportError(HttpTransportError::Kind::UnsafeRequest,
                             QStringLiteral("Credentials are sent only over HTTPS."));
  const HttpResponse response = co_await transport->send(std::move(request));
  if (!response.isHttp())
    throw GitHubAuthError(GitHubAuthError::invalidResponse);
  if (response.isSuccess())
    co_return response.body;
  // Prefers GitHub's own error over the general one, and passes the HTTP status along with it.
  if (auto error = oauthError(response.body, *response.statusCode))
    throw *error;
  throw GitHubAuthError(GitHubAuthError::invalidResponse);
}

QCoro::Task<GitHubDeviceCode> requestCode(std::shared_ptr<HttpTransport> transport, QUrl webRoot, QString clientID) {
  if (clientID.isEmpty())
    throw GitHubAuthError(GitHubAuthError::missingClientID);
  GitHubAuthClient::Parameters parameters{{QStringLiteral("client_id"), clientID},
                                          {QStringLiteral("scope"), QStringLiteral("read:org")}};
  const QByteArray body = co_await postForm(transport, webRoot, QStringLiteral("/login/device/code"), parameters);
  try {
    co_return GitHubDeviceCode::decode(json::Value::parse(body));
  } catch (const json::DecodingError &) {
  }
  if (auto error = oauthError(body))
    throw *error;
  throw GitHubAuthError(GitHubAuthError::invalidResponse);
}

QCoro::Task<GitHubAuthClient::PollResult> readPoll(QCoro::Task<QByteArray> posted) {
  QByteArray body;
  try {
    body = co_await posted;
  } catch (const GitHubOAuthError &error) {
    // An error status arrives here as an exception, an error in a 200 body through the decoding
    // failure below; both go to handle, so polling reacts the same way.
    co_return handle(error);
  }
  try {
    co_return GitHubAuthClient::PollResult{GitHubTokenResponse::decode(json::Value::parse(body)), false};
  } catch (const json::DecodingError &) {
    if (auto error = oauthError(body))
      co_return handle(*error);
    throw;
  }
}

// A refresh has no waiting state, so each OAuth error is thrown to the caller without passing
// through handle.
QCoro::Task<GitHubTokenResponse> readRefresh(QCoro::Task<QByteArray> posted) {
  const QByteArray body = co_await posted;
  try {
    co_return GitHubTokenResponse::decode(json::Value::parse(body));
  } catch (const json::DecodingError &) {
    if (auto error = oauthError(body))
      throw *error;
    throw;
  }
}

} // namespace

QUrl GitHubAuthClient::defaultWebRoot() {
  return QUrl(QStringLiteral("https://github.com"));
}

GitHubAuthClient::GitHubAuthClient(QString clientID, std::shared_ptr<HttpTransport> transport, QUrl webRoot)
    : m_clientID(std::move(clientID)), m_transport(std::move(transport)), m_webRoot(std::move(webRoot)) {}

// Sorted by name, so the body does not depend on the order in which parameters were given; equal
// names keep theirs. The scope "read:org" with client ID "abc" gives
// client_id=abc&scope=read%3Aorg, while / and ? stay as they are.
QByteArray GitHubAuthClient::formBody(Parameters parameters) {
  std::stable_sort(parameters.begin(), parameters.end(),
                   [](const auto &a, const auto &b) { return a.first < b.first; });
  QByteArray body;
  for (const auto &[name, value] : parameters) {
    if (!body.isEmpty())
      body += '&';
    body += QUrl::toPercentEncoding(name, "/?") + '=' + QUrl::toPercentEncoding(value, "/?");
  }
  return body;
}

// This and the next two calls copy the members into the task, which then no longer needs this
// object.
QCoro::Task<GitHubDeviceCode> GitHubAuthClient::requestDeviceCode() const {
  return requestCode(m_transport, m_webRoot, m_clientID);
}

QCoro::Task<GitHubAuthClient::PollResult> GitHubAuthClient::pollForToken(QString deviceCode) const {
  Parameters parameters{{QStringLiteral("client_id"), m_clientID},
                        {QStringLiteral("device_code"), deviceCode},
                        {QStringLiteral("grant_type"), QStringLiteral("urn:ietf:params:oauth:grant-type:device_code")}};
  return readPoll(postForm(m_transport, m_webRoot, QStringLiteral("/login/oauth/access_token"), std::move(parameters)));
}

QCoro::Task<GitHubTokenResponse> GitHubAuthClient::refresh(QString refreshToken) const {
  Parameters parameters{{QStringLiteral("client_id"), m_clientID},
                        {QStringLiteral("refresh_token"), refreshToken},
                        {QStringLiteral("grant_type"), QStringLiteral("refresh_token")}};
  return readRefresh(
      postForm(m_transport, m_webRoot, QStringLiteral("/login/oauth/access_token"), std::move(parameters)));
}

} // namespace zorvane
