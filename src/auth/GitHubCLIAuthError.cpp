/*
 * Gives each failure of the gh tool one fixed sentence for the user, with the remedy where there
 * is one, and uses it as the exception's what() text too.
 */
#include "auth/GitHubCLIAuthError.h"

namespace zorvane {

GitHubCLIAuthError::GitHubCLIAuthError(Case value)
    : std::runtime_error(description(value).toStdString()), m_case(value) {}

QString GitHubCLIAuthError::description(Case value) {
  switch (value) {
  case notInstalled:
    return QStringLiteral("GitHub CLI is not installed. Install it from cli.github.com and run `gh auth login`.");
  case notAuthenticated:
    return QStringLiteral("GitHub CLI is not authenticated. Run `gh auth login` in a terminal.");
  case commandFailed:
    return QStringLiteral("GitHub CLI could not provide an authentication token.");
  }
  // Reached only by a value outside the enumeration.
  return QString();
}

} // namespace zorvane
