#include "app/RefreshCoordinator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "support/FakeClock.h"
#include "support/FakeTimers.h"
#include "support/LogCapture.h"
#include "support/ManualGate.h"
#include "support/Patience.h"
#include "support/RunTask.h"

using namespace zorvane;
using namespace zorvane::test;
using namespace std::chrono_literals;

namespace {

// Refreshes that each wait until the test releases them, and postponed requests on timers the
// test moves by hand.
class RefreshCoordinatorTest : public ::testing::Test {
protected:
  QCoro::Task<void> refresh() {
    started.push_back(clock.now());
    gates.push_back(std::make_unique<ManualGate>());
    co_await gates.back()->wait();
  }
  std::unique_ptr<RefreshCoordinator> make() {
    return std::make_unique<RefreshCoordinator>([this] { return refresh(); }, clock, timers);
  }
  // A coordinator whose first refresh has run and ended at the clock's time.
  std::unique_ptr<RefreshCoordinator> afterOneRefresh() {
    auto coordinator = make();
    coordinator->requestRefresh();
    settle();
    release(0);
    return coordinator;
  }
  // Lets posted starts run.
  static void settle() {
    for (int i = 0; i < 3; ++i)
      QCoreApplication::processEvents();
  }
  void release(std::size_t refresh) {
    gates.at(refresh)->open();
    settle();
  }
  // Lets every waiting postponed request come due.
  void wake() {
    timers.advance(std::chrono::hours(24));
    settle();
  }

  FakeClock clock;
  std::vector<QDateTime> started;
  std::vector<std::unique_ptr<ManualGate>> gates;
  FakeTimers timers;
};

} // namespace

TEST_F(RefreshCoordinatorTest, ARequestStartsFromTheEventLoopAndRequestsMeanwhileCollapseIntoOne) {
  auto coordinator = make();
  coordinator->requestRefresh();
  EXPECT_TRUE(coordinator->isRunning());
  EXPECT_TRUE(started.empty()) << "nothing runs inside the caller";
  settle();
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(coordinator->lastStartedAt(), clock.now());

  for (int i = 0; i < 5; ++i)
    coordinator->requestRefresh();
  EXPECT_TRUE(coordinator->hasPendingRefresh());
  EXPECT_EQ(started.size(), 1u) << "no overlap";

  clock.advance(7);
  release(0);
  ASSERT_EQ(started.size(), 2u) << "five requests, one successor";
  EXPECT_FALSE(coordinator->hasPendingRefresh());
  EXPECT_EQ(coordinator->lastStartedAt(), clock.now());

  release(1);
  EXPECT_EQ(started.size(), 2u);
  EXPECT_FALSE(coordinator->isRunning());

  coordinator->requestRefresh();
  settle();
  EXPECT_EQ(started.size(), 3u) << "an idle coordinator starts again";
}

TEST_F(RefreshCoordinatorTest, AMinimumIntervalBeforeAnyRefreshRunsAtOnce) {
  auto coordinator = make();
  coordinator->requestRefresh(240);
  settle();
  EXPECT_EQ(started.size(), 1u);
  EXPECT_EQ(timers.started(), 0);
}

TEST_F(RefreshCoordinatorTest, APostponedRequestWaitsForTheRestOfTheIntervalAndKeepsItsFirstWakeTime) {
  auto coordinator = afterOneRefresh();

  clock.advance(100);
  coordinator->requestRefresh(240);
  clock.advance(10);
  coordinator->requestRefresh(240);
  clock.advance(10);
  coordinator->requestRefresh(240);
  ASSERT_EQ(timers.pending(), std::vector<std::chrono::milliseconds>{140s}) << "one postponed request, first wake time";
  EXPECT_TRUE(coordinator->hasDeferredRefresh());
  settle();
  EXPECT_EQ(started.size(), 1u);

  wake();
  EXPECT_EQ(started.size(), 2u);
  EXPECT_FALSE(coordinator->hasDeferredRefresh());
}

TEST_F(RefreshCoordinatorTest, AnyRefreshThatStartsCancelsThePostponedRequest) {
  auto coordinator = afterOneRefresh();
  clock.advance(100);
  coordinator->requestRefresh(240);
  ASSERT_EQ(timers.pending().size(), 1u);

  coordinator->requestRefresh();
  settle();
  EXPECT_EQ(started.size(), 2u) << "the plain request runs at once";
  EXPECT_FALSE(coordinator->hasDeferredRefresh());

  wake();
  EXPECT_FALSE(coordinator->hasPendingRefresh()) << "the cancelled request does nothing";
  release(1);
  EXPECT_EQ(started.size(), 2u);
}

