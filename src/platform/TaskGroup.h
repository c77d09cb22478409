#pragma once

#include <QCoroTask>

#include <algorithm>
#include <cstddef>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

// Running many coroutines at once. QCoro tasks start as soon as they are
// called, so a group only has to wait for them; the runners below decide how
// many are started at a time. Results always come back in input order.
//
// Every task is awaited to its end even when another one failed, so nothing
// a task uses is released while it still runs; the first failure is rethrown
// afterwards. The runners keep `fn` and the items alive until every task has
// ended, so `fn` may be a coroutine lambda with captures.
//
// GCC 12 destroys a capturing lambda temporary inside a co_await expression
// twice: name the lambda, or the runner's task, before awaiting it.
namespace zorvane::TaskGroup {

namespace detail {

template <class Fn, class Item> using ResultOf = typename std::invoke_result_t<Fn &, Item &>::value_type;

template <class Item, class Fn> struct BoundedRun {
  using Result = ResultOf<Fn, Item>;
  using Slot = std::conditional_t<std::is_void_v<Result>, bool, std::optional<Result>>;

  std::vector<Item> items;
  Fn fn;
  std::size_t next = 0;
  std::vector<Slot> results;
  std::exception_ptr error;
};

// One of the `limit` lanes of a bounded run: takes the next item as soon as
// its previous one has ended, until the items run out or one has failed.
template <class Run> QCoro::Task<void> boundedLane(std::shared_ptr<Run> run) {
  while (!run->error && run->next < run->items.size()) {
    const std::size_t index = run->next++;
    try {
      if constexpr (std::is_void_v<typename Run::Result>) {
        co_await run->fn(run->items[index]);
      } else {
        typename Run::Result value = co_await run->fn(run->items[index]);
        run->results[index].emplace(std::move(value));
      }
    } catch (...) {
      if (!run->error)
        run->error = std::current_exception();
    }
  }
}

} // namespace detail

// Waits for every task, in order, and returns their results in that order.
template <class T> QCoro::Task<std::vector<T>> awaitAll(std::vector<QCoro::Task<T>> tasks) {
  std::vector<std::optional<T>> outcomes(tasks.size());
  std::exception_ptr error;
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    try {
      T value = co_await tasks[i];
      outcomes[i].emplace(std::move(value));
    } catch (...) {
      if (!error)
        error = std::current_exception();
    }
  }
  if (error)
    std::rethrow_exception(error);
  std::vector<T> results;
  results.reserve(outcomes.size());
  for (auto &slot : outcomes)
    results.push_back(std::move(*slot));
  co_return results;
}

inline QCoro::Task<void> awaitAll(std::vector<QCoro::Task<void>> tasks) {
  std::exception_ptr error;
  for (auto &task : tasks) {
    try {
      co_await task;
    } catch (...) {
      if (!error)
        error = std::current_exception();
    }
  }
  if (error)
    std::rethrow_exception(error);
}

// Calls `fn(item)` (returning a QCoro::Task) for every item with at most
// `limit` tasks running at once; the next item starts as soon as any running
// one ends. After a failure no further item starts.
template <class Item, class Fn>
auto runBounded(std::vector<Item> items, std::size_t limit, Fn fn) -> QCoro::Task<
    std::conditional_t<std::is_void_v<detail::ResultOf<Fn, Item>>, void, std::vector<detail::ResultOf<Fn, Item>>>> {
  using Run = detail::BoundedRun<Item, Fn>;
  auto run = std::make_shared<Run>(Run{std::move(items), std::move(fn), 0, {}, {}});
  run->results.resize(run->items.size());
  const std::size_t lanes = std::min(std::max<std::size_t>(limit, 1), run->items.size());
  std::vector<QCoro::Task<void>> tasks;
  tasks.reserve(lanes);
  for (std::size_t i = 0; i < lanes; ++i)
    tasks.push_back(detail::boundedLane(run));
  co_await awaitAll(std::move(tasks));
  if (run->error)
    std::rethrow_exception(run->error);
  if constexpr (!std::is_void_v<typename Run::Result>) {
    std::vector<typename Run::Result> results;
    results.reserve(run->results.size());
    for (auto &slot : run->results)
      results.push_back(std::move(*slot));
    co_return results;
  }
}

// Calls `fn(item)` for successive chunks of `size` items: all of one chunk at
// once, and a chunk ends completely before the next one starts. A failure is
// rethrown once its chunk has ended; later chunks do not start.
template <class Item, class Fn>
auto runInChunks(std::vector<Item> items, std::size_t size, Fn fn) -> QCoro::Task<
    std::conditional_t<std::is_void_v<detail::ResultOf<Fn, Item>>, void, std::vector<detail::ResultOf<Fn, Item>>>> {
  using Result = detail::ResultOf<Fn, Item>;
  const std::size_t chunk = std::max<std::size_t>(size, 1);
  std::conditional_t<std::is_void_v<Result>, bool, std::vector<Result>> results{};
  for (std::size_t start = 0; start < items.size(); start += chunk) {
    const std::size_t end = std::min(start + chunk, items.size());
    std::vector<QCoro::Task<Result>> tasks;
    tasks.reserve(end - start);
    for (std::size_t i = start; i < end; ++i)
      tasks.push_back(fn(items[i]));
    if constexpr (std::is_void_v<Result>) {
      co_await awaitAll(std::move(tasks));
    } else {
      std::vector<Result> part = co_await awaitAll(std::move(tasks));
      for (auto &value : part)
        results.push_back(std::move(value));
    }
  }
  if constexpr (!std::is_void_v<Result>)
    co_return results;
}

} // namespace zorvane::TaskGroup
