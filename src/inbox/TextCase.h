#pragma once

#include <QString>

namespace zorvane {

// Case conversion equal to QString::toLower/toUpper, with a fast path for ASCII text (logins,
// repository names, labels, GitHub's enumeration values), which Qt's Unicode tables make slow.
namespace TextCase {

QString lower(const QString &text);
QString upper(const QString &text);

// upper(text) == upperAscii, without building the upper-cased text when `text` is ASCII.
bool upperEquals(const QString &text, QLatin1String upperAscii);
// lower(text) == lowerText, without building the lower-cased text when `text` is ASCII.
bool lowerEquals(const QString &text, QStringView lowerText);

} // namespace TextCase

} // namespace zorvane
