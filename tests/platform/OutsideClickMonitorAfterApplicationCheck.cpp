#include "platform/OutsideClickMonitor.h"

#include "support/XTestInput.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <memory>

// The monitor of clicks elsewhere outliving the application object, and with it Qt's connection to
// the X server. Its own main: the test makes the application object and ends it.
namespace zorvane::test {
namespace {

// Qt's connection to the X server goes with the application object, and a press read is handed on
// through that connection: once the application object is gone, no press is read any more. The
// harm would be inside libxcb, where no sanitizer looks: this checks that nothing is read.
TEST(OutsideClickMonitorAfterTheApplication, ReadsNoPressOnceTheApplicationIsGone) {
  int argc = 1;
  char name[] = "test";
  char *argv[] = {name, nullptr};
  auto application = std::make_unique<QGuiApplication>(argc, argv);
  std::unique_ptr<OutsideClickMonitor> monitor = OutsideClickMonitor::forDesktop();
  ASSERT_NE(monitor, nullptr) << "the X server offers raw button presses";
  XTestInput input;
  const QPoint desktop(1100, 700);
  input.click(desktop);
  EXPECT_EQ(monitor->lastPress().number, 1u) << "a press is read while the application lives";

  application.reset();
  input.click(desktop);
  EXPECT_EQ(monitor->lastPress().number, 1u) << "a press made after the application had gone was read";
  monitor.reset();
}

} // namespace
} // namespace zorvane::test

int main(int argc, char **argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
