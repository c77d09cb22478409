#include "menubar/RelativeTime.h"

#include <QCoreApplication>

namespace zorvane::RelativeTime {

namespace {

QString amount(qint64 count, const char *singular, const char *plural) {
  return QString::number(count) + QLatin1Char(' ') +
         QCoreApplication::translate("RelativeTime", count == 1 ? singular : plural);
}

// Whole calendar months from `from` to `to` (to >= from).
qint64 monthsBetween(const QDateTime &from, const QDateTime &to) {
  qint64 months = (to.date().year() - from.date().year()) * 12 + (to.date().month() - from.date().month());
  if (months > 0 && from.addMonths(int(months)) > to)
    --months;
  return months;
}

} // namespace

QString describe(const QDateTime &date, const QDateTime &now) {
  if (!date.isValid() || !now.isValid())
    return {};
  const qint64 seconds = date.secsTo(now);
  const bool past = seconds >= 0;
  const qint64 span = past ? seconds : -seconds;
  if (span == 0)
    return QCoreApplication::translate("RelativeTime", "now");
  const QDateTime earlier = past ? date : now, later = past ? now : date;
  QString text;
  if (span < 60)
    text = amount(span, "second", "seconds");
  else if (span < 3600)
    text = amount(span / 60, "minute", "minutes");
  else if (span < 86400)
    text = amount(span / 3600, "hour", "hours");
  else if (const qint64 months = monthsBetween(earlier.toUTC(), later.toUTC()); months >= 12)
    text = amount(months / 12, "year", "years");
  else if (months >= 1)
    text = amount(months, "month", "months");
  else if (span >= 7 * 86400)
    text = amount(span / (7 * 86400), "week", "weeks");
  else
    text = amount(span / 86400, "day", "days");
  return past ? QCoreApplication::translate("RelativeTime", "%1 ago").arg(text)
              : QCoreApplication::translate("RelativeTime", "in %1").arg(text);
}

} // namespace zorvane::RelativeTime
