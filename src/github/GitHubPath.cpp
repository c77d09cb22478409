/*
 * Builds the repository part of REST paths from outside text. repository() splits the text, has
 * isName() check both pieces and only then passes them to segment(), which encodes but does not
 * validate.
 */
#include "github/GitHubPath.h"

#include <QStringList>
#include <QUrl>

#include <algorithm>

namespace zorvane::GitHubPath {

bool isName(const QString &piece) {
  if (piece.isEmpty() || piece.size() > 100 || piece == QLatin1String(".") || piece == QLatin1String(".."))
    return false;
  // Explicit ranges keep this to ASCII; QChar::isLetter() would also let through letters such as
  // "é".
  return std::all_of(piece.begin(), piece.end(), [](QChar c) {
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
           (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-') || c == QLatin1Char('_') ||
           c == QLatin1Char('.');
  });
}

QString segment(const QString &piece) {
  return QString::fromLatin1(QUrl::toPercentEncoding(piece));
}

std::optional<QString> repository(const QString &repo) {
  // "/a//b/" gives the pieces "a" and "b", but "a/b/c" gives three and is refused.
  const QStringList pieces = repo.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  if (pieces.size() != 2 || !isName(pieces[0]) || !isName(pieces[1]))
    return std::nullopt;
  return QStringLiteral("/repos/") + segment(pieces[0]) + QLatin1Char('/') + segment(pieces[1]);
}

} // namespace zorvane::GitHubPath
