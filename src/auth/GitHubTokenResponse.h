#pragma once

#include "platform/Json.h"

#include <QString>

#include <optional>

namespace zorvane {

// A successful answer of the OAuth token endpoint (device-flow poll or refresh).
struct GitHubTokenResponse {
  QString accessToken;
  std::optional<qint64> expiresIn; // seconds, 0 to ten years
  std::optional<QString> refreshToken;
  std::optional<qint64> refreshTokenExpiresIn; // seconds, 0 to ten years
  QString tokenType;

  // "access_token" and "token_type" are required; null optional keys read as absent. Both tokens
  // must be usable (tokenText::isUsable), else the whole answer is refused.
  static GitHubTokenResponse decode(const json::Value &value);

  bool operator==(const GitHubTokenResponse &) const = default;
};

} // namespace zorvane
