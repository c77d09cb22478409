/*
 * Splits typed text at every slash and collects the trimmed pieces that are not blank, so stray
 * slashes vanish before the pieces are counted.
 */
#include "settings/inbox/PriorityRepository.h"

#include <QStringList>

namespace zorvane::PriorityRepository {

std::optional<QString> canonical(const QString &typed) {
  QStringList pieces;
  for (const QString &piece : typed.toLower().split(QLatin1Char('/'))) {
    const QString trimmed = piece.trimmed();
    if (!trimmed.isEmpty())
      pieces << trimmed;
  }
  if (pieces.size() != 2)
    return std::nullopt;
  return pieces.join(QLatin1Char('/'));
}

} // namespace zorvane::PriorityRepository
