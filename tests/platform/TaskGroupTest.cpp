/*
 * Runs small sleeping jobs through the task group and judges it by the trace they leave: the
 * number running, the peak, and the order of starts and ends. A job's number also steers it, since
 * it sets the result and a negative one makes the job fail. The tests cover awaiting everything at
 * once, running under a limit and running in chunks, each with results in item order and with
 * failures.
 */
#include "platform/TaskGroup.h"

#include "support/RunTask.h"

#include <QCoroTask>
#include <QCoroTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

using namespace zorvane;
using namespace std::chrono_literals;

namespace {

// What ran when: how many at once at most, and the order of starts and ends.
struct Log {
  // Plain integers suffice because the jobs take turns on one event loop. Back at zero, every job
  // that started has ended.
  int running = 0;
  int peak = 0;
  std::vector<QString> events;
};

// A QCoro task runs at once up to its first suspension, so "start" is logged during the call
// itself. A failing job logs its end before it throws, which keeps the running count right after
// failures. The log must outlive the job.
QCoro::Task<int> job(int item, int delayMs, Log *log) {
  ++log->running;
  log->peak = std::max(log->peak, log->running);
  log->events.push_back(QStringLiteral("start %1").arg(item));
  if (delayMs >= 0)
    co_await QCoro::sleepFor(std::chrono::milliseconds(delayMs));
  --log->running;
  log->events.push_back(QStringLiteral("end %1").arg(item));
  if (item < 0)
    throw std::runtime_error("failed item");
  co_return item * 10;
}

// Later items finish first, so the result order cannot come from the end order.
int delayFor(int item) {
  // Item 0 sleeps 25 ms, item 1 24 ms and item 8 17 ms; the order reverses only within a block of
  // twenty, as item 20 is back at 25.
  return 5 + (20 - item % 20);
}

} // namespace

TEST(TaskGroupTest, AwaitAllReturnsResultsInTaskOrder) {
  Log log;
  std::vector<QCoro::Task<int>> tasks;
  for (int i = 0; i < 5; ++i)
    tasks.push_back(job(i, delayFor(i), &log));
  EXPECT_EQ(log.peak, 5); // all started before anything is awaited
  const auto results = test::runTask(TaskGroup::awaitAll(std::move(tasks)));
  EXPECT_EQ(results, (std::vector<int>{0, 10, 20, 30, 40}));
}

TEST(TaskGroupTest, AwaitAllWaitsForEveryTaskBeforeRethrowingTheFirstFailure) {
  Log log;
  std::vector<QCoro::Task<int>> tasks;
  tasks.push_back(job(-1, 1, &log));
  tasks.push_back(job(2, 30, &log));
  tasks.push_back(job(-3, 5, &log));
  try {
    test::runTask(TaskGroup::awaitAll(std::move(tasks)));
    FAIL() << "expected the failure to be rethrown";
  } catch (const std::runtime_error &) {
  }
  // Jobs -1 and -3 fail after 1 and 5 ms while job 2 sleeps for 30, so zero here shows that the
  // exception was held back until job 2 had ended.
  EXPECT_EQ(log.running, 0);
}

