#include "inbox/PullRequestCheckState.h"

namespace zorvane {

QString rawValue(PullRequestCheckState state) {
  switch (state) {
  case PullRequestCheckState::passing:
    return QStringLiteral("passing");
  case PullRequestCheckState::failing:
    return QStringLiteral("failing");
  case PullRequestCheckState::pending:
    return QStringLiteral("pending");
  case PullRequestCheckState::unknown:
    break;
  }
  return QStringLiteral("unknown");
}

template <> std::optional<PullRequestCheckState> fromRawValue<PullRequestCheckState>(const QString &raw) {
  for (auto state : {PullRequestCheckState::passing, PullRequestCheckState::failing, PullRequestCheckState::pending,
                     PullRequestCheckState::unknown}) {
    if (rawValue(state) == raw)
      return state;
  }
  return std::nullopt;
}

} // namespace zorvane
