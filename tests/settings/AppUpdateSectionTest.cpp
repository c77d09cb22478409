/*
 * Checks that AppUpdateSection mirrors an AppUpdater, once with an updater that does not start and
 * once with one running on a fake. User actions go from the switches and the button through the
 * AppUpdater to the fake, and the fake's signals come back to the widgets. The fake is reached
 * through factory.last, so the updater must be started before it is used.
 */
#include "settings/AppUpdateSection.h"
#include "app/AppUpdater.h"
#include "settings/SettingsForm.h"
#include "settings/SettingsToggle.h"
#include "support/FakeSoftwareUpdater.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace zorvane;

namespace {

const QString creationText = QStringLiteral("Updates are available in installed release builds.");

InfoDictionary updatesOn() {
  return InfoDictionary({{"ZorvaneUpdatesEnabled", true},
                         {AppUpdateConfiguration::feedURLKey, AppUpdateConfiguration::builtInFeedURL()},
                         {AppUpdateConfiguration::publicKeyKey, QString::fromLatin1(QByteArray(32, 'k').toBase64())}});
}

} // namespace

TEST(AppUpdateSection, WithoutAnUpdaterEverythingIsOff) {
  // This platform's updater never starts.
  test::FakeSoftwareUpdaterFactory factory;
  AppUpdater updater(InfoDictionary(), QStringLiteral("/usr/bin"), factory.make());
  updater.start();
  SettingsSection section(QStringLiteral("App updates"), QString());
  AppUpdateSection view(updater, section);
  section.show();
  EXPECT_FALSE(view.automaticChecksToggle()->isEnabled());
  EXPECT_FALSE(view.automaticInstallsToggle()->isEnabled());
  EXPECT_FALSE(view.checkButton()->isEnabled());
  EXPECT_EQ(view.checkButton()->text(), "Check for Updates\u2026");
  EXPECT_FALSE(view.lastCheckedLabel()->isVisible());
  EXPECT_EQ(view.statusLabel()->text(), creationText);
  // A click (which a disabled switch never receives) changes nothing.
  view.automaticChecksToggle()->setEnabled(true);
  view.automaticChecksToggle()->click();
  EXPECT_FALSE(view.automaticChecksToggle()->isChecked());
  EXPECT_FALSE(updater.automaticallyChecks());
}

TEST(AppUpdateSection, FollowsARunningUpdater) {
  test::FakeSoftwareUpdaterFactory factory;
  factory.prepare = [](test::FakeSoftwareUpdater &u) {
    u.autoChecks = true;
    u.autoDownloads = true;
    // Starts as false so that the signal sent later can be seen to enable the button.
    u.canCheck = false;
  };
  AppUpdater updater(updatesOn(), QStringLiteral("/Applications/Zorvane.app"), factory.make());
  updater.start();
  ASSERT_NE(updater.controller(), nullptr);
  SettingsSection section(QStringLiteral("App updates"), QString());
  AppUpdateSection view(updater, section);
  section.show();
  EXPECT_TRUE(view.automaticChecksToggle()->isChecked());
  EXPECT_TRUE(view.automaticInstallsToggle()->isEnabled());
  EXPECT_FALSE(view.checkButton()->isEnabled());

  // Automatic checks off: the second switch keeps its value but is disabled.
  view.automaticChecksToggle()->click();
  EXPECT_FALSE(factory.last->autoChecks);
  EXPECT_FALSE(view.automaticChecksToggle()->isChecked());
  EXPECT_TRUE(view.automaticInstallsToggle()->isChecked());
  EXPECT_FALSE(view.automaticInstallsToggle()->isEnabled());

  Q_EMIT factory.last->canCheckForUpdatesChanged(true);
  EXPECT_TRUE(view.checkButton()->isEnabled());
  QTest::mouseClick(view.checkButton(), Qt::LeftButton);
  EXPECT_EQ(view.statusLabel()->text(), "Checking for updates\u2026");
  EXPECT_EQ(factory.last->checks, 1);

  // The date is put into words with the default locale, so US English is set just around the
  // signal and the former locale is restored afterwards for other tests. The time 9:30:05 reads
  // "9:30 AM", without its seconds.
  const QLocale previous;
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  Q_EMIT factory.last->lastUpdateCheckDateChanged(QDateTime(QDate(2024, 5, 1), QTime(9, 30, 5)));
  QLocale::setDefault(previous);
  EXPECT_TRUE(view.lastCheckedLabel()->isVisible());
  EXPECT_EQ(view.lastCheckedLabel()->text(), "Last checked May 1, 2024, 9:30 AM");
}
