#pragma once

#include "auth/GitHubCredentials.h"

#include <QCoroTask>

#include <optional>

namespace zorvane {

// Where the GitHub App credentials live between launches. Only the session calls it.
class TokenStore {
public:
  virtual ~TokenStore() = default;
  // None when nothing is stored.
  virtual QCoro::Task<std::optional<GitHubCredentials>> load() = 0;
  // Replaces whatever is stored.
  virtual QCoro::Task<void> save(GitHubCredentials credentials) = 0;
  // Succeeds when nothing is stored.
  virtual QCoro::Task<void> clear() = 0;
};

} // namespace zorvane
