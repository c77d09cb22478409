#pragma once

#include <QtGlobal>

#include <functional>
#include <map>

namespace zorvane {

// A flag that one side raises and the waits of the other side observe. QCoro
// tasks cannot be cancelled, so a long wait takes one of these and ends early
// when it is raised. Shared by pointer between the two sides.
class Cancellation {
public:
  using Observer = std::function<void()>;

  Cancellation() = default;
  Cancellation(const Cancellation &) = delete;
  Cancellation &operator=(const Cancellation &) = delete;

  bool isCancelled() const { return m_cancelled; }

  // Runs every observer once, in the order they were added; later calls do nothing.
  void cancel();

  // Runs `observer` when cancelled (at once when already cancelled). The id forgets it again.
  quint64 observe(Observer observer);
  void forget(quint64 id);

private:
  bool m_cancelled = false;
  quint64 m_nextId = 0;
  std::map<quint64, Observer> m_observers;
};

} // namespace zorvane
