#include "settings/inbox/TokenListEdits.h"

#include "settings/SettingsViewModel.h"

namespace zorvane::TokenListEdits {

std::optional<std::vector<QString>> adding(const std::vector<QString> &list, const QString &value) {
  std::vector<QString> changed = list;
  SettingsViewModel::appendUnique(value, changed);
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

} // namespace zorvane::TokenListEdits
