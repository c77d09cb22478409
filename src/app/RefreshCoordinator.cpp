#include "app/RefreshCoordinator.h"

#include "platform/Logging.h"

#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>

ZORVANE_LOGGING_CATEGORY(lcRefresh, "refresh")

namespace zorvane {

struct RefreshCoordinator::State {
  Operation operation;
  const Clock *clock;
  Timers *timers;
  bool isRunning = false;
  bool hasPendingRefresh = false;
  std::optional<QDateTime> lastStartedAt;
  // Set while a postponed request waits; dropping it cancels the request.
  std::unique_ptr<Timers::Pending> deferredRefresh;
};

RefreshCoordinator::RefreshCoordinator(Operation operation, const Clock &clock, Timers &timers)
    : m_state(std::make_shared<State>(State{std::move(operation), &clock, &timers})) {}

RefreshCoordinator::~RefreshCoordinator() = default;

void RefreshCoordinator::requestRefresh() {
  request(m_state);
}

void RefreshCoordinator::request(const std::shared_ptr<State> &state) {
  if (state->isRunning) {
    state->hasPendingRefresh = true;
    return;
  }
  state->isRunning = true;
  // Started from the event loop, never inside the caller's own work.
  QTimer::singleShot(0, [state] { runRefreshes(state); });
}

void RefreshCoordinator::requestRefresh(double minimumInterval) {
  State &state = *m_state;
  if (!state.lastStartedAt) {
    request(m_state);
    return;
  }
  const double elapsed = double(state.lastStartedAt->msecsTo(state.clock->now())) / 1000.0;
  const double remaining = minimumInterval - elapsed;
  if (!(remaining > 0)) {
    request(m_state);
    return;
  }
  if (state.deferredRefresh)
    return; // the waiting request keeps its wake time
  // A timer holds at most INT_MAX milliseconds; only a clock set back weeks comes near it.
  const double milliseconds = std::min(std::ceil(remaining * 1000.0), double(std::numeric_limits<int>::max()));
  const auto delay = std::chrono::milliseconds(qint64(milliseconds));
  // The waiting request does not keep the coordinator alive.
  state.deferredRefresh = state.timers->start(delay, [weakState = std::weak_ptr<State>(m_state)] {
    const std::shared_ptr<State> state = weakState.lock();
    if (!state)
      return;
    state->deferredRefresh.reset();
    request(state);
  });
}

QCoro::Task<void> RefreshCoordinator::runRefreshes(std::shared_ptr<State> state) {
  do {
    state->hasPendingRefresh = false;
    state->lastStartedAt = state->clock->now();
    state->deferredRefresh.reset();
    // An operation must not throw; if one does, the run goes on as if it had ended.
    try {
      co_await state->operation();
    } catch (const std::exception &e) {
      qCWarning(lcRefresh, "A refresh ended by an error it threw: %s", e.what());
    } catch (...) {
      qCWarning(lcRefresh, "A refresh ended by an error it threw: an exception of an unknown type");
    }
  } while (state->hasPendingRefresh);
  state->isRunning = false;
}

bool RefreshCoordinator::isRunning() const {
  return m_state->isRunning;
}

bool RefreshCoordinator::hasPendingRefresh() const {
  return m_state->hasPendingRefresh;
}

bool RefreshCoordinator::hasDeferredRefresh() const {
  return m_state->deferredRefresh != nullptr;
}

std::optional<QDateTime> RefreshCoordinator::lastStartedAt() const {
  return m_state->lastStartedAt;
}

} // namespace zorvane
