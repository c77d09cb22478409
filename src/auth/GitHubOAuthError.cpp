/*
 * Carries an OAuth error answer as an exception and decides from its code and HTTP status whether
 * the grant itself was refused. decode() requires "error" and accepts a missing
 * "error_description".
 */
#include "auth/GitHubOAuthError.h"

#include <QLatin1StringView>

#include <algorithm>
#include <array>

namespace zorvane {

// The base class is initialised first, so it reads both parameters before the members move from
// them; what() falls back to the error code when there is no description.
GitHubOAuthError::GitHubOAuthError(QString error, std::optional<QString> errorDescription, int httpStatus)
    : std::runtime_error(errorDescription.value_or(error).toStdString()), m_error(std::move(error)),
      m_errorDescription(std::move(errorDescription)), m_httpStatus(httpStatus) {}

bool GitHubOAuthError::refusesGrant() const {
  // A 503 with "invalid_grant" is therefore no refusal, while the unknown status 0 goes on to the
  // code check.
  if (m_httpStatus >= 500)
    return false;
  // The grant or the token named as invalid, or a client the server does not accept.
  static constexpr std::array<QLatin1StringView, 7> refusals{
      QLatin1StringView("invalid_grant"),
      QLatin1StringView("bad_refresh_token"),
      QLatin1StringView("expired_token"),
      QLatin1StringView("invalid_token"),
      QLatin1StringView("invalid_client"),
      QLatin1StringView("unauthorized_client"),
      QLatin1StringView("incorrect_client_credentials"),
  };
  return std::any_of(refusals.begin(), refusals.end(), [this](QLatin1StringView code) { return m_error == code; });
}

GitHubOAuthError GitHubOAuthError::decode(const json::Value &value, int httpStatus) {
  return GitHubOAuthError(value.required<QString>("error"), value.optional<QString>("error_description"), httpStatus);
}

} // namespace zorvane
