/*
 * Reads the system's boot-time and CPU-time clocks and returns them as chrono durations, and holds
 * the one SystemClock that the process shares.
 */
#include "platform/Clock.h"

#include <time.h>

namespace zorvane {

std::chrono::milliseconds SystemClock::uptime() const {
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  // The cast drops the fraction: 2 s and 3,999,999 ns give 2003 ms.
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::seconds(now.tv_sec) +
                                                               std::chrono::nanoseconds(now.tv_nsec));
}

namespace {

std::chrono::nanoseconds cpuTime(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

} // namespace

std::chrono::nanoseconds threadCpuTime() {
  return cpuTime(CLOCK_THREAD_CPUTIME_ID);
}

std::chrono::nanoseconds processCpuTime() {
  return cpuTime(CLOCK_PROCESS_CPUTIME_ID);
}

Clock &Clock::system() {
  static SystemClock clock;
  return clock;
}

} // namespace zorvane
