// A stop check for CODEOWNERS work that never stops it, and measures the longest stretch of the
// work's CPU time without a check: how long quitting waits for that work. Used on the thread that
// does the work; the CODEOWNERS tests and benchmarks share it.
#pragma once

#include "github/following/CodeOwners.h"
#include "platform/Clock.h"

#include <algorithm>
#include <chrono>

namespace zorvane::test {

class StopCheckStretch {
public:
  CodeOwners::Stop stop() {
    return [this] {
      check();
      return false;
    };
  }

  // The longest stretch, the one from the last check to now included.
  std::chrono::nanoseconds longest() {
    check();
    return m_longest;
  }

private:
  void check() {
    const std::chrono::nanoseconds now = threadCpuTime();
    m_longest = std::max(m_longest, now - m_last);
    m_last = now;
  }

  std::chrono::nanoseconds m_last = threadCpuTime();
  std::chrono::nanoseconds m_longest{};
};

} // namespace zorvane::test
