#pragma once

#include "auth/GitHubTokenResponse.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace zorvane {

// The GitHub App credentials the session keeps in the secret store.
struct GitHubCredentials {
  QString accessToken;
  std::optional<QDateTime> accessTokenExpiresAt; // none: never expires
  std::optional<QString> refreshToken;
  std::optional<QDateTime> refreshTokenExpiresAt; // none: no known expiry

  // Expiry dates are `now` plus the response's lifetimes; the token type is dropped.
  static GitHubCredentials fromResponse(const GitHubTokenResponse &response, const QDateTime &now);

  // The stored form: one compact JSON object keyed by the field names, absent fields omitted, dates
  // as seconds since 2001-01-01T00:00:00Z.
  QByteArray encoded() const;
  // Requires "accessToken"; absent or null optional keys read as none; unknown keys are ignored.
  // Throws json::DecodingError, also for a token that is not usable (tokenText::isUsable).
  static GitHubCredentials decode(const json::Value &value);

  bool operator==(const GitHubCredentials &) const = default;
};

} // namespace zorvane
