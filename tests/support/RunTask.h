#pragma once

#include <QCoroTask>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace zorvane::test {

namespace detail {

template <class T> struct TaskOutcome {
  std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
  std::exception_ptr error;
  bool done = false;
  QEventLoop *loop = nullptr;
};

// Catches inside the coroutine: an exception escaping into an event-loop wait
// would leave that wait hanging.
template <class T> QCoro::Task<> settle(QCoro::Task<T> task, std::shared_ptr<TaskOutcome<T>> out) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await task;
      out->value.emplace(true);
    } else {
      out->value.emplace(co_await task);
    }
  } catch (...) {
    out->error = std::current_exception();
  }
  out->done = true;
  if (out->loop)
    out->loop->quit();
}

} // namespace detail

// Runs a task to completion on a nested event loop and returns its value or
// rethrows its exception. A task that is still running after `limit` throws
// std::runtime_error; its frame is then left alive, as something may still resume it.
template <class T> T runTask(QCoro::Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  auto out = std::make_shared<detail::TaskOutcome<T>>();
  auto wrapper = std::make_unique<QCoro::Task<>>(detail::settle(std::move(task), out));
  if (!out->done) {
    QEventLoop loop;
    out->loop = &loop;
    QTimer::singleShot(limit, &loop, &QEventLoop::quit);
    loop.exec();
    out->loop = nullptr;
  }
  if (!out->done) {
    (void)wrapper.release();
    throw std::runtime_error("task did not finish in time");
  }
  if (out->error)
    std::rethrow_exception(out->error);
  if constexpr (!std::is_void_v<T>)
    return std::move(*out->value);
}

} // namespace zorvane::test
