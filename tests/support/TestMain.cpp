#include <QCoreApplication>

#include <gtest/gtest.h>

// One Qt application object for every test binary: network replies, timers
// and coroutines all need an event loop.
int main(int argc, char **argv) {
  ::testing::InitGoogleTest(&argc, argv);
  QCoreApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
