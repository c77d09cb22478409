/*
 * Gives each sign-in failure case one fixed sentence for the user, which the constructor also
 * hands to std::runtime_error as the what() text.
 */
#include "auth/GitHubAuthError.h"

namespace zorvane {

GitHubAuthError::GitHubAuthError(Case value) : std::runtime_error(description(value).toStdString()), m_case(value) {}

QString GitHubAuthError::description(Case value) {
  switch (value) {
  case missingClientID:
    return QStringLiteral("GitHub sign-in is not configured.");
  case invalidResponse:
    return QStringLiteral("GitHub returned an unexpected response.");
  case authorizationExpired:
    return QStringLiteral("The GitHub device code expired. Start sign-in again.");
  case authorizationDenied:
    return QStringLiteral("GitHub authorization was denied.");
  case refreshUnavailable:
    return QStringLiteral("GitHub sign-in expired. Sign in again.");
  }
  // Reached only by a value outside the enumeration; without a default label, compilers can warn
  // about a new case.
  return QString();
}

} // namespace zorvane
