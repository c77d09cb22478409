#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace zorvane::TokenListEdits {

// The inbox settings' list rules, as results to store: none when the edit changes nothing, so that a
// refused entry does not count as an edit.

// The list with `value` appended, unless an entry equals it ignoring case.
std::optional<std::vector<QString>> adding(const std::vector<QString> &list, const QString &value);
// The list without every entry equal to `value` ignoring case, unless there is none.
std::optional<std::vector<QString>> removing(const std::vector<QString> &list, const QString &value);

} // namespace zorvane::TokenListEdits
