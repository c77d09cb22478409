#pragma once

#include "platform/Cancellation.h"
#include "platform/Clock.h"

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>

namespace zorvane {

// The one source of waiting, beside the one source of "now" (Clock): tests
// substitute a timeline they move by hand, so long delays run in no time.
class Timers {
public:
  // A call that has not happened yet; destroying it cancels the call.
  class Pending {
  public:
    virtual ~Pending() = default;
  };

  virtual ~Timers() = default;

  // Calls `fire` once on the event loop after `delay`, unless the result is destroyed first.
  virtual std::unique_ptr<Pending> start(std::chrono::milliseconds delay, std::function<void()> fire) = 0;

  // Calls `fire` every `interval`, the first time one interval from now, until the result is
  // destroyed (also from inside `fire`). The timers must outlive the result.
  std::unique_ptr<Pending> repeat(std::chrono::milliseconds interval, std::function<void()> fire);

  // Waits for `delay`: true when it ran out, false when `cancellation` was
  // raised first (or already had been). The timers must outlive the wait.
  QCoro::Task<bool> sleep(std::chrono::milliseconds delay, std::shared_ptr<Cancellation> cancellation = nullptr);

  // Called when the machine has woken from sleep: timers whose clock stood still meanwhile run
  // what fell due at once and keep the rest to its deadline. Nothing to do for others.
  virtual void rearmAfterWake() {}

  // Qt's precise timers, with deadlines on the clock that counts time asleep.
  static Timers &system();
};

// Timers whose deadlines are kept on `clock`'s uptime, over `timers` whose own clock may stand
// still while the machine sleeps (Qt's do, on Linux): without a re-arm on wake, a delay that spans
// a suspend would end late by the length of the suspend. Both must outlive this.
class SleepAwareTimers final : public Timers {
public:
  SleepAwareTimers(Timers &timers, const Clock &clock);
  ~SleepAwareTimers() override;
  SleepAwareTimers(const SleepAwareTimers &) = delete;
  SleepAwareTimers &operator=(const SleepAwareTimers &) = delete;

  std::unique_ptr<Pending> start(std::chrono::milliseconds delay, std::function<void()> fire) override;
  // Overdue calls run at once, in deadline order; the others keep their deadline.
  void rearmAfterWake() override;

private:
  struct Registry;
  class Handle;
  std::shared_ptr<Registry> m_registry;
};

} // namespace zorvane
