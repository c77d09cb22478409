#pragma once

#include "support/XTestInput.h"

#include <QPoint>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace zorvane::test {

// Left clicks at `places` in turn, about `perSecond` of them a second, from a thread of its own
// until it goes: input that keeps coming whatever the test's thread is doing meanwhile.
class ClickStream {
public:
  ClickStream(std::vector<QPoint> places, int perSecond)
      : m_thread([this, places = std::move(places), perSecond] { run(places, perSecond); }) {}
  ~ClickStream() {
    m_stop = true;
    m_thread.join();
  }
  ClickStream(const ClickStream &) = delete;
  ClickStream &operator=(const ClickStream &) = delete;

  // The clicks the server has handled so far.
  int count() const { return m_clicks.load(); }

private:
  void run(const std::vector<QPoint> &places, int perSecond) {
    XTestInput input;
    const auto interval = std::chrono::microseconds(1'000'000 / perSecond);
    auto next = std::chrono::steady_clock::now();
    for (std::size_t i = 0; !m_stop; ++i) {
      input.click(places[i % places.size()]);
      ++m_clicks;
      // A stream held up (a loaded machine) goes on at its pace, not in a burst.
      next = std::max(next + interval, std::chrono::steady_clock::now());
      std::this_thread::sleep_until(next);
    }
  }

  std::atomic<bool> m_stop{false};
  std::atomic<int> m_clicks{0};
  std::thread m_thread;
};

} // namespace zorvane::test
