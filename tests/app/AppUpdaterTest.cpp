/*
 * Checks when the app's updater may run and what it tells the user, with a fake framework built by
 * a factory in place of the real one. A table of bundle paths and dictionaries exercises the
 * enabling rule; the remaining tests build updaters, start them and read the status text and the
 * mirrored settings. Tests that need a live fake set factory.prepare, construct the updater, start
 * it, and then reach the fake through factory.last. Outcome signals emitted on the fake need a
 * turn of the event loop before the status follows.
 */
#include "app/AppUpdater.h"
#include "support/FakeSoftwareUpdater.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace zorvane;

namespace {

const QString feed = QStringLiteral("https://updates.example.org/feed/stable.xml");
// Thirty-two bytes become 44 base64 characters ending in a single '=', which the padding case
// below cuts off.
const QString key32 = QString::fromLatin1(QByteArray(32, '\x5a').toBase64());

// Starts from entries the rule accepts and applies the overrides on top, so a table row differs
// from a good dictionary just by what it names. An invalid QVariant removes its key:
// {"ZorvaneUpdatesEnabled", QVariant()} gives an absent switch.
InfoDictionary enabledInfo(std::map<QString, QVariant> overrides = {}) {
  std::map<QString, QVariant> values{{"ZorvaneUpdatesEnabled", true},
                                     {AppUpdateConfiguration::feedURLKey, feed},
                                     {AppUpdateConfiguration::publicKeyKey, key32}};
  for (auto &[k, v] : overrides) {
    // A QVariant holding false is still valid, so a switch that is off gets stored, not erased.
    if (v.isValid())
      values.insert_or_assign(k, v);
    else
      values.erase(k);
  }
  return InfoDictionary(std::move(values));
}

using Factory = test::FakeSoftwareUpdaterFactory;
using FakeUpdater = test::FakeSoftwareUpdater;

// Status an updater has before a successful start; comparing with it afterwards shows that a
// refused start left the text alone.
const QString creationText = QStringLiteral("Updates are available in installed release builds.");

} // namespace

