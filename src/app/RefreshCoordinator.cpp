#include "app/RefreshCoordinator.h"

#include <QCoroTimer>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace zorvane {

struct RefreshCoordinator::State {
  Operation operation;
  const Clock *clock;
  Sleeper sleeper;
  bool isRunning = false;
  bool hasPendingRefresh = false;
  std::optional<QDateTime> lastStartedAt;
  // Set while a postponed request waits; raising the flag cancels it.
  std::shared_ptr<bool> deferredRefresh;
};

RefreshCoordinator::RefreshCoordinator(Operation operation, const Clock &clock, Sleeper sleeper)
    : m_state(std::make_shared<State>(State{std::move(operation), &clock, std::move(sleeper)})) {}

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
  auto cancelled = std::make_shared<bool>(false);
  state.deferredRefresh = cancelled;
  // A timer holds at most INT_MAX milliseconds; only a clock set back weeks comes near it.
  const double milliseconds = std::min(std::ceil(remaining * 1000.0), double(std::numeric_limits<int>::max()));
  const auto delay = std::chrono::milliseconds(qint64(milliseconds));
  sleepThenFire(m_state, std::move(cancelled), delay);
}

QCoro::Task<void> RefreshCoordinator::sleepThenFire(std::weak_ptr<State> weakState, std::shared_ptr<bool> cancelled,
                                                    std::chrono::milliseconds delay) {
  Sleeper sleeper;
  if (auto state = weakState.lock())
    sleeper = state->sleeper;
  if (sleeper)
    co_await sleeper(delay);
  if (*cancelled)
    co_return;
  const std::shared_ptr<State> state = weakState.lock();
  if (!state)
    co_return;
  state->deferredRefresh.reset();
  request(state);
}

QCoro::Task<void> RefreshCoordinator::runRefreshes(std::shared_ptr<State> state) {
  do {
    state->hasPendingRefresh = false;
    state->lastStartedAt = state->clock->now();
    if (state->deferredRefresh) {
      *state->deferredRefresh = true;
      state->deferredRefresh.reset();
    }
    try {
      co_await state->operation();
    } catch (...) {
      // An operation must not throw; if one does, the run goes on as if it had ended.
    }
  } while (state->hasPendingRefresh);
  state->isRunning = false;
}

QCoro::Task<void> RefreshCoordinator::preciseSleep(std::chrono::milliseconds duration) {
  // Qt's default coarse timers may fire about 5% early.
  QTimer timer;
  timer.setTimerType(Qt::PreciseTimer);
  timer.setSingleShot(true);
  timer.start(duration);
  co_await timer;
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
