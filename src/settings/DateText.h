#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace zorvane::DateText {

// A date with an abbreviated month name in the locale's order ("May 1, 2024").
QString abbreviatedDate(const QDateTime &time, const QLocale &locale = QLocale());
// Hours and minutes ("9:30 AM").
QString shortTime(const QDateTime &time, const QLocale &locale = QLocale());
// Hours, minutes and seconds, without a time zone ("9:30:05 AM").
QString standardTime(const QDateTime &time, const QLocale &locale = QLocale());
// The platform's plain numeric date and short time ("5/1/24 9:30 AM").
QString numericDateTime(const QDateTime &time, const QLocale &locale = QLocale());

} // namespace zorvane::DateText
