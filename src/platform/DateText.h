#pragma once

#include <QDateTime>
#include <QString>

// Dates and times for status texts, in the user's locale (QLocale()) and time zone.
namespace zorvane::DateText {

// Hours and minutes, e.g. "3:07 PM" (never seconds, whatever the locale's short format has).
QString shortTime(const QDateTime &date);
// Hours, minutes and seconds, e.g. "3:07:09 PM".
QString standardTime(const QDateTime &date);
// The date with the month abbreviated, e.g. "May 1, 2024".
QString abbreviatedDate(const QDateTime &date);
// The date with the month abbreviated, then the standard time, e.g. "May 1, 2024, 3:07:09 PM".
QString abbreviatedDateTime(const QDateTime &date);
// The locale's plain numeric date and short time, e.g. "5/1/24 3:07 PM".
QString numericDateTime(const QDateTime &date);

} // namespace zorvane::DateText
