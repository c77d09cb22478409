#pragma once

#include <QCoroTask>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace zorvane {

// One run of an operation shared by every caller that asks while it is in flight: the first caller
// starts it, later ones wait for it, and all get its value or its exception. A caller after the run
// has ended starts a new one. Main thread only.
template <class T> class SingleFlight {
public:
  using Operation = std::function<QCoro::Task<T>()>;

  // `operation` is called only when no run is in flight.
  QCoro::Task<T> run(Operation operation) { return join(m_state, std::move(operation)); }

  bool isRunning() const { return m_state->current != nullptr; }

private:
  struct Flight {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    std::vector<std::coroutine_handle<>> waiters;
  };
  struct State {
    std::shared_ptr<Flight> current;
  };
  struct Wait {
    std::shared_ptr<Flight> flight;
    bool await_ready() const noexcept { return flight->done; }
    void await_suspend(std::coroutine_handle<> handle) { flight->waiters.push_back(handle); }
    void await_resume() const noexcept {}
  };

  static QCoro::Task<T> join(std::shared_ptr<State> state, Operation operation) {
    if (std::shared_ptr<Flight> flight = state->current) {
      // Named: GCC 12 destroys an awaiter temporary that owns something twice.
      Wait wait{flight};
      co_await wait;
      if (flight->error)
        std::rethrow_exception(flight->error);
      // A copy: QCoro's co_return moves from an lvalue it is given.
      T value = *flight->value;
      co_return value;
    }
    auto flight = std::make_shared<Flight>();
    state->current = flight;
    try {
      T value = co_await operation();
      flight->value.emplace(std::move(value));
    } catch (...) {
      flight->error = std::current_exception();
    }
    flight->done = true;
    if (state->current == flight)
      state->current.reset();
    for (std::coroutine_handle<> waiter : std::exchange(flight->waiters, {}))
      waiter.resume();
    if (flight->error)
      std::rethrow_exception(flight->error);
    T value = *flight->value;
    co_return value;
  }

  std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace zorvane
