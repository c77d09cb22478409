#pragma once

#include "platform/Json.h"

#include <QString>

#include <optional>

namespace zorvane {

// The page record of GitHub's GraphQL connections.
struct GitHubPageInfo {
  std::optional<bool> hasNextPage;
  std::optional<QString> endCursor;

  static GitHubPageInfo decode(const json::Value &value) {
    return {value.optional<bool>("hasNextPage"), value.optional<QString>("endCursor")};
  }
};

} // namespace zorvane
