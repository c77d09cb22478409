/*
 * Checks cancellation flags, awaitable outcomes and timers, mostly on a fake timeline that moves
 * only when a test advances it. Coroutines resume from the event loop, so tests that await a
 * result spin the loop before reading it. A sleep yields true when it runs out and false when it
 * is cancelled. The sleep-aware timers get a clock of their own beside the underlying timers, so a
 * test can move one without the other.
 */
#include "platform/Timers.h"
#include "platform/Cancellation.h"
#include "platform/Completion.h"

#include <QTest>

#include <gtest/gtest.h>

#include "support/FakeTimers.h"
#include "support/Patience.h"
#include "support/RunTask.h"

using namespace zorvane;
using namespace std::chrono_literals;
using test::FakeTimers;

namespace {

// Writes through `out` only when the sleep ends, so an empty optional means still sleeping, apart
// from true or false. `out` must outlive the task.
QCoro::Task<> record(QCoro::Task<bool> sleep, std::optional<bool> *out) {
  *out = co_await sleep;
}

} // namespace

TEST(Cancellation, ObserversRunOnceInOrderAndLateObserversAtOnce) {
  Cancellation cancellation;
  std::vector<int> calls;
  cancellation.observe([&] { calls.push_back(1); });
  const quint64 forgotten = cancellation.observe([&] { calls.push_back(2); });
  cancellation.observe([&] { calls.push_back(3); });
  cancellation.forget(forgotten);
  cancellation.cancel();
  cancellation.cancel();
  // The second cancel() adds nothing: each remaining observer ran once, and the forgotten one left
  // no gap in the order.
  EXPECT_EQ(calls, (std::vector<int>{1, 3}));
  cancellation.observe([&] { calls.push_back(4); });
  EXPECT_EQ(calls, (std::vector<int>{1, 3, 4}));
}

// An observer may forget the ones after it (as a transport it destroys forgets its own), and may
// destroy the flag itself; those it forgot do not run, the others still do.
TEST(Cancellation, ObserversForgottenOrDestroyedDuringTheCancelAreLeftAlone) {
  auto cancellation = std::make_unique<Cancellation>();
  std::vector<int> calls;
  quint64 later = 0;
  cancellation->observe([&] {
    calls.push_back(1);
    // `later` is captured by reference because its id is assigned only after this observer is
    // registered; by the time of the cancel it names the second observer.
    cancellation->forget(later);
  });
  later = cancellation->observe([&] { calls.push_back(2); });
  cancellation->observe([&] {
    calls.push_back(3);
    // Destroys the flag while its cancel() is still running, so cancel() must not depend on the
    // object after calling an observer, yet still has to reach the fourth.
    cancellation.reset();
  });
  cancellation->observe([&] { calls.push_back(4); });
  Cancellation *raised = cancellation.get();
  raised->cancel();
  EXPECT_EQ(calls, (std::vector<int>{1, 3, 4}));
}

TEST(Completion, WaiterResumesOnALaterTurnAndFirstOutcomeWins) {
  Completion<int> completion;
  std::optional<int> got;
  auto waiter = [](Completion<int> c, std::optional<int> *out) -> QCoro::Task<> { *out = co_await c; };
  // QCoro tasks start eagerly, so the waiter is already suspended before resolve(). It awaits a
  // copy, which works only because copies of a Completion share one outcome.
  QCoro::Task<> task = waiter(completion, &got);
  completion.resolve(7);
  completion.resolve(8);
  completion.fail(std::make_exception_ptr(std::runtime_error("late")));
  EXPECT_FALSE(got) << "resumed inside resolve()";
  EXPECT_TRUE(QTest::qWaitFor([&] { return got.has_value(); }, test::patience));
  EXPECT_EQ(got, 7);
}

TEST(Timers, FakeSleepEndsWhenTheTimelineReachesIt) {
  test::FakeClock clock;
  FakeTimers timers(&clock);
  const QDateTime start = clock.now();
  std::optional<bool> result;
  QCoro::Task<> task = record(timers.sleep(1500ms), &result);
  EXPECT_EQ(timers.pending(), (std::vector<std::chrono::milliseconds>{1500ms}));
  timers.advance(1499ms);
  // Gives a sleep that ended too early the chance to resume, or the check below would pass for the
  // wrong reason.
  QCoreApplication::processEvents();
  EXPECT_FALSE(result);
  timers.advance(1ms);
  EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, test::patience));
  EXPECT_EQ(result, true);
  EXPECT_TRUE(timers.pending().empty());
  EXPECT_EQ(clock.now(), start.addMSecs(1500));
}

TEST(Timers, CancelledSleepEndsAtOnceAndLeavesNothingPending) {
  FakeTimers timers;
  auto cancellation = std::make_shared<Cancellation>();
  std::optional<bool> result;
  QCoro::Task<> task = record(timers.sleep(60s, cancellation), &result);
  cancellation->cancel();
  // Checked without turning the loop: cancel() itself must drop the timer, even though the
  // waiter's result may come later.
  EXPECT_TRUE(timers.pending().empty());
  EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, test::patience));
  EXPECT_EQ(result, false);

  // Already cancelled: no timer at all.
  EXPECT_EQ(test::runTask(timers.sleep(60s, cancellation)), false);
  EXPECT_TRUE(timers.pending().empty());
}

