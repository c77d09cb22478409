#include <gtest/gtest.h>

#include "RunningApplication.h"

// A session bus without a notification server.
namespace zorvane::test {
namespace {

TEST(NoNotificationServer, TheSmokeTestReportsAFailedDelivery) {
  RunningApplication app({QStringLiteral("--send-test-notification")});
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.waitForExit(std::chrono::seconds(30)));
  EXPECT_EQ(app.exitCode(), 0);
  EXPECT_TRUE(app.standardError().contains(QLatin1String("notification delivery failed\n")))
      << app.standardError().toStdString();
}

} // namespace
} // namespace zorvane::test
