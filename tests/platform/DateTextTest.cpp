/*
 * Compares DateText's renderings of fixed local times with literal texts under US English, German
 * and C locales. The DateText calls take no locale, so a LocaleScope must set the process default
 * first and stay alive until they are done.
 */
#include "platform/DateText.h"

#include <QLocale>

#include <gtest/gtest.h>

#include "support/QtPrinters.h"

using namespace zorvane;

namespace {

struct LocaleScope {
  explicit LocaleScope(const QLocale &locale) { QLocale::setDefault(locale); }
  // Resets to the C locale, not to the previous default, so scopes must not be nested.
  ~LocaleScope() { QLocale::setDefault(QLocale::c()); }
};

} // namespace

TEST(DateText, RendersInTheDefaultLocaleAndLocalTime) {
  const QDateTime date(QDate(2024, 5, 1), QTime(15, 7, 9), Qt::LocalTime);
  const struct {
    QLocale locale;
    QString shortTime, standardTime, abbreviated, abbreviatedDate, numeric;
  } cases[] = {
      {QLocale(QLocale::English, QLocale::UnitedStates), "3:07 PM", "3:07:09 PM", "May 1, 2024, 3:07:09 PM",
       "May 1, 2024", "5/1/24 3:07 PM"},
      {QLocale(QLocale::German, QLocale::Germany), "15:07", "15:07:09", "1. Mai 2024, 15:07:09", "1. Mai 2024",
       "01.05.24 15:07"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.locale.name().toStdString());
    LocaleScope scope(c.locale);
    EXPECT_EQ(DateText::shortTime(date), c.shortTime);
    EXPECT_EQ(DateText::standardTime(date), c.standardTime);
    EXPECT_EQ(DateText::abbreviatedDateTime(date), c.abbreviated);
    EXPECT_EQ(DateText::abbreviatedDate(date), c.abbreviatedDate);
    EXPECT_EQ(DateText::numericDateTime(date), c.numeric);
    // The same instant given in UTC must read the same; on a machine whose zone is UTC this adds
    // nothing.
    EXPECT_EQ(DateText::standardTime(date.toUTC()), c.standardTime) << "shown in local time";
  }
}

TEST(DateText, ShortTimeHasNoSecondsEvenWhereTheLocaleShortFormatHasThem) {
  LocaleScope scope(QLocale::c());
  EXPECT_EQ(DateText::shortTime(QDateTime(QDate(2024, 5, 1), QTime(21, 9, 30), Qt::LocalTime)), "21:09");
}
