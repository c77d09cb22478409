/*
 * Runs the application once with the test-notification switch and checks its exit code and exact
 * error output.
 */
#include <gtest/gtest.h>

#include "RunningApplication.h"
#include "support/QtPrinters.h"

// A session bus without a notification server.
namespace zorvane::test {
namespace {

TEST(NoNotificationServer, TheSmokeTestReportsAFailedDelivery) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // Inherited logging rules could add lines to standard error, which is compared whole below.
  environment.remove(QStringLiteral("QT_LOGGING_RULES"));
  RunningApplication app({QStringLiteral("--send-test-notification")}, environment);
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.waitForExit(std::chrono::seconds(30)));
  // A failed delivery still exits with 0, so only the message reveals it.
  EXPECT_EQ(app.exitCode(), 0);
  EXPECT_EQ(app.standardError(), QStringLiteral("notification delivery failed\n"));
}

} // namespace
} // namespace zorvane::test
