#pragma once

#include "platform/Cancellation.h"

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

  // Qt's precise timers.
  static Timers &system();
};

} // namespace zorvane
