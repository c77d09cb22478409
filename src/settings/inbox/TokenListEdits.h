#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace zorvane {
class EditableTokenList;
}

namespace zorvane::TokenListEdits {

// The inbox settings' list rules, as results to store: none when the edit changes nothing, so that a
// refused entry does not count as an edit.

// The list with `value` appended, unless an entry equals it ignoring case.
std::optional<std::vector<QString>> adding(const std::vector<QString> &list, const QString &value);
// The list without every entry equal to `value` ignoring case, unless there is none.
std::optional<std::vector<QString>> removing(const std::vector<QString> &list, const QString &value);

// An editable list over the list `read` returns, that stores through `write` what these rules
// change. Entries are trimmed (and lower-cased when asked) and keep the case they were typed in
// otherwise; removal ignores case.
EditableTokenList *editor(std::function<std::vector<QString>()> read, std::function<void(std::vector<QString>)> write,
                          const QString &placeholder, bool lowerCase = false);

} // namespace zorvane::TokenListEdits
