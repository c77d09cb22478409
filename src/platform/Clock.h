#pragma once

#include <QDateTime>

#include <chrono>

namespace zorvane {

// The one source of "now"; tests substitute their own.
class Clock {
public:
  virtual ~Clock() = default;
  virtual QDateTime now() const = 0;
  // Time since boot with the time asleep included, for deadlines and durations: unlike now() it
  // never jumps when the wall clock is set. A clock that only tells the time counts from now().
  virtual std::chrono::milliseconds uptime() const { return std::chrono::milliseconds(now().toMSecsSinceEpoch()); }

  // The process-wide wall clock.
  static Clock &system();
};

class SystemClock final : public Clock {
public:
  QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
  // CLOCK_BOOTTIME: it keeps counting while the machine is suspended, where Qt's timers stop.
  std::chrono::milliseconds uptime() const override;
};

// The CPU time the calling thread has used: what a piece of work has cost,
// without the time a busy machine kept the thread waiting for a core.
std::chrono::nanoseconds threadCpuTime();
// The CPU time every thread of the process has used: work wherever it was handed to.
std::chrono::nanoseconds processCpuTime();

} // namespace zorvane
