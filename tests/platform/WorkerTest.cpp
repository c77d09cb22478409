/*
 * Checks that work given to onWorker() runs on another thread while the main loop keeps turning,
 * and that its value or exception reaches the awaiting coroutine. A semaphore released by a
 * main-loop timer proves that the loop was not blocked meanwhile.
 */
#include "platform/Worker.h"

#include <QSemaphore>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include "support/RunTask.h"

#include <stdexcept>

using namespace zorvane;

namespace {

struct Outcome {
  int value = 0;
  bool workOffMainThread = false;
  bool resumedOnMainThread = false;
};

// The work holds on until the main loop has turned while it runs.
QCoro::Task<Outcome> waitForTheMainLoop(std::shared_ptr<QSemaphore> turned) {
  auto work = [turned] {
    const bool offMain = QThread::currentThread() != QCoreApplication::instance()->thread();
    // On the main thread nothing could release it: give up rather than hang.
    const bool loopTurned = offMain && turned->tryAcquire(1, 60000);
    return Outcome{loopTurned ? 42 : -1, offMain, false};
  };
  Completion<Outcome> running = onWorker(work);
  Outcome outcome = co_await running;
  outcome.resumedOnMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
  co_return outcome;
}

QCoro::Task<int> failOnWorker() {
  // The return type is spelled out because a body that only throws would be deduced as void.
  auto work = []() -> int { throw std::runtime_error("no answer"); };
  Completion<int> running = onWorker(work);
  const int value = co_await running;
  co_return value;
}

} // namespace

TEST(Worker, WorkRunsOffTheMainLoopAndItsResultComesBackOnIt) {
  auto turned = std::make_shared<QSemaphore>();
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [turned] { turned->release(); });
  // A zero interval fires whenever the loop turns, which releases the waiting work.
  tick.start(0);
  // Longer than the work's 60 s wait, so a blocked loop shows up as -1 instead of a timeout here.
  const Outcome outcome = test::runTask(waitForTheMainLoop(turned), std::chrono::seconds(120));
  EXPECT_TRUE(outcome.workOffMainThread);
  EXPECT_EQ(outcome.value, 42) << "the main loop turned while the work ran";
  EXPECT_TRUE(outcome.resumedOnMainThread);
}

TEST(Worker, WhatTheWorkThrowsReachesTheAwaiter) {
  try {
    test::runTask(failOnWorker());
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error &error) {
    EXPECT_STREQ(error.what(), "no answer");
  }
}
