#pragma once

#include "auth/GitHubDeviceCode.h"
#include "auth/GitHubTokenResponse.h"
#include "platform/HttpTransport.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace zorvane {

// The GitHub App's OAuth device flow (RFC 8628) and refresh-token grant on the GitHub web host.
// Sends no access token of its own and keeps no state between calls; a value whose copies share
// the transport.
class GitHubAuthClient {
public:
  using Parameters = std::vector<std::pair<QString, QString>>;

  // What a poll brought: a token, or none yet (and whether the server asked to slow down).
  struct PollResult {
    std::optional<GitHubTokenResponse> token;
    bool slowDown = false;

    bool operator==(const PollResult &) const = default;
  };

  static constexpr std::chrono::seconds requestTimeout{60};
  // GitHub's web host, where the OAuth endpoints live.
  static QUrl defaultWebRoot();

  // `webRoot` must be https, or a loopback address in tests: the requests carry device codes and
  // refresh tokens.
  GitHubAuthClient(QString clientID, std::shared_ptr<HttpTransport> transport, QUrl webRoot = defaultWebRoot());

  const QString &clientID() const { return m_clientID; }
  const QUrl &webRoot() const { return m_webRoot; }

  // Throws GitHubAuthError::missingClientID (nothing sent) for an empty client identifier,
  // GitHubOAuthError, GitHubAuthError::invalidResponse or the transport's error.
  QCoro::Task<GitHubDeviceCode> requestDeviceCode() const;
  // "authorization_pending" and "slow_down" are no token yet; "expired_token" throws
  // GitHubAuthError::authorizationExpired, "access_denied" GitHubAuthError::authorizationDenied,
  // any other OAuth error itself.
  QCoro::Task<PollResult> pollForToken(QString deviceCode) const;
  // Throws GitHubOAuthError for an OAuth error answer (refusesGrant() tells whether it refuses the
  // token), GitHubAuthError::invalidResponse, a decoding error or the transport's error.
  QCoro::Task<GitHubTokenResponse> refresh(QString refreshToken) const;

  // application/x-www-form-urlencoded: pairs sorted by name, every name and value percent-encoded
  // as UTF-8 (ASCII letters, digits and "-._~/?" stay as they are).
  static QByteArray formBody(Parameters parameters);

private:
  QString m_clientID;
  std::shared_ptr<HttpTransport> m_transport;
  QUrl m_webRoot;
};

} // namespace zorvane
