/*
 * Puts the distance between two given times into words, in one whole unit. span() alone picks the
 * unit, count and direction; describe() words its result and sameText() compares two results, so
 * both follow the same thresholds. The clock is never read here: callers pass the current time.
 */
#include "menubar/RelativeTime.h"

#include <QCoreApplication>

namespace zorvane::RelativeTime {

namespace {

// Whole calendar months from `from` to `to` (to >= from).
qint64 monthsBetween(const QDateTime &from, const QDateTime &to) {
  qint64 months = (to.date().year() - from.date().year()) * 12 + (to.date().month() - from.date().month());
  // The last month counts only once its day and time are reached: 15 January to 10 March differs
  // by 2 in the calendar, but 15 March is later than 10 March, so the result is 1.
  if (months > 0 && from.addMonths(int(months)) > to)
    --months;
  return months;
}

// In the order of unitNames from `second` on.
enum class Unit { none, now, second, minute, hour, day, week, month, year };

// What a description says: how many of which unit, before or after.
struct Span {
  Unit unit = Unit::none;
  qint64 count = 0;
  bool past = true;
  bool operator==(const Span &) const = default;
};

Span span(const QDateTime &date, const QDateTime &now) {
  // An invalid time gives Unit::none, which describe() turns into an empty string.
  if (!date.isValid() || !now.isValid())
    return {};
  const qint64 seconds = date.secsTo(now);
  const bool past = seconds >= 0;
  const qint64 span = past ? seconds : -seconds;
  if (span == 0)
    return {Unit::now, 0, true};
  if (span < 60)
    return {Unit::second, span, past};
  // Divisions round down: 5400 seconds are "1 hour", not 2.
  if (span < 3600)
    return {Unit::minute, span / 60, past};
  if (span < 86400)
    return {Unit::hour, span / 3600, past};
  // Ordering the two meets the precondition of monthsBetween(), and UTC puts both on the same
  // calendar.
  const QDateTime earlier = past ? date : now, later = past ? now : date;
  // Months are tried before weeks because their length varies: 30 days from 1 January are no whole
  // month and read "4 weeks", while 30 days from 1 February are one.
  if (const qint64 months = monthsBetween(earlier.toUTC(), later.toUTC()); months >= 12)
    return {Unit::year, months / 12, past};
  else if (months >= 1)
    return {Unit::month, months, past};
  if (span >= 7 * 86400)
    return {Unit::week, span / (7 * 86400), past};
  return {Unit::day, span / 86400, past};
}

// The singular and the plural of each unit from seconds to years.
constexpr const char *unitNames[][2] = {
    {QT_TRANSLATE_NOOP("RelativeTime", "second"), QT_TRANSLATE_NOOP("RelativeTime", "seconds")},
    {QT_TRANSLATE_NOOP("RelativeTime", "minute"), QT_TRANSLATE_NOOP("RelativeTime", "minutes")},
    {QT_TRANSLATE_NOOP("RelativeTime", "hour"), QT_TRANSLATE_NOOP("RelativeTime", "hours")},
    {QT_TRANSLATE_NOOP("RelativeTime", "day"), QT_TRANSLATE_NOOP("RelativeTime", "days")},
    {QT_TRANSLATE_NOOP("RelativeTime", "week"), QT_TRANSLATE_NOOP("RelativeTime", "weeks")},
    {QT_TRANSLATE_NOOP("RelativeTime", "month"), QT_TRANSLATE_NOOP("RelativeTime", "months")},
    {QT_TRANSLATE_NOOP("RelativeTime", "year"), QT_TRANSLATE_NOOP("RelativeTime", "years")},
};

} // namespace

QString describe(const QDateTime &date, const QDateTime &now) {
  const Span s = span(date, now);
  if (s.unit == Unit::none)
    return {};
  if (s.unit == Unit::now)
    return QCoreApplication::translate("RelativeTime", "now");
  // Taking off Unit::second skips `none` and `now`: `day` is 5 in the enum and `second` 2, so row
  // 3 is used. A new unit needs its row in the same place.
  const char *const *names = unitNames[int(s.unit) - int(Unit::second)];
  const QString text = QString::number(s.count) + QLatin1Char(' ') +
                       QCoreApplication::translate("RelativeTime", names[s.count == 1 ? 0 : 1]);
  return s.past ? QCoreApplication::translate("RelativeTime", "%1 ago").arg(text)
                : QCoreApplication::translate("RelativeTime", "in %1").arg(text);
}

// Times 2 h 5 min and 2 h 50 min after `date` both give 2 hours in the past, so the text need not
// be made again.
bool sameText(const QDateTime &date, const QDateTime &now, const QDateTime &otherNow) {
  return now == otherNow || span(date, now) == span(date, otherNow);
}

} // namespace zorvane::RelativeTime
