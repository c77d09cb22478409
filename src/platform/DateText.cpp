#include "platform/DateText.h"

#include <QLocale>
#include <QRegularExpression>

namespace zorvane::DateText {

namespace {

// The locale's long time without its time-zone field.
QString timeWithSecondsFormat(const QLocale &locale) {
  static const QRegularExpression zone(QStringLiteral("\\s*\\bt+\\b\\s*"));
  QString format = locale.timeFormat(QLocale::LongFormat);
  format.replace(zone, QStringLiteral(" "));
  return format.trimmed();
}

// The locale's long date without the weekday and with the month name shortened.
QString abbreviatedDateFormat(const QLocale &locale) {
  static const QRegularExpression weekday(QStringLiteral("dddd[,.]?\\s*"));
  QString format = locale.dateFormat(QLocale::LongFormat);
  format.remove(weekday);
  format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
  format = format.trimmed();
  while (format.endsWith(QLatin1Char(',')))
    format.chop(1);
  return format;
}

// The locale's short time, always without seconds: the C locale's short format has them.
QString shortTimeFormat(const QLocale &locale) {
  static const QRegularExpression seconds(QStringLiteral("[:.]?\\bss?\\b"));
  QString format = locale.timeFormat(QLocale::ShortFormat);
  format.remove(seconds);
  return format;
}

} // namespace

QString shortTime(const QDateTime &date) {
  const QLocale locale;
  return locale.toString(date.toLocalTime().time(), shortTimeFormat(locale));
}

QString standardTime(const QDateTime &date) {
  const QLocale locale;
  return locale.toString(date.toLocalTime().time(), timeWithSecondsFormat(locale));
}

QString abbreviatedDate(const QDateTime &date) {
  const QLocale locale;
  return locale.toString(date.toLocalTime().date(), abbreviatedDateFormat(locale));
}

QString abbreviatedDateTime(const QDateTime &date) {
  return abbreviatedDate(date) + QStringLiteral(", ") + standardTime(date);
}

QString numericDateTime(const QDateTime &date) {
  return QLocale().toString(date.toLocalTime(), QLocale::ShortFormat);
}

} // namespace zorvane::DateText
