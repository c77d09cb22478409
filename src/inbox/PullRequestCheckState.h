#pragma once

#include "config/Config.h"

#include <QString>

#include <optional>

namespace zorvane {

// Overall state of a pull request's checks; stored by its case name.
enum class PullRequestCheckState { passing, failing, pending, unknown };

QString rawValue(PullRequestCheckState state);
template <> std::optional<PullRequestCheckState> fromRawValue<PullRequestCheckState>(const QString &raw);

} // namespace zorvane
