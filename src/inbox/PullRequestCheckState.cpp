/*
 * Maps the check states to their stored names and back through one table, so both directions
 * agree; a new state needs its own row and a larger row count.
 */
#include "inbox/PullRequestCheckState.h"

#include "platform/RawValueTable.h"

namespace zorvane {

namespace {
constexpr RawValueTable<PullRequestCheckState, 4> checkStates{{
    {PullRequestCheckState::passing, "passing"},
    {PullRequestCheckState::failing, "failing"},
    {PullRequestCheckState::pending, "pending"},
    {PullRequestCheckState::unknown, "unknown"},
}};
} // namespace

QString rawValue(PullRequestCheckState state) {
  return rawValueIn(checkStates, state);
}

template <> std::optional<PullRequestCheckState> fromRawValue<PullRequestCheckState>(const QString &raw) {
  return caseIn(checkStates, raw);
}

} // namespace zorvane