TEST(Timers, FakeCallsFireInDueOrder) {
  FakeTimers timers;
  std::vector<int> fired;
  auto a = timers.start(30ms, [&] { fired.push_back(30); });
  auto b = timers.start(10ms, [&] { fired.push_back(10); });
  auto c = timers.start(20ms, [&] { fired.push_back(20); });
  // A handle owns its call. The 20 ms call goes with `c`, while `a` and `b` must stay in scope
  // until the advance.
  c.reset();
  timers.advance(100ms);
  EXPECT_EQ(fired, (std::vector<int>{10, 30}));
}

TEST(Timers, RepeatingCallsKeepTheirRhythmUntilTheHandleGoes) {
  FakeTimers timers;
  std::vector<std::chrono::milliseconds> fired;
  auto repeating = timers.repeat(60ms, [&] { fired.push_back(timers.elapsed()); });
  timers.advance(59ms);
  EXPECT_TRUE(fired.empty());
  // Moves the timeline from 59 ms to 189 ms, past 60, 120 and 180 but short of 240. Each call sees
  // its own due time in elapsed(), so the advance stops at each instead of jumping to the end.
  timers.advance(130ms);
  EXPECT_EQ(fired, (std::vector<std::chrono::milliseconds>{60ms, 120ms, 180ms}));
  repeating.reset();
  timers.advance(1s);
  EXPECT_EQ(fired.size(), 3u);
  EXPECT_TRUE(timers.pending().empty());

  // A call may end its own repetition.
  std::unique_ptr<Timers::Pending> selfEnding;
  int calls = 0;
  selfEnding = timers.repeat(10ms, [&] {
    ++calls;
    // Destroys the handle from inside its own callback. The 100 ms advance has room for ten
    // firings, so a count of one shows that the repetition stopped.
    selfEnding.reset();
  });
  timers.advance(100ms);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(timers.pending().empty());
}

// The underlying timers stand still while the machine sleeps; the clock's uptime runs on. A
// suspend is the clock moving alone.
TEST(SleepAwareTimers, AfterAWakeWhatFellDueRunsAtOnceAndTheRestKeepsItsDeadline) {
  test::FakeClock clock;
  FakeTimers underlying(&clock);
  SleepAwareTimers timers(underlying, clock);
  std::vector<QString> fired;
  auto tenSeconds = timers.start(10s, [&] { fired.push_back("10s"); });
  auto fiveSeconds = timers.start(5s, [&] { fired.push_back("5s"); });
  auto minute = timers.start(60s, [&] { fired.push_back("60s"); });
  auto cancelled = timers.start(1s, [&] { fired.push_back("cancelled"); });
  auto repeating = timers.repeat(30s, [&] { fired.push_back("every 30s"); });
  cancelled.reset();

  // Uptime now reads 45 s while the underlying timeline is still at 0 s, so by uptime the 5 s, 10
  // s and 30 s calls are overdue and the 60 s call has 15 s left.
  clock.advance(45); // asleep
  underlying.advance(0ms);
  EXPECT_TRUE(fired.empty()) << "nothing notices the sleep without a wake";

  timers.rearmAfterWake();
  EXPECT_TRUE(fired.empty()) << "the overdue calls run from the event loop, not inside the re-arm";
  underlying.advance(0ms);
  EXPECT_EQ(fired, (std::vector<QString>{"5s", "10s", "every 30s"})) << "in deadline order, each once";
  // Uptime 59 s, one second short of the 60 s deadline.
  underlying.advance(14s);
  EXPECT_EQ(fired.size(), 3u);
  underlying.advance(1s);
  EXPECT_EQ(fired.back(), "60s") << "on its own deadline";
  // The overdue repetition fired at uptime 45 s, so its next turn is at 75 s; this stops at 74 s.
  underlying.advance(14s);
  EXPECT_EQ(fired.size(), 4u);
  underlying.advance(1s);
  EXPECT_EQ(fired.back(), "every 30s") << "a full interval after the overdue firing";

  // A wake with nothing overdue changes nothing.
  const std::vector<std::chrono::milliseconds> before = underlying.pending();
  // Only the repetition is left, 30 s away, and re-arming must not shift it.
  timers.rearmAfterWake();
  EXPECT_EQ(underlying.pending(), before);
  repeating.reset();
  EXPECT_TRUE(underlying.pending().empty());
}

TEST(Timers, SystemSleepRunsOnQtTimers) {
  EXPECT_EQ(test::runTask(Timers::system().sleep(5ms)), true);
  auto cancellation = std::make_shared<Cancellation>();
  std::optional<bool> result;
  QCoro::Task<> task = record(Timers::system().sleep(600s, cancellation), &result);
  cancellation->cancel();
  EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, test::patience));
  EXPECT_EQ(result, false);
}
