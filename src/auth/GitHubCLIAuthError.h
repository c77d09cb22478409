#pragma once

#include <QString>

#include <stdexcept>

namespace zorvane {

// Failures of reading the token that the GitHub command-line tool holds.
class GitHubCLIAuthError : public std::runtime_error {
public:
  enum Case { notInstalled, notAuthenticated, commandFailed };

  explicit GitHubCLIAuthError(Case value);

  Case value() const { return m_case; }
  QString description() const { return description(m_case); }
  static QString description(Case value);

  bool operator==(const GitHubCLIAuthError &other) const { return m_case == other.m_case; }

private:
  Case m_case;
};

} // namespace zorvane
