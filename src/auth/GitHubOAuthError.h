#pragma once

#include "platform/Json.h"

#include <QString>

#include <optional>
#include <stdexcept>

namespace zorvane {

// The OAuth server's error answer ("error", "error_description"), with the HTTP status it came with
// (0 when unknown).
class GitHubOAuthError : public std::runtime_error {
public:
  GitHubOAuthError(QString error, std::optional<QString> errorDescription, int httpStatus = 0);

  const QString &error() const { return m_error; }
  const std::optional<QString> &errorDescription() const { return m_errorDescription; }
  // The server's own text; none when it sent none.
  const std::optional<QString> &description() const { return m_errorDescription; }

  // Whether the server refused the grant itself (the refresh token, or this client), so that the
  // same request can never succeed. A server failure (5xx) refuses nothing, whatever its body says.
  bool refusesGrant() const;

  static GitHubOAuthError decode(const json::Value &value, int httpStatus = 0);

  bool operator==(const GitHubOAuthError &other) const {
    return m_error == other.m_error && m_errorDescription == other.m_errorDescription;
  }

private:
  QString m_error;
  std::optional<QString> m_errorDescription;
  int m_httpStatus = 0;
};

} // namespace zorvane
