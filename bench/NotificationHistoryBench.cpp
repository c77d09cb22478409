// The notification engine's per-refresh work: one processing run over 600 tracked pull requests
// with 40 events each against a history of the same size (comparison, rule matching, grouping and
// the delivery loop), without the history file and with it; one whole-history write (encoding and
// the atomic file replacement), which the engine repeats for every resolved notification on its
// writing thread; and a burst of notifications (for a tenth of 600 and of 3,000 tracked pull
// requests) delivered through the event loop, as over D-Bus, with the file, timed by the longest
// gap of a 1 ms timer on the main thread while they are delivered.
// Targets on one core: well under 20 ms for the run, 10 ms for the write, and a burst that never
// holds the main thread for 2 ms, at 3,000 tracked pull requests too.
#include "notifications/ActivityNotificationCoordinator.h"
#include "platform/AppFolder.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QTimeZone>

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>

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
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The time is the run's own, on the main thread ("mainCpuMs" its CPU time there); "toDiskMs" adds
// the wait until its last history write has landed.
void runProcessing(benchmark::State &state, bool withFile) {
  const std::vector<PRActivitySnapshot> first = scan(start, 0);
  const QDateTime later = start.addSecs(600);
  const std::vector<PRActivitySnapshot> second = scan(later, 4);
  QTemporaryDir dir;
  const std::optional<QString> path =
      withFile ? std::optional(dir.filePath(QStringLiteral("zorvane-app/notification-history.json"))) : std::nullopt;
  std::size_t delivered = 0;
  double toDisk = 0;
  double mainCpu = 0;
  std::unique_ptr<ActivityNotificationCoordinator> coordinator;
  for (auto _ : state) {
    coordinator.reset();
    if (path)
      QFile::remove(*path);
    coordinator = std::make_unique<ActivityNotificationCoordinator>(path, [&delivered](ActivityNotification n) {
      ++delivered;
      return consumed(std::move(n));
    });
    // Every task here completes without waiting, so no event loop is needed.
    coordinator->process(first, QStringLiteral("jane"), settings(), {QStringLiteral("org/core")}, {}, start);
    coordinator->flush();
    std::vector<PRActivitySnapshot> snapshots = second;
    const auto begin = std::chrono::steady_clock::now();
    const double cpuBegin = threadSeconds();
    coordinator->process(std::move(snapshots), QStringLiteral("jane"), settings(), {QStringLiteral("org/core")}, {},
                         later);
    mainCpu += threadSeconds() - cpuBegin;
    const auto returned = std::chrono::steady_clock::now();
    coordinator->flush();
    state.SetIterationTime(secondsBetween(begin, returned));
    toDisk += secondsBetween(begin, std::chrono::steady_clock::now());
  }
  state.counters["delivered per run"] = double(delivered) / double(state.iterations());
  state.counters["toDiskMs"] = toDisk * 1000 / double(state.iterations());
  state.counters["mainCpuMs"] = mainCpu * 1000 / double(state.iterations());
}

void processingRun(benchmark::State &state) {
  runProcessing(state, false);
}
BENCHMARK(processingRun)->UseManualTime()->Unit(benchmark::kMillisecond);

void processingRunWithFile(benchmark::State &state) {
  runProcessing(state, true);
}
BENCHMARK(processingRunWithFile)->UseManualTime()->Unit(benchmark::kMillisecond);

// The longest the main thread goes without running a 1 ms precise timer while it watches: what
// the interface would feel. "Busy" is the main thread's CPU time within such a gap, which a
// loaded machine's scheduling does not stretch.
class GapWatch {
public:
  GapWatch() {
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(1);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
  }
  void start() {
    m_lastTick = std::chrono::steady_clock::now();
    m_lastCpu = threadSeconds();
    m_timer.start();
  }
  void stop() {
    tick();
    m_timer.stop();
  }
  bool running() const { return m_timer.isActive(); }
  double longestGap = 0;
  double longestBusy = 0;

private:
  void tick() {
    const auto now = std::chrono::steady_clock::now();
    const double cpu = threadSeconds();
    longestGap = std::max(longestGap, secondsBetween(m_lastTick, now));
    longestBusy = std::max(longestBusy, cpu - m_lastCpu);
    m_lastTick = now;
    m_lastCpu = cpu;
  }

  QTimer m_timer;
  std::chrono::steady_clock::time_point m_lastTick;
  double m_lastCpu = 0;
};

// Delivery as over D-Bus: the answer comes back on a later turn of the event loop. The watch
// starts with the first delivery, once the scans are compared.
QCoro::Task<bool> deliverLater(std::shared_ptr<GapWatch> watch, std::shared_ptr<int> delivered) {
  if (!watch->running())
    watch->start();
  ++*delivered;
  co_await QCoro::sleepFor(std::chrono::milliseconds(1));
  co_return true;
}

// A tenth of the tracked pull requests have news. The time is the run's wall time;
// "longestGapMs" the longest the main thread is held from the first delivery to the end of the
// run (history writes being started included), "longestBusyMs" its CPU time in the busiest gap,
// "comparisonMs" the stretch that compares the scans before anything is delivered.
void notificationBurst(benchmark::State &state) {
  const int tracked = int(state.range(0));
  const std::vector<PRActivitySnapshot> first = scan(start, 0, 1, tracked);
  const QDateTime later = start.addSecs(600);
  const std::vector<PRActivitySnapshot> second = scan(later, 4, 10, tracked);
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("zorvane-app/notification-history.json"));
  double longestGap = 0;
  double longestBusy = 0;
  double comparison = 0;
  auto delivered = std::make_shared<int>(0);
  std::unique_ptr<ActivityNotificationCoordinator> coordinator;
  for (auto _ : state) {
    coordinator.reset();
    QFile::remove(path);
    auto watch = std::make_shared<GapWatch>();
    coordinator = std::make_unique<ActivityNotificationCoordinator>(
        path, [watch, delivered](ActivityNotification) { return deliverLater(watch, delivered); });
    coordinator->process(first, QStringLiteral("jane"), settings(), {}, {}, start);
    coordinator->flush();
    std::vector<PRActivitySnapshot> snapshots = second;
    const auto begin = std::chrono::steady_clock::now();
    QCoro::Task<void> run =
        coordinator->process(std::move(snapshots), QStringLiteral("jane"), settings(), {}, {}, later);
    comparison += secondsBetween(begin, std::chrono::steady_clock::now());
    QCoro::waitFor(std::move(run));
    watch->stop();
    state.SetIterationTime(secondsBetween(begin, std::chrono::steady_clock::now()));
    coordinator->flush();
    longestGap = std::max(longestGap, watch->longestGap);
    longestBusy = std::max(longestBusy, watch->longestBusy);
  }
  state.counters["delivered per run"] = double(*delivered) / double(state.iterations());
  state.counters["longestGapMs"] = longestGap * 1000;
  state.counters["longestBusyMs"] = longestBusy * 1000;
  state.counters["comparisonMs"] = comparison * 1000 / double(state.iterations());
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
  coordinator.process(scan(start, 0, 1, tracked), QStringLiteral("jane"), settings(), {}, {}, start);
  const QDateTime later = start.addSecs(600);
  coordinator.process(scan(later, 4, 10, tracked), QStringLiteral("jane"), settings(), {}, {}, later);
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
    coordinator.process(scan(start, 0), QStringLiteral("jane"), settings(), {}, {}, start);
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
