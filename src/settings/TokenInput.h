#pragma once

#include <QString>

#include <optional>

namespace zorvane::TokenInput {

// A typed login, team, label or repository trimmed of white space and line breaks at both ends;
// none when nothing is left. Case and inner spaces stay as typed.
std::optional<QString> normalize(const QString &text);

} // namespace zorvane::TokenInput
