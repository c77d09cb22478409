// How long the main thread goes without running a precise timer while it is watched: what the
// interface would feel. "Busy" is the thread's CPU time within a gap, which a loaded machine's
// scheduling does not stretch.
#pragma once

#include "platform/Clock.h"

#include <QTimer>

#include <algorithm>
#include <chrono>

namespace zorvane::bench {

inline double milliseconds(std::chrono::nanoseconds duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

class MainThreadGaps {
public:
  // A tick every `interval`; 0 ticks on every turn of the event loop.
  explicit MainThreadGaps(std::chrono::milliseconds interval = std::chrono::milliseconds(1)) {
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(interval);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
  }
  // Watches from now on, forgetting what was seen before.
  void start() {
    m_longestGap = m_busyInLongestGap = m_longestBusy = {};
    m_lastTick = std::chrono::steady_clock::now();
    m_lastCpu = threadCpuTime();
    m_timer.start();
  }
  // Counts the gap in progress too.
  void stop() {
    tick();
    m_timer.stop();
  }
  std::chrono::nanoseconds longestGap() const { return m_longestGap; }
  // The thread's CPU time within the longest gap.
  std::chrono::nanoseconds busyInLongestGap() const { return m_busyInLongestGap; }
  // The most CPU time the thread spent within any one gap.
  std::chrono::nanoseconds longestBusy() const { return m_longestBusy; }

private:
  void tick() {
    const auto now = std::chrono::steady_clock::now();
    const std::chrono::nanoseconds cpu = threadCpuTime();
    const std::chrono::nanoseconds gap = now - m_lastTick;
    if (gap > m_longestGap) {
      m_longestGap = gap;
      m_busyInLongestGap = cpu - m_lastCpu;
    }
    m_longestBusy = std::max(m_longestBusy, cpu - m_lastCpu);
    m_lastTick = now;
    m_lastCpu = cpu;
  }

  QTimer m_timer;
  std::chrono::steady_clock::time_point m_lastTick;
  std::chrono::nanoseconds m_lastCpu{};
  std::chrono::nanoseconds m_longestGap{};
  std::chrono::nanoseconds m_busyInLongestGap{};
  std::chrono::nanoseconds m_longestBusy{};
};

} // namespace zorvane::bench
