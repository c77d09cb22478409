#pragma once

#include "github/GitHubPageInfo.h"
#include "inbox/PullRequestCheckSummary.h"
#include "platform/Json.h"

#include <QString>

#include <optional>
#include <vector>

namespace zorvane {

// A head commit's status-check roll-up as GitHub's GraphQL answers it.
struct GitHubStatusCheckRollup {
  // A check run (status, conclusion) or a status context (state).
  struct CheckContext {
    std::optional<bool> isRequired;
    std::optional<QString> status;
    std::optional<QString> conclusion;
    std::optional<QString> state;

    static CheckContext decode(const json::Value &value);
  };

  struct CheckContexts {
    std::optional<std::vector<std::optional<CheckContext>>> nodes;
    std::optional<qint64> totalCount;
    std::optional<GitHubPageInfo> pageInfo;

    static CheckContexts decode(const json::Value &value);
  };

  std::optional<QString> state; // GitHub's own overall state; the summary does not read it
  std::optional<CheckContexts> contexts;

  // The one rule that turns a roll-up into a check summary.
  PullRequestCheckSummary summary() const;

  static GitHubStatusCheckRollup decode(const json::Value &value);
};

} // namespace zorvane
