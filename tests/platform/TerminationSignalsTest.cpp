/*
 * Raises real signals in the test process and checks that the callback gets them from the event
 * loop, in the order raised, and that the default handling returns once the object is gone.
 */
#include "platform/TerminationSignals.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <vector>

namespace zorvane {
namespace {

TEST(TerminationSignals, EachSignalReachesTheEventLoop) {
  std::vector<int> received;
  {
    // The object has to exist before the first raise, since the default action of all three
    // signals ends the process.
    TerminationSignals signals([&received](int signal) { received.push_back(signal); });
    std::raise(SIGTERM);
    std::raise(SIGINT);
    std::raise(SIGHUP);
    // Nothing runs inside the handler itself.
    EXPECT_TRUE(received.empty());
    const QDeadlineTimer deadline(5000);
    while (received.size() < 3 && !deadline.hasExpired())
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }
  EXPECT_EQ(received, (std::vector<int>{SIGTERM, SIGINT, SIGHUP}));
  // Afterwards the default handling is back.
  struct sigaction current = {};
  ::sigaction(SIGTERM, nullptr, &current);
  EXPECT_EQ(current.sa_handler, SIG_DFL);
}

} // namespace
} // namespace zorvane
