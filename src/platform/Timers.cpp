/*
 * Builds one-shot calls, repeats and cancellable coroutine sleeps on a single primitive, `start`,
 * whose result cancels the call when destroyed. At the bottom a single-shot QTimer does the
 * waiting; SleepAwareTimers wraps it and records each call with a deadline on the clock, so that a
 * wake can start it again with the time really left. Repeats and sleeps go through the virtual
 * `start`, so they are re-armed as well. Callbacks hold shared state weakly and do nothing once
 * its owner is gone.
 */
#include "platform/Timers.h"

#include "platform/Completion.h"

#include <QTimer>

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <vector>

namespace zorvane {

namespace {

class QtPending final : public Timers::Pending {
public:
  QtPending(std::chrono::milliseconds delay, std::function<void()> fire) : m_timer(new QTimer) {
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(m_timer, &QTimer::timeout, m_timer, std::move(fire));
    // A negative delay becomes 0, and 30 days (2,592,000,000 ms) becomes 2,147,483,647 ms, just
    // under 25 days.
    const auto limit = std::chrono::milliseconds(std::numeric_limits<int>::max());
    m_timer->start(std::clamp(delay, std::chrono::milliseconds(0), limit));
  }
  ~QtPending() override {
    // Later, in case this is destroyed from inside the timer's own signal.
    m_timer->stop();
    m_timer->deleteLater();
  }
  QtPending(const QtPending &) = delete;
  QtPending &operator=(const QtPending &) = delete;

private:
  QTimer *m_timer;
};

class QtTimers final : public Timers {
public:
  std::unique_ptr<Pending> start(std::chrono::milliseconds delay, std::function<void()> fire) override {
    return std::make_unique<QtPending>(delay, std::move(fire));
  }
};

class Repeating final : public Timers::Pending {
public:
  Repeating(Timers *timers, std::chrono::milliseconds interval, std::function<void()> fire)
      : m_state(std::make_shared<State>(State{timers, interval, std::move(fire), nullptr})) {
    arm(m_state);
  }

private:
  struct State {
    Timers *timers;
    std::chrono::milliseconds interval;
    std::function<void()> fire;
    std::unique_ptr<Timers::Pending> next;
  };

  static void arm(const std::shared_ptr<State> &state) {
    // The state owns `next`, so a strong pointer in the callback could keep the state alive
    // through itself, and destroying the Repeating would no longer stop it.
    state->next = state->timers->start(state->interval, [weak = std::weak_ptr<State>(state)] {
      const std::shared_ptr<State> alive = weak.lock();
      if (!alive)
        return;
      // Re-armed first, so the next firing keeps its rhythm whatever `fire` does.
      arm(alive);
      // `alive` keeps the state until this returns, so `fire` may destroy the Repeating; the call
      // just armed is then dropped with the state.
      alive->fire();
    });
  }

  std::shared_ptr<State> m_state;
};

QCoro::Task<bool> sleepOn(Timers *timers, std::chrono::milliseconds delay, std::shared_ptr<Cancellation> cancellation) {
  if (cancellation && cancellation->isCancelled())
    co_return false;
  Completion<bool> done;
  std::unique_ptr<Timers::Pending> pending = timers->start(delay, [done]() mutable { done.resolve(true); });
  std::optional<quint64> observer;
  if (cancellation)
    observer = cancellation->observe([done, &pending]() mutable {
      pending.reset();
      done.resolve(false);
    });
  const bool elapsed = co_await done;
  // The observer refers to `pending` in this coroutine's frame, so it must be gone before the
  // frame is.
  if (observer)
    cancellation->forget(*observer);
  pending.reset();
  co_return elapsed;
}

} // namespace

QCoro::Task<bool> Timers::sleep(std::chrono::milliseconds delay, std::shared_ptr<Cancellation> cancellation) {
  return sleepOn(this, delay, std::move(cancellation));
}

std::unique_ptr<Timers::Pending> Timers::repeat(std::chrono::milliseconds interval, std::function<void()> fire) {
  return std::make_unique<Repeating>(this, interval, std::move(fire));
}

Timers &Timers::system() {
  // Declared first, so it is destroyed last: `timers` keeps a pointer to it.
  static QtTimers qtTimers;
  static SleepAwareTimers timers(qtTimers, Clock::system());
  return timers;
}

struct SleepAwareTimers::Registry {
  struct Entry {
    std::chrono::milliseconds deadline;
    std::function<void()> fire;
    // The call on the underlying timers; replaced by a re-arm.
    std::unique_ptr<Timers::Pending> armed;
  };

  Timers *timers;
  const Clock *clock;
  std::map<quint64, Entry> entries;
  quint64 nextId = 0;

  // Needs the entry to be in the map already, as `at` throws otherwise. Assigning `armed` destroys
  // the earlier underlying call, which cancels it.
  static void arm(const std::shared_ptr<Registry> &registry, quint64 id, std::chrono::milliseconds delay) {
    registry->entries.at(id).armed =
        registry->timers->start(delay, [weak = std::weak_ptr<Registry>(registry), id] {
          const std::shared_ptr<Registry> alive = weak.lock();
          if (!alive)
            return;
          const auto found = alive->entries.find(id);
          if (found == alive->entries.end())
            return;
          // Out of the registry before it runs, and its underlying call let go only after.
          Entry entry = std::move(found->second);
          // With the entry gone, `fire` may destroy its own handle, whose erase then finds
          // nothing.
          alive->entries.erase(found);
          entry.fire();
        });
  }
};

class SleepAwareTimers::Handle final : public Timers::Pending {
public:
  Handle(std::weak_ptr<Registry> registry, quint64 id) : m_registry(std::move(registry)), m_id(id) {}
  ~Handle() override {
    if (const auto registry = m_registry.lock())
      registry->entries.erase(m_id);
  }
  Handle(const Handle &) = delete;
  Handle &operator=(const Handle &) = delete;

private:
  std::weak_ptr<Registry> m_registry;
  quint64 m_id;
};

SleepAwareTimers::SleepAwareTimers(Timers &timers, const Clock &clock)
    : m_registry(std::make_shared<Registry>(Registry{&timers, &clock, {}})) {}

SleepAwareTimers::~SleepAwareTimers() = default;

std::unique_ptr<Timers::Pending> SleepAwareTimers::start(std::chrono::milliseconds delay, std::function<void()> fire) {
  // Ids only count up, so a handle kept after its call has run doesn't cancel a later one.
  const quint64 id = ++m_registry->nextId;
  m_registry->entries.emplace(id, Registry::Entry{m_registry->clock->uptime() + delay, std::move(fire), nullptr});
  Registry::arm(m_registry, id, delay);
  return std::make_unique<Handle>(m_registry, id);
}

void SleepAwareTimers::rearmAfterWake() {
  const std::chrono::milliseconds now = m_registry->clock->uptime();
  std::vector<std::pair<std::chrono::milliseconds, quint64>> byDeadline;
  for (const auto &[id, entry] : m_registry->entries)
    byDeadline.emplace_back(entry.deadline, id);
  // Pairs sort by deadline, then by id, so calls due at the same moment are armed in the order
  // they were started.
  std::sort(byDeadline.begin(), byDeadline.end());
  // A 60 s delay started at uptime 100 s is due at 160 s: on a wake at 130 s it is armed for 30 s,
  // at 200 s for 0.
  for (const auto &[deadline, id] : byDeadline)
    Registry::arm(m_registry, id, std::max(deadline - now, std::chrono::milliseconds(0)));
}

} // namespace zorvane