TEST(TaskGroupTest, BoundedRunKeepsAtMostTheLimitRunningAndResultsInItemOrder) {
  struct Case {
    const char *label;
    int items;
    std::size_t limit;
    // The smaller of the item count and the limit, with a limit of 0 taken as 1: 9 items under 4
    // peak at 4, 3 items under 4 at 3.
    int expectedPeak;
  };
  const Case cases[] = {
      {"more items than the limit", 9, 4, 4},
      {"fewer items than the limit", 3, 4, 3},
      {"limit one runs one at a time", 4, 1, 1},
      {"limit zero counts as one", 3, 0, 1},
      {"no items", 0, 4, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    Log log;
    std::vector<int> items;
    for (int i = 0; i < c.items; ++i)
      items.push_back(i);
    const auto results = test::runTask(
        TaskGroup::runBounded(items, c.limit, [&log](int item) { return job(item, delayFor(item), &log); }));
    EXPECT_EQ(log.peak, c.expectedPeak);
    ASSERT_EQ(results.size(), items.size());
    for (int i = 0; i < c.items; ++i)
      EXPECT_EQ(results[i], i * 10);
  }
}

TEST(TaskGroupTest, BoundedRunStartsTheNextItemAsSoonAsOneEnds) {
  Log log;
  // Item 0 is slow; items 1..3 must not wait for it.
  const std::vector<int> items{0, 1, 2, 3};
  test::runTask(TaskGroup::runBounded(items, 2, [&log](int item) { return job(item, item == 0 ? 60 : 1, &log); }));
  const auto end0 = std::find(log.events.begin(), log.events.end(), QStringLiteral("end 0"));
  const auto start3 = std::find(log.events.begin(), log.events.end(), QStringLiteral("start 3"));
  // Items 1 to 3 pass through the second slot at 1 ms each while item 0 sleeps for 60. If item 3
  // never started, its iterator would be the end of the log and the comparison would fail too.
  EXPECT_LT(start3, end0);
}

TEST(TaskGroupTest, BoundedRunStopsStartingAfterAFailureAndRethrowsIt) {
  Log log;
  const std::vector<int> items{1, -2, 3, 4, 5, 6};
  EXPECT_THROW(
      test::runTask(TaskGroup::runBounded(items, 2, [&log](int item) { return job(item, item == -2 ? 1 : 20, &log); })),
      std::runtime_error);
  // Item 1 still has most of its 20 ms to sleep when -2 fails, so the rethrow must wait for it.
  EXPECT_EQ(log.running, 0);
  EXPECT_EQ(std::count(log.events.begin(), log.events.end(), QStringLiteral("start 6")), 0);
}

TEST(TaskGroupTest, ChunksRunTogetherAndEachEndsBeforeTheNextStarts) {
  Log log;
  std::vector<int> items;
  for (int i = 0; i < 9; ++i)
    items.push_back(i);
  const auto results =
      test::runTask(TaskGroup::runInChunks(items, 4, [&log](int item) { return job(item, delayFor(item), &log); }));
  EXPECT_EQ(log.peak, 4);
  EXPECT_EQ(results, (std::vector<int>{0, 10, 20, 30, 40, 50, 60, 70, 80}));
  // Chunks {0..3}, {4..7}, {8}: every end of a chunk comes before any start of the next.
  auto position = [&log](const QString &event) {
    return std::find(log.events.begin(), log.events.end(), event) - log.events.begin();
  };
  for (int chunkStart : {4, 8}) {
    SCOPED_TRACE(chunkStart);
    // For chunk start 4 this compares the ends of 0 to 3, for 8 those of 4 to 7.
    for (int earlier = chunkStart - 4; earlier < chunkStart; ++earlier)
      EXPECT_LT(position(QStringLiteral("end %1").arg(earlier)), position(QStringLiteral("start %1").arg(chunkStart)));
  }
}

TEST(TaskGroupTest, ChunkFailureEndsItsChunkAndSkipsLaterChunks) {
  Log log;
  const std::vector<int> items{1, -2, 3, 4};
  EXPECT_THROW(test::runTask(TaskGroup::runInChunks(items, 2, [&log](int item) { return job(item, 5, &log); })),
               std::runtime_error);
  EXPECT_EQ(log.running, 0);
  EXPECT_EQ(std::count(log.events.begin(), log.events.end(), QStringLiteral("start 3")), 0);
}

TEST(TaskGroupTest, CapturingCoroutineLambdasStayAliveUntilTheirTasksEnd) {
  const std::vector<int> items{1, 2, 3};
  const QString suffix = QStringLiteral("!");
  // A coroutine lambda reads its captures from the closure object, not from the coroutine frame.
  // The suffix is used only after the sleep, so the closure must still exist then, while item, a
  // by-value parameter, lives in the frame.
  auto bounded = test::runTask(TaskGroup::runBounded(items, 2, [suffix](int item) -> QCoro::Task<QString> {
    co_await QCoro::sleepFor(5ms);
    co_return QString::number(item) + suffix;
  }));
  EXPECT_EQ(bounded, (std::vector<QString>{"1!", "2!", "3!"}));
  auto chunked = test::runTask(TaskGroup::runInChunks(items, 2, [suffix](int item) -> QCoro::Task<QString> {
    co_await QCoro::sleepFor(5ms);
    co_return QString::number(item) + suffix;
  }));
  EXPECT_EQ(chunked, bounded);
}

TEST(TaskGroupTest, VoidTasksAreSupported) {
  Log log;
  const std::vector<int> items{1, 2, 3, 4, 5};
  test::runTask(
      TaskGroup::runBounded(items, 2, [&log](int item) -> QCoro::Task<void> { co_await job(item, 3, &log); }));
  test::runTask(
      TaskGroup::runInChunks(items, 2, [&log](int item) -> QCoro::Task<void> { co_await job(item, 3, &log); }));
  EXPECT_EQ(log.peak, 2);
  // Two runs of five jobs, each logging a start and an end, make 20 events.
  EXPECT_EQ(log.events.size(), 20u);
}
