// The notification engine's per-refresh work: one processing run over 600 and 3,000 tracked pull
// requests with 40 events each against a history of the same size (comparison, rule matching,
// grouping and the delivery loop), and at 600 also with the history file; one whole-history write
// (encoding and the atomic file replacement), which the engine repeats for every resolved
// notification on its writing thread; and a processing run with a burst of notifications (for a
// tenth of 600 and of 3,000 tracked pull requests) delivered through the event loop, as over D-Bus,
// with the file, timed by the longest gap of a 1 ms timer on the main thread from the moment the
// run is asked for to its end: the comparison of the scans with the history and the deliveries.
// Targets on one core: well under 20 ms of work for the run at 600, 10 ms for the write, and a run
// that never holds the main thread for 16 ms (the busy figures), at 3,000 tracked pull requests too.
// Pin it (taskset -c N, or N,M for two cores): on one core the threads that compare and write share
// it with the main thread, whose gaps then also hold the scheduler's turns of those threads.
#include "notifications/ActivityNotificationCoordinator.h"
#include "platform/AppFolder.h"
#include "platform/Clock.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <benchmark/benchmark.h>

#include <chrono>

#include "MainThreadGaps.h"

using namespace zorvane;
using Event = Config::NotificationEvent;

namespace {

constexpr int pullRequestCount = 600;
constexpr int eventsPerPullRequest = 40;

const QDateTime start(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC);

PullRequest makePullRequest(int index) {
  PullRequest pr;
  pr.number = index + 1;
  pr.repo = QStringLiteral("org%1/repository-%2").arg(index % 7).arg(index % 40);
  pr.url = QUrl(QStringLiteral("https://github.com/%1/pull/%2").arg(pr.repo).arg(pr.number));
  pr.title = QStringLiteral("feat(widgets): change number %1 in the widget layer").arg(index);
  pr.authorLogin = index % 3 == 0 ? QStringLiteral("jane") : QStringLiteral("author%1").arg(index % 17);
  pr.createdAt = start.addDays(-20);
  pr.updatedAt = start.addSecs(-3600);
  pr.labels = {QStringLiteral("enhancement")};
  pr.reviewDecision = QStringLiteral("REVIEW_REQUIRED");
  pr.reviewRequestUsers = {QStringLiteral("jane")};
  pr.headCommitOID = QStringLiteral("0123456789abcdef0123456789abcdef%1").arg(index, 8, 10, QLatin1Char('0'));
  pr.checks = {PullRequestCheckState::failing, 6, 4, 2, 0, PullRequestCheckSummary::Scope::required, true};
  return pr;
}

// The timeline of one scan: comments with their mention copies, reviews and review requests,
// `fresh` of them dated after `since`.
std::vector<PRActivityEvent> timeline(int index, int count, const QDateTime &since, int fresh) {
  std::vector<PRActivityEvent> events;
  for (int i = 0; events.size() < size_t(count); ++i) {
    const bool isNew = i >= (count - fresh) / 3;
    const QDateTime date = isNew ? since.addSecs(60 + i) : start.addSecs(-86400 + i * 60);
    const QString id = QStringLiteral("IC_kwDOA%1x%2").arg(index).arg(i);
    const QString body =
        QStringLiteral("Thanks @jane, this looks right. One question about `parse()` in **%1**.").arg(i);
    const QString actor = QStringLiteral("reviewer%1").arg(i % 5);
    events.push_back({id, Event::comment, date, actor, std::nullopt, std::nullopt, body});
    events.push_back({id, Event::mention, date, actor, std::nullopt, std::nullopt, body});
    events.push_back({id, Event::teamMention, date, actor, std::nullopt, std::nullopt, body});
  }
  events.resize(size_t(count));
  return events;
}

// A scan of `count` pull requests; every `changedEvery`th one has a new head commit (which
// notifies) and `fresh` of its events dated after the previous scan.
std::vector<PRActivitySnapshot> scan(const QDateTime &at, int fresh, int changedEvery = 1,
                                     int count = pullRequestCount) {
  std::vector<PRActivitySnapshot> snapshots;
  for (int i = 0; i < count; ++i) {
    const int news = i % changedEvery == 0 ? fresh : 0;
    PullRequest pr = makePullRequest(i);
    if (news > 0)
      pr.headCommitOID = pr.headCommitOID->left(32) + QStringLiteral("ffffffff");
    snapshots.push_back(PRActivitySnapshot{pr, QStringLiteral("OPEN"), i % 2 == 0,
                                           timeline(i, eventsPerPullRequest, at.addSecs(-600), news), at,
                                           QStringLiteral("committer")});
  }
  return snapshots;
}

Config::Notifications settings() {
  Config::Notifications s;
  using Scope = Config::NotificationScope;
  for (const Event event : {Event::comment, Event::mention, Event::commits, Event::checksPassed, Event::approved})
    s.rules[rawValue(event)] = Config::NotificationRule{true, {Scope::own, Scope::reviewed, Scope::awaitingReview}};
  s.scope = Config::Scope{};
  return s;
}

QCoro::Task<bool> consumed(ActivityNotification) {
  co_return true;
}

double secondsBetween(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// CPU time of the calling thread alone.
double threadSeconds() {
  return std::chrono::duration<double>(threadCpuTime()).count();
}

// CPU time of every thread of the process.
double processSeconds() {
  return std::chrono::duration<double>(processCpuTime()).count();
}

// Runs a processing run to its end; the comparison may hand its work to another thread.
void runToEnd(QCoro::Task<void> run) {
  QCoro::waitFor(std::move(run));
}

// The time is the run's own, from the call to its end ("mainCpuMs" the main thread's CPU time in
// it, "cpuMs" that of every thread: the run's whole work, wherever it is done); "toDiskMs" adds the
// wait until its last history write has landed.
void runProcessing(benchmark::State &state, bool withFile) {
  const int tracked = int(state.range(0));
  const std::vector<PRActivitySnapshot> first = scan(start, 0, 1, tracked);
  const QDateTime later = start.addSecs(600);
  const std::vector<PRActivitySnapshot> second = scan(later, 4, 1, tracked);
  QTemporaryDir dir;
  const std::optional<QString> path =
      withFile ? std::optional(dir.filePath(QStringLiteral("zorvane-app/notification-history.json"))) : std::nullopt;
  std::size_t delivered = 0;
  double toDisk = 0;
  double mainCpu = 0;
  double cpu = 0;
  std::unique_ptr<ActivityNotificationCoordinator> coordinator;
  for (auto _ : state) {
    coordinator.reset();
    if (path)
      QFile::remove(*path);
    coordinator = std::make_unique<ActivityNotificationCoordinator>(path, [&delivered](ActivityNotification n) {
      ++delivered;
      return consumed(std::move(n));
    });
    runToEnd(coordinator->process(first, QStringLiteral("jane"), settings(), {QStringLiteral("org/core")}, {}, start));
    coordinator->flush();
    std::vector<PRActivitySnapshot> snapshots = second;
    const auto begin = std::chrono::steady_clock::now();
    const double mainCpuBegin = threadSeconds();
    const double cpuBegin = processSeconds();
    runToEnd(coordinator->process(std::move(snapshots), QStringLiteral("jane"), settings(),
                                  {QStringLiteral("org/core")}, {}, later));
    mainCpu += threadSeconds() - mainCpuBegin;
    cpu += processSeconds() - cpuBegin;
    const auto returned = std::chrono::steady_clock::now();
    coordinator->flush();
    state.SetIterationTime(secondsBetween(begin, returned));
    toDisk += secondsBetween(begin, std::chrono::steady_clock::now());
  }
  const double iterations = double(state.iterations());
  state.counters["delivered per run"] = double(delivered) / iterations;
  state.counters["mainCpuMs"] = mainCpu * 1000 / iterations;
  if (withFile)
    state.counters["toDiskMs"] = toDisk * 1000 / iterations;
  else // the file's writing thread would add its own work
    state.counters["cpuMs"] = cpu * 1000 / iterations;
}

void processingRun(benchmark::State &state) {
  runProcessing(state, false);
}
BENCHMARK(processingRun)->Arg(600)->Arg(3000)->UseManualTime()->Unit(benchmark::kMillisecond);

void processingRunWithFile(benchmark::State &state) {
  runProcessing(state, true);
}
BENCHMARK(processingRunWithFile)->Arg(600)->UseManualTime()->Unit(benchmark::kMillisecond);

// Delivery as over D-Bus: the answer comes back on a later turn of the event loop.
QCoro::Task<bool> deliverLater(std::shared_ptr<std::optional<std::chrono::steady_clock::time_point>> firstAt,
                               std::shared_ptr<int> delivered) {
  if (!*firstAt)
    *firstAt = std::chrono::steady_clock::now();
  ++*delivered;
  co_await QCoro::sleepFor(std::chrono::milliseconds(1));
  co_return true;
}

// A tenth of the tracked pull requests have news. The time is the run's wall time; the main
// thread is watched from the call that asks for the run to the run's end (the comparison, the
// history writes being started and the deliveries): "longestGapMs" is the longest it was held,
// "busyInLongestGapMs" its own CPU time within that gap, "longestBusyMs" the most CPU time it spent
// in any one gap, the worst of all runs each; "mainCpuMs" its CPU time in the whole run and
// "firstDeliveryMs" how long the first notification waited for the comparison, per run.
void notificationBurst(benchmark::State &state) {
  const int tracked = int(state.range(0));
  const std::vector<PRActivitySnapshot> first = scan(start, 0, 1, tracked);
  const QDateTime later = start.addSecs(600);
  const std::vector<PRActivitySnapshot> second = scan(later, 4, 10, tracked);
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("zorvane-app/notification-history.json"));
  std::chrono::nanoseconds longestGap{};
  std::chrono::nanoseconds busyInLongestGap{};
  std::chrono::nanoseconds longestBusy{};
  double mainCpu = 0;
  double firstDelivery = 0;
  auto delivered = std::make_shared<int>(0);
  auto firstAt = std::make_shared<std::optional<std::chrono::steady_clock::time_point>>();
  std::unique_ptr<ActivityNotificationCoordinator> coordinator;
  for (auto _ : state) {
    coordinator.reset();
    QFile::remove(path);
    coordinator = std::make_unique<ActivityNotificationCoordinator>(
        path, [firstAt, delivered](ActivityNotification) { return deliverLater(firstAt, delivered); });
    runToEnd(coordinator->process(first, QStringLiteral("jane"), settings(), {}, {}, start));
    coordinator->flush();
    std::vector<PRActivitySnapshot> snapshots = second;
    firstAt->reset();
    bench::MainThreadGaps watch;
    const auto begin = std::chrono::steady_clock::now();
    const double cpuBegin = threadSeconds();
    watch.start();
    runToEnd(coordinator->process(std::move(snapshots), QStringLiteral("jane"), settings(), {}, {}, later));
    watch.stop();
    state.SetIterationTime(secondsBetween(begin, std::chrono::steady_clock::now()));
    mainCpu += threadSeconds() - cpuBegin;
    if (*firstAt)
      firstDelivery += secondsBetween(begin, **firstAt);
    coordinator->flush();
    if (watch.longestGap() > longestGap) {
      longestGap = watch.longestGap();
      busyInLongestGap = watch.busyInLongestGap();
    }
    longestBusy = std::max(longestBusy, watch.longestBusy());
  }
  const double iterations = double(state.iterations());
  state.counters["delivered per run"] = double(*delivered) / iterations;
  state.counters["longestGapMs"] = bench::milliseconds(longestGap);
  state.counters["busyInLongestGapMs"] = bench::milliseconds(busyInLongestGap);
  state.counters["longestBusyMs"] = bench::milliseconds(longestBusy);
  state.counters["mainCpuMs"] = mainCpu * 1000 / iterations;
  state.counters["firstDeliveryMs"] = firstDelivery * 1000 / iterations;
}
BENCHMARK(notificationBurst)->Arg(600)->Arg(3000)->UseManualTime()->Unit(benchmark::kMillisecond);

QCoro::Task<bool> keptQueued(ActivityNotification) {
  co_return false;
}

// What the main thread pays when a history write starts: the copy of the histories that the
// writing thread encodes, with a tenth of the tracked pull requests waiting for delivery.
void historySnapshot(benchmark::State &state) {
  const int tracked = int(state.range(0));
  ActivityNotificationCoordinator coordinator(std::nullopt, keptQueued);
  runToEnd(coordinator.process(scan(start, 0, 1, tracked), QStringLiteral("jane"), settings(), {}, {}, start));
  const QDateTime later = start.addSecs(600);
  runToEnd(coordinator.process(scan(later, 4, 10, tracked), QStringLiteral("jane"), settings(), {}, {}, later));
  for (auto _ : state) {
    auto copy = std::make_shared<const std::map<QString, History>>(coordinator.histories());
    state.PauseTiming();
    copy.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(historySnapshot)->Arg(600)->Arg(3000)->Unit(benchmark::kMicrosecond);

History largeHistory() {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("history.json"));
  {
    ActivityNotificationCoordinator coordinator(path, nullptr);
    runToEnd(coordinator.process(scan(start, 0), QStringLiteral("jane"), settings(), {}, {}, start));
  }
  ActivityNotificationCoordinator loaded(path, nullptr);
  return loaded.histories().at(QStringLiteral("jane"));
}

void historyEncoding(benchmark::State &state) {
  const std::map<QString, History> histories{{QStringLiteral("jane"), largeHistory()}};
  std::size_t bytes = 0;
  for (auto _ : state)
    bytes = std::size_t(History::encodeFile(histories).size());
  state.counters["file bytes"] = double(bytes);
}
BENCHMARK(historyEncoding)->Unit(benchmark::kMillisecond);

void historyWrite(benchmark::State &state) {
  const std::map<QString, History> histories{{QStringLiteral("jane"), largeHistory()}};
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("zorvane-app/notification-history.json"));
  for (auto _ : state) {
    const QString error = writeFileAtomically(path, History::encodeFile(histories));
    if (!error.isEmpty())
      state.SkipWithError(error.toUtf8().constData());
  }
}
BENCHMARK(historyWrite)->Unit(benchmark::kMillisecond);

void historyLoad(benchmark::State &state) {
  const QByteArray bytes = History::encodeFile({{QStringLiteral("jane"), largeHistory()}});
  for (auto _ : state)
    benchmark::DoNotOptimize(History::decodeFile(bytes));
}
BENCHMARK(historyLoad)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
