#pragma once

#include <QtGlobal>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>

class QCoreApplication;

namespace zorvane {

// A flag that one side raises and the waits of the other side observe. QCoro
// tasks cannot be cancelled, so a long wait takes one of these and ends early
// when it is raised. Shared by pointer between the two sides. It is raised and
// observed on one thread; work on other threads may read it.
class Cancellation {
public:
  using Observer = std::function<void()>;

  Cancellation() = default;
  Cancellation(const Cancellation &) = delete;
  Cancellation &operator=(const Cancellation &) = delete;

  // Raised when the application quits: when its event loop has ended, at the
  // latest when the application object goes away. The process waits for the
  // threads of the shared pool before it ends, so long work there asks this,
  // on any thread. Rises only for an application that raiseWhenQuitting armed.
  static const Cancellation &applicationQuitting();
  // Arms applicationQuitting for `application`: once, where the application starts.
  static void raiseWhenQuitting(QCoreApplication &application);

  bool isCancelled() const { return m_cancelled.load(std::memory_order_relaxed); }

  // Runs every observer once, in the order they were added; later calls do nothing. An observer
  // may forget others (they do not run then) or destroy the flag (the others still run).
  void cancel();

  // Runs `observer` when cancelled (at once when already cancelled). The id forgets it again.
  // Watching leaves the flag as it is, so the shared quitting flag can be watched too.
  quint64 observe(Observer observer) const;
  void forget(quint64 id) const;

private:
  using Observers = std::map<quint64, Observer>;

  std::atomic<bool> m_cancelled{false};
  mutable quint64 m_nextId = 0;
  // Shared with a cancel() under way, which an observer may outlive the flag in.
  const std::shared_ptr<Observers> m_observers = std::make_shared<Observers>();
};

// What an operation throws when its cancellation ended it.
class OperationCancelled : public std::runtime_error {
public:
  OperationCancelled() : std::runtime_error("The operation was cancelled.") {}
};

// Throws OperationCancelled when `cancellation` is set and raised.
inline void throwIfCancelled(const std::shared_ptr<Cancellation> &cancellation) {
  if (cancellation && cancellation->isCancelled())
    throw OperationCancelled();
}

} // namespace zorvane