TEST_F(RefreshCoordinatorTest, AMinimumIntervalDuringARefreshMarksItPendingOnlyWhenTheIntervalHasPassed) {
  auto coordinator = make();
  coordinator->requestRefresh();
  settle();

  clock.advance(300);
  coordinator->requestRefresh(240);
  EXPECT_TRUE(coordinator->hasPendingRefresh());
  EXPECT_EQ(timers.started(), 0);
  release(0);
  EXPECT_EQ(started.size(), 2u);

  clock.advance(30);
  coordinator->requestRefresh(240);
  EXPECT_FALSE(coordinator->hasPendingRefresh()) << "postponed rather than pending";
  EXPECT_EQ(timers.pending(), std::vector<std::chrono::milliseconds>{210s});

  // Comes due while the refresh that started before it still runs: one more refresh follows.
  wake();
  EXPECT_TRUE(coordinator->hasPendingRefresh());
  release(1);
  EXPECT_EQ(started.size(), 3u);
  release(2);
  EXPECT_FALSE(coordinator->isRunning());
}

TEST_F(RefreshCoordinatorTest, ANonPositiveIntervalIsAPlainRequestUnlessTheClockWentBack) {
  auto coordinator = afterOneRefresh();

  coordinator->requestRefresh(0);
  settle();
  EXPECT_EQ(started.size(), 2u);
  release(1);

  coordinator->requestRefresh(-5);
  settle();
  EXPECT_EQ(started.size(), 3u);
  release(2);

  clock.advance(-60);
  coordinator->requestRefresh(0);
  settle();
  EXPECT_EQ(started.size(), 3u);
  EXPECT_EQ(timers.pending(), std::vector<std::chrono::milliseconds>{60s}) << "the clock's step back is waited out";
}

TEST_F(RefreshCoordinatorTest, APostponedRequestOfAReleasedCoordinatorDoesNothing) {
  auto coordinator = afterOneRefresh();
  clock.advance(10);
  coordinator->requestRefresh(240);
  ASSERT_EQ(timers.pending().size(), 1u);

  coordinator.reset();
  wake();
  EXPECT_EQ(started.size(), 1u);
}

TEST_F(RefreshCoordinatorTest, ARefreshThatRunsOutlivesItsCoordinator) {
  auto coordinator = make();
  coordinator->requestRefresh();
  settle();
  coordinator->requestRefresh();
  coordinator.reset();
  release(0);
  EXPECT_EQ(started.size(), 2u) << "the pending refresh still follows";
  release(1);
}

TEST(RefreshCoordinatorFailure, AnOperationThatThrowsIsLoggedAndThePendingRefreshStillRuns) {
  LogCapture log(QStringLiteral("dev.zorvane.app.refresh"));
  int runs = 0;
  RefreshCoordinator coordinator([&runs]() -> QCoro::Task<void> {
    return [](int run) -> QCoro::Task<void> {
      co_await Timers::system().sleep(1ms);
      if (run == 1)
        throw std::runtime_error("the operation broke");
    }(++runs);
  });
  coordinator.requestRefresh();
  coordinator.requestRefresh();
  QCoreApplication::processEvents();
  coordinator.requestRefresh();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !coordinator.isRunning(); }, test::patience));
  EXPECT_EQ(runs, 2);
  ASSERT_EQ(log.count(QtWarningMsg), 1);
  EXPECT_TRUE(log.messages().front().text.contains(QStringLiteral("the operation broke")));
}

TEST(RefreshCoordinatorSleep, ThePostponedRequestWakesOnARealTimer) {
  int runs = 0;
  QElapsedTimer elapsed;
  qint64 secondStart = -1;
  // Timed from the first start, as the interval is: on a loaded machine the request below may come
  // well after it.
  RefreshCoordinator coordinator([&]() -> QCoro::Task<void> {
    if (++runs == 1)
      elapsed.start();
    else if (runs == 2)
      secondStart = elapsed.elapsed();
    return []() -> QCoro::Task<void> { co_return; }();
  });
  coordinator.requestRefresh();
  runTask(Timers::system().sleep(10ms));
  ASSERT_EQ(runs, 1);

  const bool early = elapsed.elapsed() < 150;
  coordinator.requestRefresh(0.2);
  if (early) {
    EXPECT_TRUE(coordinator.hasDeferredRefresh());
  }
  runTask(Timers::system().sleep(400ms));
  EXPECT_EQ(runs, 2);
  EXPECT_GE(secondStart, 150) << "not before the interval has (nearly) passed";
}
