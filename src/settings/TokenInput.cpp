/*
 * Trims typed text and returns no value when only white space remains.
 */
#include "settings/TokenInput.h"

namespace zorvane::TokenInput {

std::optional<QString> normalize(const QString &text) {
  QString trimmed = text.trimmed();
  if (trimmed.isEmpty())
    return std::nullopt;
  return trimmed;
}

} // namespace zorvane::TokenInput
