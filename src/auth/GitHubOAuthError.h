#pragma once

#include "platform/Json.h"

#include <QString>

#include <optional>
#include <stdexcept>

namespace zorvane {

// The OAuth server's error answer ("error", "error_description").
class GitHubOAuthError : public std::runtime_error {
public:
  GitHubOAuthError(QString error, std::optional<QString> errorDescription);

  const QString &error() const { return m_error; }
  const std::optional<QString> &errorDescription() const { return m_errorDescription; }
  // The server's own text; none when it sent none.
  const std::optional<QString> &description() const { return m_errorDescription; }

  static GitHubOAuthError decode(const json::Value &value);

  bool operator==(const GitHubOAuthError &other) const {
    return m_error == other.m_error && m_errorDescription == other.m_errorDescription;
  }

private:
  QString m_error;
  std::optional<QString> m_errorDescription;
};

} // namespace zorvane
