#pragma once

#include "platform/Cancellation.h"
#include "platform/Completion.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThreadPool>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace zorvane {

// Runs `work` on a thread of the shared pool, so that long computations leave
// the main loop free, and delivers its result (or what it threw) back on the
// main thread: `co_await onWorker(...)` resumes there. `work` gets nothing but
// what it carries, so give it copies (or shared immutable values), never
// references to what the caller may change or release meanwhile. The process
// waits for the work before it ends: long work asks
// Cancellation::applicationQuitting() between its steps and gives up.
template <class Work> auto onWorker(Work work) -> Completion<std::invoke_result_t<Work &>> {
  using Result = std::invoke_result_t<Work &>;
  Completion<Result> done;
  QThreadPool::globalInstance()->start([done, work = std::move(work)]() mutable {
    using Stored = std::conditional_t<std::is_void_v<Result>, bool, Result>;
    std::optional<Stored> value;
    std::exception_ptr error;
    try {
      if constexpr (std::is_void_v<Result>) {
        work();
        value.emplace(true);
      } else {
        value.emplace(work());
      }
    } catch (...) {
      error = std::current_exception();
    }
    // The outcome is only touched on the main thread, where its waiter lives.
    // Once the application is going away nobody waits any more.
    QCoreApplication *application = QCoreApplication::instance();
    if (!application)
      return;
    QMetaObject::invokeMethod(
        application,
        [done, value = std::move(value), error]() mutable {
          if (error)
            done.fail(error);
          else if constexpr (std::is_void_v<Result>)
            done.resolve();
          else
            done.resolve(std::move(*value));
        },
        Qt::QueuedConnection);
  });
  return done;
}

} // namespace zorvane
