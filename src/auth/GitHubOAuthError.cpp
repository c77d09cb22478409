#include "auth/GitHubOAuthError.h"

namespace zorvane {

GitHubOAuthError::GitHubOAuthError(QString error, std::optional<QString> errorDescription)
    : std::runtime_error(errorDescription.value_or(error).toStdString()), m_error(std::move(error)),
      m_errorDescription(std::move(errorDescription)) {}

GitHubOAuthError GitHubOAuthError::decode(const json::Value &value) {
  return GitHubOAuthError(value.required<QString>("error"), value.optional<QString>("error_description"));
}

} // namespace zorvane
