#pragma once

#include <QString>

#include <stdexcept>

namespace zorvane {

// Sign-in and token failures; also what the GitHub clients throw for an answer
// that is not a usable success (`invalidResponse`).
class GitHubAuthError : public std::runtime_error {
public:
  enum Case { missingClientID, invalidResponse, authorizationExpired, authorizationDenied, refreshUnavailable };

  explicit GitHubAuthError(Case value);

  Case value() const { return m_case; }
  // The error's own user-facing description.
  QString description() const { return description(m_case); }
  static QString description(Case value);

  bool operator==(const GitHubAuthError &other) const { return m_case == other.m_case; }

private:
  Case m_case;
};

} // namespace zorvane
