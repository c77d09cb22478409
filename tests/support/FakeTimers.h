#pragma once

#include "platform/Timers.h"

#include "support/FakeClock.h"

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace zorvane::test {

// A timeline that moves only when a test advances it; the clock, when given,
// moves with it. Calls that fall due run in due order, inside advance().
class FakeTimers final : public Timers {
public:
  explicit FakeTimers(FakeClock *clock = nullptr) : m_clock(clock) {}

  std::unique_ptr<Pending> start(std::chrono::milliseconds delay, std::function<void()> fire) override {
    const quint64 id = ++m_registry->nextId;
    ++m_started;
    m_registry->entries.emplace(id, Entry{m_now + delay, delay, std::move(fire)});
    return std::make_unique<Handle>(m_registry, id);
  }

  void advance(std::chrono::milliseconds duration) {
    const auto target = m_now + duration;
    for (;;) {
      auto &entries = m_registry->entries;
      auto next = std::min_element(entries.begin(), entries.end(), [](const auto &a, const auto &b) {
        return a.second.due < b.second.due || (a.second.due == b.second.due && a.first < b.first);
      });
      if (next == entries.end() || next->second.due > target)
        break;
      moveTo(next->second.due);
      std::function<void()> fire = std::move(next->second.fire);
      entries.erase(next);
      fire();
    }
    moveTo(target);
  }

  // The delays of the calls still pending, in the order they were started.
  std::vector<std::chrono::milliseconds> pending() const {
    std::vector<std::chrono::milliseconds> delays;
    for (const auto &[id, entry] : m_registry->entries)
      delays.push_back(entry.delay);
    return delays;
  }

  std::chrono::milliseconds elapsed() const { return m_now; }
  // How many calls were ever started.
  int started() const { return m_started; }

private:
  struct Entry {
    std::chrono::milliseconds due;
    std::chrono::milliseconds delay;
    std::function<void()> fire;
  };
  struct Registry {
    std::map<quint64, Entry> entries;
    quint64 nextId = 0;
  };
  class Handle final : public Pending {
  public:
    Handle(std::weak_ptr<Registry> registry, quint64 id) : m_registry(std::move(registry)), m_id(id) {}
    ~Handle() override {
      if (auto registry = m_registry.lock())
        registry->entries.erase(m_id);
    }

  private:
    std::weak_ptr<Registry> m_registry;
    quint64 m_id;
  };

  void moveTo(std::chrono::milliseconds time) {
    if (m_clock)
      m_clock->advanceMs((time - m_now).count());
    m_now = time;
  }

  FakeClock *m_clock;
  std::chrono::milliseconds m_now{0};
  int m_started = 0;
  std::shared_ptr<Registry> m_registry = std::make_shared<Registry>();
};

} // namespace zorvane::test
