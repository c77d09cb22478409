#pragma once

#include "platform/Clock.h"
#include "platform/Timers.h"

#include <QCoroTask>
#include <QDateTime>

#include <functional>
#include <memory>
#include <optional>

namespace zorvane {

// Turns refresh requests from every source (timer, event hints, notification polls, the popover,
// settings) into refreshes that never overlap: one runs at a time, requests made meanwhile collapse
// into one pending successor, and a request with a minimum interval waits until that interval has
// passed since the last start, at most one such request waiting.
//
// Lives on the main thread. The running refresh keeps the coordinator's state alive; a postponed
// request does not, and does nothing when it wakes after the coordinator is gone.
class RefreshCoordinator {
public:
  // The refresh; it cannot fail.
  using Operation = std::function<QCoro::Task<void>()>;

  // The clock and the timers must outlive the coordinator.
  explicit RefreshCoordinator(Operation operation, const Clock &clock = Clock::system(),
                              Timers &timers = Timers::system());
  ~RefreshCoordinator();
  RefreshCoordinator(const RefreshCoordinator &) = delete;
  RefreshCoordinator &operator=(const RefreshCoordinator &) = delete;

  // Starts a refresh from the event loop, or marks one pending when one runs.
  void requestRefresh();
  // As requestRefresh(), unless fewer than `minimumInterval` seconds have passed since the last
  // refresh started: then the request is postponed until they have.
  void requestRefresh(double minimumInterval);

  bool isRunning() const;
  bool hasPendingRefresh() const;
  bool hasDeferredRefresh() const;
  std::optional<QDateTime> lastStartedAt() const;

private:
  struct State;
  static void request(const std::shared_ptr<State> &state);
  static QCoro::Task<void> runRefreshes(std::shared_ptr<State> state);

  std::shared_ptr<State> m_state;
};

} // namespace zorvane
