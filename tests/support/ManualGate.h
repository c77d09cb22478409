#pragma once

#include <coroutine>
#include <utility>
#include <vector>

namespace zorvane::test {

// An awaitable that a test opens by hand: `co_await gate.wait()` suspends until
// open() (or at once when it is already open). open() resumes the waiting
// coroutines inside the call. reset() closes it again for the next round.
class ManualGate {
public:
  auto wait() {
    struct Awaiter {
      ManualGate *gate;
      bool await_ready() const noexcept { return gate->m_open; }
      void await_suspend(std::coroutine_handle<> handle) { gate->m_waiting.push_back(handle); }
      void await_resume() const noexcept {}
    };
    return Awaiter{this};
  }

  void open() {
    m_open = true;
    for (std::coroutine_handle<> handle : std::exchange(m_waiting, {}))
      handle.resume();
  }
  void reset() { m_open = false; }
  bool isOpen() const { return m_open; }
  std::size_t waiting() const { return m_waiting.size(); }

private:
  bool m_open = false;
  std::vector<std::coroutine_handle<>> m_waiting;
};

} // namespace zorvane::test