// Apart from the empty dictionary, the rejecting rows break one condition each, so a failing label
// points at the condition that was lost.
TEST(AppUpdateConfiguration, EnablingRule) {
  const QString bundle = QStringLiteral("/Applications/Zorvane.app");
  struct Case {
    const char *label;
    QString bundle;
    InfoDictionary info;
    bool enabled;
  };
  // Keys of 31, 32 and 33 bytes all encode to 44 characters, so the decoded length has to be
  // checked, not the length of the text. The bytes of the URL alphabet row encode to '-' and '_'
  // where standard base64 has '+' and '/'; without such bytes both alphabets would give the same
  // string.
  const Case cases[] = {
      {"everything in place", bundle, enabledInfo(), true},
      {"not a bundle", QStringLiteral("/usr/bin"), enabledInfo(), false},
      {"extension in other case", QStringLiteral("/Applications/Zorvane.App"), enabledInfo(), false},
      {"empty dictionary", bundle, InfoDictionary(), false},
      {"switch absent", bundle, enabledInfo({{"ZorvaneUpdatesEnabled", QVariant()}}), false},
      {"switch off", bundle, enabledInfo({{"ZorvaneUpdatesEnabled", false}}), false},
      {"switch as text", bundle, enabledInfo({{"ZorvaneUpdatesEnabled", QStringLiteral("true")}}), false},
      {"feed with trailing slash", bundle, enabledInfo({{AppUpdateConfiguration::feedURLKey, feed + '/'}}), false},
      {"feed absent", bundle, enabledInfo({{AppUpdateConfiguration::feedURLKey, QVariant()}}), false},
      {"key of 31 bytes", bundle,
       enabledInfo({{AppUpdateConfiguration::publicKeyKey, QString::fromLatin1(QByteArray(31, 'k').toBase64())}}),
       false},
      {"key of 33 bytes", bundle,
       enabledInfo({{AppUpdateConfiguration::publicKeyKey, QString::fromLatin1(QByteArray(33, 'k').toBase64())}}),
       false},
      {"key with a line break", bundle,
       enabledInfo({{AppUpdateConfiguration::publicKeyKey, key32.left(20) + '\n' + key32.mid(20)}}), false},
      {"key in the URL alphabet", bundle,
       enabledInfo({{AppUpdateConfiguration::publicKeyKey,
                     QString::fromLatin1(QByteArray(32, '\xfb').toBase64(QByteArray::Base64UrlEncoding))}}),
       false},
      {"key without padding", bundle, enabledInfo({{AppUpdateConfiguration::publicKeyKey, key32.chopped(1)}}), false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    // The expected feed is passed in, which keeps the table independent of the URL built into the
    // app.
    EXPECT_EQ(AppUpdateConfiguration::isEnabled(c.bundle, c.info, feed), c.enabled);
  }
}

TEST(AppUpdater, NeverStartsHere) {
  // This platform has no update framework and no application bundle.
  AppUpdater &updater = AppUpdater::shared();
  updater.start();
  EXPECT_EQ(updater.controller(), nullptr);
  EXPECT_EQ(updater.status(), creationText);
  EXPECT_FALSE(updater.canCheckForUpdates());
  // With no controller a user check must leave the status alone, or the text would announce a
  // check that nobody runs.
  updater.checkForUpdates();
  EXPECT_EQ(updater.status(), creationText);
}

TEST(AppUpdater, DisabledCopyStaysAtCreationText) {
  Factory factory;
  AppUpdater updater(enabledInfo(), QStringLiteral("/opt/zorvane"), factory.make());
  updater.start();
  // The path is not an .app bundle, so start() has to refuse before it asks the factory for an
  // updater.
  EXPECT_EQ(factory.made, 0);
  EXPECT_EQ(updater.controller(), nullptr);
  EXPECT_EQ(updater.status(), creationText);
  EXPECT_FALSE(updater.automaticallyChecks());
  // An invalid date means that no check time is known.
  EXPECT_FALSE(updater.lastCheckedAt().isValid());
}

// Members are destroyed in reverse order, so the updater goes before the factory it was built
// from.
class StartedUpdater : public ::testing::Test {
protected:
  Factory factory;
  std::unique_ptr<AppUpdater> updater;
};

TEST_F(StartedUpdater, MirrorsTheFrameworkAndChecksInBackgroundWhenAutomatic) {
  // The built-in feed of this build is what the rule compares with.
  factory.prepare = [](FakeUpdater &u) {
    // prepare changes the fake before the updater reads it, so these values are what the mirrors
    // show right after start().
    u.autoChecks = true;
    u.last = QDateTime(QDate(2024, 5, 1), QTime(9, 30), Qt::UTC);
  };
  updater = std::make_unique<AppUpdater>(
      enabledInfo({{AppUpdateConfiguration::feedURLKey, AppUpdateConfiguration::builtInFeedURL()}}),
      QStringLiteral("/Applications/Zorvane.app"), factory.make());
  updater->start();
  ASSERT_NE(updater->controller(), nullptr);
  EXPECT_EQ(updater->status(), "Updates are verified before installation.");
  EXPECT_TRUE(updater->canCheckForUpdates());
  EXPECT_TRUE(updater->automaticallyChecks());
  EXPECT_FALSE(updater->automaticallyInstalls());
  EXPECT_EQ(updater->lastCheckedAt(), QDateTime(QDate(2024, 5, 1), QTime(9, 30), Qt::UTC));
  // Automatic checks are on, so starting must itself request one background check.
  EXPECT_EQ(factory.last->backgroundChecks, 1);

  // Settings written through the controller come back through the mirrors.
  updater->controller()->setAutomaticallyDownloadsUpdates(true);
  EXPECT_TRUE(updater->automaticallyInstalls());

  // A second start with a running controller keeps that controller; another fake would raise the
  // count to 2.
  updater->start();
  EXPECT_EQ(factory.made, 1);
}

TEST_F(StartedUpdater, FailedStartSaysWhereToReinstallAndRetries) {
  factory.prepare = [](FakeUpdater &u) { u.startError = QStringLiteral("signature mismatch"); };
  updater = std::make_unique<AppUpdater>(
      enabledInfo({{AppUpdateConfiguration::feedURLKey, AppUpdateConfiguration::builtInFeedURL()}}),
      QStringLiteral("/Applications/Zorvane.app"), factory.make());
  updater->start();
  EXPECT_EQ(updater->controller(), nullptr);
  EXPECT_TRUE(updater->status().startsWith("Could not start the updater. Reinstall Zorvane from "));
  // The place to reinstall from is shown without its URL scheme, and the framework's own error
  // text stays out of the message.
  EXPECT_FALSE(updater->status().contains("://"));
  EXPECT_TRUE(updater->status().endsWith('.'));
  EXPECT_FALSE(updater->status().contains("signature"));
  // The failed start left no controller behind, so this call builds a second fake instead of
  // returning early.
  updater->start();
  EXPECT_EQ(factory.made, 2);
}

TEST_F(StartedUpdater, UserCheckAndOutcomes) {
  factory.prepare = [](FakeUpdater &u) { u.canCheck = false; };
  updater = std::make_unique<AppUpdater>(
      enabledInfo({{AppUpdateConfiguration::feedURLKey, AppUpdateConfiguration::builtInFeedURL()}}),
      QStringLiteral("/Applications/Zorvane.app"), factory.make());
  int activations = 0;
  updater->activateApplication = [&] { ++activations; };
  updater->start();
  // The fake is built by start(), so last can be read from here on.
  FakeUpdater &framework = *factory.last;

  // canCheck is still false: the request must reach neither the framework nor the status.
  updater->checkForUpdates();
  EXPECT_EQ(updater->status(), "Updates are verified before installation.");
  EXPECT_EQ(framework.checks, 0);

  Q_EMIT framework.canCheckForUpdatesChanged(true);
  updater->checkForUpdates();
  EXPECT_EQ(updater->status(), "Checking for updates\u2026");
  EXPECT_EQ(framework.checks, 1);
  // One activation after two calls: the refused check did not bring the application forward.
  EXPECT_EQ(activations, 1);

  // Outcomes land in a later turn of the main loop.
  Q_EMIT framework.foundValidUpdate(QStringLiteral("2.3.1"));
  EXPECT_EQ(updater->status(), "Checking for updates\u2026");
  QCoreApplication::processEvents();
  EXPECT_EQ(updater->status(), "Zorvane 2.3.1 is available.");
  Q_EMIT framework.didNotFindUpdate();
  QCoreApplication::processEvents();
  EXPECT_EQ(updater->status(), "You're up to date.");
  // An abort goes through the same domain and code mapping that FailureMessages tests below.
  Q_EMIT framework.didAbort(SoftwareUpdater::errorDomain(), 4007);
  QCoreApplication::processEvents();
  EXPECT_EQ(updater->status(), "Update installation canceled.");

  // An outcome still queued when the updater goes away is dropped.
  Q_EMIT framework.didNotFindUpdate();
  // Nothing is left to compare after this; the test passes by getting through the next turn of the
  // loop.
  updater.reset();
  QCoreApplication::processEvents();
}

// A code has meaning only together with the framework's own domain: 1001 from "network" gives the
// generic text, and so does the unlisted 2001 from the right domain.
TEST(AppUpdater, FailureMessages) {
  const QString generic = QStringLiteral("The update check could not finish. Check your connection and try again.");
  const QString own = SoftwareUpdater::errorDomain();
  const std::tuple<QString, qint64, QString> cases[] = {
      {own, 1001, QStringLiteral("You're up to date.")},
      {own, 4007, QStringLiteral("Update installation canceled.")},
      {own, 4008, QStringLiteral("Update installation is waiting for authorization.")},
      {own, 2001, generic},
      {QStringLiteral("network"), 1001, generic},
      {QString(), 4007, generic},
  };
  for (const auto &[domain, code, text] : cases) {
    SCOPED_TRACE(domain.toStdString() + " " + std::to_string(code));
    EXPECT_EQ(AppUpdater::failureMessage(domain, code), text);
  }
}
