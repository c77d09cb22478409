#pragma once

#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace zorvane {

// An outcome that a callback delivers later and one coroutine awaits: the
// bridge from Qt's signals and timers to `co_await`. Copies share the outcome;
// the first resolve or fail wins. The waiter resumes on a later turn of the
// main event loop, never inside the callback that resolved it, so a callback
// may resolve while the objects it belongs to are in the middle of a signal.
template <class T = void> class Completion {
  using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

  struct State {
    std::optional<Stored> value;
    std::exception_ptr error;
    std::coroutine_handle<> waiter;
  };

public:
  Completion() : m_state(std::make_shared<State>()) {}

  bool isFinished() const { return m_state->value.has_value() || m_state->error; }

  template <class U = T>
  requires(!std::is_void_v<U>) void resolve(U value) {
    if (isFinished())
      return;
    m_state->value.emplace(std::move(value));
    wake();
  }

  void resolve() requires std::is_void_v<T> {
    if (isFinished())
      return;
    m_state->value.emplace();
    wake();
  }

  // Resolves and resumes the waiter within this call, for an owner whose thread runs no event
  // loop that would: one that has ended, or not begun.
  template <class U = T>
  requires(!std::is_void_v<U>) void resolveHere(U value) {
    if (isFinished())
      return;
    m_state->value.emplace(std::move(value));
    if (const std::coroutine_handle<> waiter = std::exchange(m_state->waiter, {}))
      waiter.resume();
  }

  void fail(std::exception_ptr error) {
    if (isFinished())
      return;
    m_state->error = std::move(error);
    wake();
  }

  bool await_ready() const noexcept { return isFinished(); }
  void await_suspend(std::coroutine_handle<> waiter) { m_state->waiter = waiter; }
  T await_resume() {
    if (m_state->error)
      std::rethrow_exception(m_state->error);
    if constexpr (!std::is_void_v<T>)
      return std::move(*m_state->value);
  }

private:
  void wake() {
    if (!m_state->waiter)
      return;
    const std::coroutine_handle<> waiter = std::exchange(m_state->waiter, {});
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
  }

  std::shared_ptr<State> m_state;
};

} // namespace zorvane
