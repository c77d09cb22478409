#pragma once

#include <QDateTime>
#include <QString>

namespace zorvane::RelativeTime {

// "2 hours ago", "in 5 minutes", "now": the largest whole calendar unit between the two times.
QString describe(const QDateTime &date, const QDateTime &now);
// Whether describe(date, now) and describe(date, otherNow) read the same, found without making either.
bool sameText(const QDateTime &date, const QDateTime &now, const QDateTime &otherNow);

} // namespace zorvane::RelativeTime
