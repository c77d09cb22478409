// The notification engine's per-refresh work: one processing run over 600 tracked pull requests
// with 40 events each against a history of the same size (comparison, rule matching, grouping and
// the delivery loop, without file writes), and one whole-history write (encoding and the atomic
// file replacement), which the engine repeats once per resolved notification.
// Targets on one core: well under 20 ms for the run, 10 ms for the write.
#include "notifications/ActivityNotificationCoordinator.h"
#include "platform/AppFolder.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTimeZone>

#include <benchmark/benchmark.h>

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

std::vector<PRActivitySnapshot> scan(const QDateTime &at, int fresh) {
  std::vector<PRActivitySnapshot> snapshots;
  for (int i = 0; i < pullRequestCount; ++i) {
    PullRequest pr = makePullRequest(i);
    if (fresh > 0)
      pr.headCommitOID = pr.headCommitOID->left(32) + QStringLiteral("ffffffff");
    snapshots.push_back(PRActivitySnapshot{pr, QStringLiteral("OPEN"), i % 2 == 0,
                                           timeline(i, eventsPerPullRequest, at.addSecs(-600), fresh), at,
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

void processingRun(benchmark::State &state) {
  const std::vector<PRActivitySnapshot> first = scan(start, 0);
  const QDateTime later = start.addSecs(600);
  const std::vector<PRActivitySnapshot> second = scan(later, 4);
  std::size_t delivered = 0;
  std::unique_ptr<ActivityNotificationCoordinator> coordinator;
  for (auto _ : state) {
    state.PauseTiming();
    coordinator = std::make_unique<ActivityNotificationCoordinator>(std::nullopt, [&delivered](ActivityNotification n) {
      ++delivered;
      return consumed(std::move(n));
    });
    // Every task here completes without waiting, so no event loop is needed.
    coordinator->process(first, QStringLiteral("jane"), settings(), {QStringLiteral("org/core")}, {}, start);
    std::vector<PRActivitySnapshot> snapshots = second;
    state.ResumeTiming();
    coordinator->process(std::move(snapshots), QStringLiteral("jane"), settings(), {QStringLiteral("org/core")}, {},
                         later);
  }
  state.counters["delivered per run"] = double(delivered) / double(state.iterations());
}
BENCHMARK(processingRun)->Unit(benchmark::kMillisecond);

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
