#include "settings/DateText.h"

#include <QRegularExpression>

namespace zorvane::DateText {

namespace {

// Shown in the user's time zone.
QDateTime local(const QDateTime &time) {
  return time.toLocalTime();
}

} // namespace

QString abbreviatedDate(const QDateTime &time, const QLocale &locale) {
  // The locale's long date, without the weekday and with the month name shortened.
  QString format = locale.dateFormat(QLocale::LongFormat);
  format.remove(QRegularExpression(QStringLiteral("d{4}[,.]?\\s*")));
  format.replace(QRegularExpression(QStringLiteral("M{4}")), QStringLiteral("MMM"));
  return locale.toString(local(time).date(), format.trimmed());
}

QString shortTime(const QDateTime &time, const QLocale &locale) {
  return locale.toString(local(time).time(), QLocale::ShortFormat);
}

QString standardTime(const QDateTime &time, const QLocale &locale) {
  // The long time format names the zone; the time alone is wanted.
  QString format = locale.timeFormat(QLocale::LongFormat);
  format.remove(QRegularExpression(QStringLiteral("\\s*t+")));
  return locale.toString(local(time).time(), format.trimmed());
}

QString numericDateTime(const QDateTime &time, const QLocale &locale) {
  return locale.toString(local(time), QLocale::ShortFormat);
}

} // namespace zorvane::DateText
