/*
 * Applies additions and removals to copies of a string list and returns a result only when the
 * size changed, then connects these rules to an EditableTokenList. Each edit in the widget reads
 * the current list anew and writes back a whole changed list, so no copy is kept between edits.
 */
#include "settings/inbox/TokenListEdits.h"

#include "settings/EditableTokenList.h"
#include "settings/SettingsViewModel.h"
#include "settings/TokenInput.h"

namespace zorvane::TokenListEdits {

std::optional<std::vector<QString>> adding(const std::vector<QString> &list, const QString &value) {
  std::vector<QString> changed = list;
  SettingsViewModel::appendUnique(value, changed);
  // Appending can only lengthen the list, so an equal size means the value was refused.
  if (changed.size() == list.size())
    return std::nullopt;
  return changed;
}

std::optional<std::vector<QString>> removing(const std::vector<QString> &list, const QString &value) {
  std::vector<QString> changed = list;
  SettingsViewModel::removeIgnoringCase(value, changed);
  if (changed.size() == list.size())
    return std::nullopt;
  return changed;
}

EditableTokenList *editor(std::function<std::vector<QString>()> read, std::function<void(std::vector<QString>)> write,
                          const QString &placeholder, bool lowerCase) {
  // The callbacks are captured by value, because the widget keeps using them after this function
  // returns.
  const auto add = [read, write, lowerCase](const QString &typed) {
    std::optional<QString> value = TokenInput::normalize(typed);
    if (!value)
      return;
    if (lowerCase)
      value = value->toLower();
    if (auto changed = adding(read(), *value))
      write(std::move(*changed));
  };
  const auto remove = [read, write](const QString &text) {
    if (auto changed = removing(read(), text))
      write(std::move(*changed));
  };
  return new EditableTokenList(placeholder, add, remove);
}

} // namespace zorvane::TokenListEdits
