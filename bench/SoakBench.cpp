// A soak run of the whole application core: the delegate with its real state, refresh coordinator,
// activity notifications, tray item and popover (offscreen), refreshing again and again against a
// loopback GitHub that runs in a process of its own (so its memory does not count) and serves an
// inbox of 600 pull requests. Between two refreshes GitHub changes as it does for a busy team: new
// comments and reviews, review requests given and taken back, pull requests opening, closing and
// merging; notifications are on for that activity and go to a notification centre that keeps none.
// The application's clock and GitHub's dates move on by a fixed step before each refresh (the
// timers stay real), so that a long run lives through the history's windows: closed pull requests
// are re-scanned for a week and remembered for 30 days.
// Every refresh must reach GitHub, scan the activity and end without an error. Reports, after the
// first and the last refresh, the resident memory, the open files, the live timers and the pull
// requests the notifications re-scan and remember; every hundred refreshes, what they asked of
// GitHub; and the requests per refresh over the first and the last hundred.
// Aim: under 80 MB; memory and requests level off once the windows have passed.
//
//   bench_soakbench [refreshes=1000, or "long" for 3000] [pull requests=600] [minutes per refresh=30]
#include "app/AppState.h"
#include "app/RefreshCoordinator.h"
#include "app/shell/AppDelegate.h"
#include "auth/GitHubCLIAuth.h"
#include "auth/KeychainTokenStore.h"
#include "notifications/ActivityNotificationCoordinator.h"
#include "platform/NetworkHttpTransport.h"
#include "platform/NotificationCenter.h"
#include "platform/SecretStore.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <iostream>

#include <unistd.h>

#include "support/FakeDesktop.h"
#include "support/FakeGitHub.h"

using namespace zorvane;

namespace {

// `gh` that always has a token.
class ToolWithToken final : public ProcessRunner {
public:
  QCoro::Task<ProcessResult> run(ProcessRequest) override {
    co_return ProcessResult{ProcessResult::Ending::exited, 0, "gho_soak\n"};
  }
};

class NoSecrets final : public SecretStore {
public:
  QCoro::Task<std::optional<QByteArray>> read(QString, QString) override { co_return std::nullopt; }
  QCoro::Task<void> write(QString, QString, QByteArray) override { co_return; }
  QCoro::Task<void> remove(QString, QString) override { co_return; }
};

// Accepts every notification and keeps none.
class CountingNotificationCenter final : public NotificationCenter {
public:
  QCoro::Task<bool> isAvailable() override { co_return true; }
  QCoro::Task<Authorization> requestAuthorization(bool) override { co_return Authorization{true, std::nullopt}; }
  QCoro::Task<std::optional<Error>> add(Request) override {
    ++posted;
    co_return std::nullopt;
  }
  std::vector<Request> deliveredNotifications() const override { return {}; }
  int posted = 0;
};

// The system's timers, counting the calls still pending.
class CountingTimers final : public Timers {
public:
  std::unique_ptr<Pending> start(std::chrono::milliseconds delay, std::function<void()> fire) override {
    ++*m_live;
    return std::make_unique<Counted>(Timers::system().start(delay, std::move(fire)), m_live);
  }
  int live() const { return *m_live; }

private:
  class Counted final : public Pending {
  public:
    Counted(std::unique_ptr<Pending> inner, std::shared_ptr<int> live) : m_inner(std::move(inner)), m_live(live) {}
    ~Counted() override { --*m_live; }

  private:
    std::unique_ptr<Pending> m_inner;
    std::shared_ptr<int> m_live;
  };
  std::shared_ptr<int> m_live = std::make_shared<int>(0);
};

qint64 residentKilobytes() {
  QFile status(QStringLiteral("/proc/self/status"));
  status.open(QIODevice::ReadOnly);
  for (const QByteArray &line : status.readAll().split('\n')) {
    if (line.startsWith("VmRSS:"))
      return line.mid(6).trimmed().split(' ').first().toLongLong();
  }
  return -1;
}

int openFiles() {
  return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::System).size());
}

// What changes on GitHub before refresh `step`: a new comment (every third one mentioning the
// viewer) and a new review on open pull requests, which move them up their sections; a review
// request for the viewer given or taken back, which moves one between sections; and every fourth
// step a pull request opens and the oldest open one closes or merges.
void changeBeforeRefresh(test::FakeGitHub &github, int step, const QDateTime &now) {
  using PullRequest = test::FakeGitHub::PullRequest;
  static const QStringList reviewers{QStringLiteral("alice"), QStringLiteral("bob"), QStringLiteral("dave")};
  static const QStringList verdicts{QStringLiteral("APPROVED"), QStringLiteral("CHANGES_REQUESTED"),
                                    QStringLiteral("COMMENTED")};
  const QString viewer = github.viewer();
  github.edit([&](std::vector<PullRequest> &pullRequests) {
    std::vector<PullRequest *> open;
    for (PullRequest &pr : pullRequests)
      if (pr.state == QLatin1String("OPEN"))
        open.push_back(&pr);
    const auto pick = [&](int stride) { return open[std::size_t(step * stride) % open.size()]; };

    PullRequest *commented = pick(7);
    const QString mention = step % 3 == 0 ? QStringLiteral(" @") + viewer : QString();
    commented->comments.push_back({QStringLiteral("IC_soak%1").arg(step), QStringLiteral("carol"),
                                   QStringLiteral("A question%1.").arg(mention), now});
    commented->updatedAt = now;

    PullRequest *reviewed = pick(11);
    reviewed->reviews.push_back({QStringLiteral("PRR_soak%1").arg(step), reviewers[step % 3], verdicts[step % 3],
                                 QStringLiteral("Review %1").arg(step), now});
    reviewed->updatedAt = now;

    PullRequest *moved = pick(13);
    if (!moved->reviewRequests.removeAll(viewer))
      moved->reviewRequests.append(viewer);
    moved->updatedAt = now;

    if (step % 4 != 0)
      return;
    PullRequest *oldest = *std::min_element(open.begin(), open.end(), [](const PullRequest *a, const PullRequest *b) {
      return a->createdAt < b->createdAt;
    });
    oldest->state = step % 8 == 0 ? QStringLiteral("MERGED") : QStringLiteral("CLOSED");
    oldest->closedAt = oldest->updatedAt = now;
    PullRequest opened;
    opened.repo = QStringLiteral("acme/web");
    opened.number = 100000 + step;
    opened.title = QStringLiteral("Change opened during the soak, number %1").arg(step);
    opened.author = reviewers[step % 3];
    opened.createdAt = opened.updatedAt = now;
    opened.reviewRequests = {viewer};
    pullRequests.push_back(std::move(opened));
  });
}

// The loopback GitHub in this process: prints its address, then answers each line on its standard
// input ("change <step> <milliseconds since 1970>" changes it first, at that time) with the
// requests it has served, until its standard input closes.
int serve(int pullRequests, const QDateTime &start) {
  test::FakeGitHub github;
  github.setPullRequests(test::FakeGitHub::generated(pullRequests, github.viewer(), start));
  github.start();
  std::printf("%s\n", github.url().toString().toUtf8().constData());
  std::fflush(stdout);
  QByteArray received;
  QSocketNotifier input(0, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, [&] {
    char buffer[256];
    const ssize_t count = ::read(0, buffer, sizeof buffer);
    if (count <= 0) {
      input.setEnabled(false);
      QCoreApplication::quit();
      return;
    }
    received.append(buffer, count);
    for (qsizetype end = received.indexOf('\n'); end >= 0; end = received.indexOf('\n')) {
      const QList<QByteArray> words = received.left(end).split(' ');
      received.remove(0, end + 1);
      if (words.size() == 3 && words[0] == "change")
        changeBeforeRefresh(github, words[1].toInt(), QDateTime::fromMSecsSinceEpoch(words[2].toLongLong(), Qt::UTC));
      std::printf("%d %d %d %d %d\n", github.searchCount(), github.activityScanCount(), github.graphQLCount(),
                  github.reviewCommentListCount(), github.requestCount());
      std::fflush(stdout);
    }
  });
  return QCoreApplication::exec();
}

// The application's time, which the run moves on before each refresh.
class SteppedClock final : public Clock {
public:
  QDateTime now() const override { return m_now; }
  void advance(qint64 seconds) { m_now = m_now.addSecs(seconds); }

private:
  QDateTime m_now = QDateTime::currentDateTimeUtc();
};

// What the loopback GitHub has served so far.
struct Served {
  int searches = -1;
  int activityScans = -1;
  int graphQL = 0;
  int reviewCommentLists = 0;
  int requests = 0;
};

std::optional<Served> ask(QProcess &server, const QByteArray &command) {
  server.write(command + '\n');
  while (!server.canReadLine()) {
    if (!server.waitForReadyRead(20000))
      return std::nullopt;
  }
  const QList<QByteArray> numbers = server.readLine().trimmed().split(' ');
  if (numbers.size() != 5)
    return std::nullopt;
  return Served{numbers[0].toInt(), numbers[1].toInt(), numbers[2].toInt(), numbers[3].toInt(), numbers[4].toInt()};
}

// Runs the event loop until `done` answers true, looking every millisecond (QTest::qWaitFor sleeps
// between its looks and would stretch every request of a refresh). False after `limit`.
template <class Done> bool runUntil(Done done, std::chrono::milliseconds limit) {
  QEventLoop loop;
  QTimer look;
  look.setInterval(1);
  QObject::connect(&look, &QTimer::timeout, &loop, [&] {
    if (done())
      loop.quit();
  });
  QTimer::singleShot(limit, &loop, &QEventLoop::quit);
  look.start();
  if (!done())
    loop.exec();
  return done();
}

struct Sample {
  qint64 residentKB;
  int files;
  int timers;
  qint64 historyBytes; // what the inbox's changes leave in the notification history
  std::size_t tracked; // pull requests the notifications re-scan
  std::size_t records; // pull requests the notification history remembers
};

// What a run of refreshes asked of GitHub, per refresh.
struct Rate {
  double graphQL;
  double reviewCommentLists;
  double requests;
  double milliseconds;
};

Rate rate(const Served &from, const Served &to, qint64 milliseconds, int refreshes) {
  const double n = std::max(1, refreshes);
  return Rate{(to.graphQL - from.graphQL) / n, (to.reviewCommentLists - from.reviewCommentLists) / n,
              (to.requests - from.requests) / n, double(milliseconds) / n};
}

} // namespace

int main(int argc, char **argv) {
  if (argc > 3 && QByteArray(argv[1]) == "--serve") {
    QCoreApplication app(argc, argv);
    return serve(std::atoi(argv[2]), QDateTime::fromMSecsSinceEpoch(QByteArray(argv[3]).toLongLong(), Qt::UTC));
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // A line for each notification posted would bury the report.
  QLoggingCategory::setFilterRules(QStringLiteral("dev.zorvane.app.notifications.info=false"));
  const int refreshes = argc <= 1 ? 1000 : QByteArray(argv[1]) == "long" ? 3000 : std::atoi(argv[1]);
  const int pullRequests = argc > 2 ? std::atoi(argv[2]) : 600;
  const qint64 step = 60 * (argc > 3 ? std::atoi(argv[3]) : 30); // seconds between refreshes
  SteppedClock clock;

  QProcess server;
  server.start(QCoreApplication::applicationFilePath(),
               {QStringLiteral("--serve"), QString::number(pullRequests),
                QString::number(clock.now().toMSecsSinceEpoch())});
  if (!server.waitForReadyRead(20000)) {
    std::cerr << "the loopback GitHub did not start\n";
    return 1;
  }
  const QUrl github(QString::fromUtf8(server.readLine().trimmed()));
  std::optional<Served> served = ask(server, "count");

  QTemporaryDir dir;
  Config config;
  config.refreshMinutes = 1440; // the soak asks for every refresh itself
  using Event = Config::NotificationEvent;
  for (const Event event : {Event::reviewRequested, Event::comment, Event::mention, Event::approved,
                            Event::changesRequested, Event::reviewCommented, Event::merged, Event::closed})
    config.notifications.rules[rawValue(event)] = Config::NotificationRule{true, {Config::NotificationScope::tracked}};
  config.save(dir.filePath(QStringLiteral("config.json")));

  auto transport = std::make_shared<NetworkHttpTransport>();
  GitHubSession session(
      GitHubAuthClient(QStringLiteral("Iv1.soak"), transport, github),
      std::make_shared<KeychainTokenStore>(std::make_shared<NoSecrets>()),
      std::make_shared<GitHubCLIAuth>(QStringLiteral("/usr/bin/gh"), std::make_shared<ToolWithToken>()));
  auto center = std::make_shared<CountingNotificationCenter>();
  test::FakeUrlOpener opener;
  test::FakeClipboard clipboard;
  CountingTimers timers;
  AppDelegate delegate(AppDelegate::Services{
      {},
      session,
      transport,
      github,
      github,
      github,
      center,
      nullptr,
      &opener,
      &clipboard,
      nullptr,
      nullptr,
      dir.filePath(QStringLiteral("config.json")),
      dir.filePath(QStringLiteral("notification-history.json")),
      [](bool) {},
      &clock,
      &timers,
      [] {},
      [](const QString &) {},
  });
  delegate.applicationDidFinishLaunching();

  // Each refresh must have reached GitHub, scanned the activity and ended without an error.
  const auto answered = [&](int refresh, const std::optional<Served> &after) {
    const std::optional<QString> error = delegate.state()->error();
    if (!served || !after || after->searches <= served->searches || after->activityScans <= served->activityScans ||
        error) {
      std::cerr << "refresh " << refresh << " was not answered" << (error ? ": " + error->toStdString() : "") << "\n";
      return false;
    }
    served = after;
    return true;
  };
  const auto refreshed = [&delegate] {
    return delegate.hasFinishedStartup() && delegate.state() && delegate.state()->hasLoadedOnce() &&
           !delegate.refreshCoordinator()->isRunning();
  };
  if (!runUntil(refreshed, std::chrono::minutes(2))) {
    std::cerr << "the first refresh did not finish\n";
    return 1;
  }
  const QString historyPath = dir.filePath(QStringLiteral("notification-history.json"));
  const auto sample = [&] {
    ActivityNotificationCoordinator &coordinator = *delegate.notificationCoordinator();
    coordinator.flush();
    std::size_t tracked = 0;
    std::size_t records = 0;
    for (const auto &[viewer, history] : coordinator.histories()) {
      tracked += coordinator.trackedPullRequests(viewer, clock.now()).size();
      records += history.records->size();
    }
    return Sample{residentKilobytes(), openFiles(),           timers.live(), QFileInfo(historyPath).size(),
                  tracked,             records};
  };
  const Sample first = sample();
  const int shown = int(delegate.state()->displayInbox().totalCount());

  // The requests of the first and of the last hundred refreshes (fewer in a short run).
  const int window = std::min(100, std::max(1, (refreshes - 1) / 2));
  QElapsedTimer elapsed;
  elapsed.start();
  const std::optional<Served> afterFirst = ask(server, "count");
  if (!afterFirst)
    return 1;
  Served hundredStart = *afterFirst;
  qint64 hundredStartMs = 0;
  std::optional<Rate> opening;
  std::optional<Rate> closing;
  Served closingStart;
  qint64 closingStartMs = 0;
  for (int i = 1; i < refreshes; ++i) {
    // GitHub changed half way between the last refresh and this one.
    clock.advance(step);
    const qint64 changedAt = clock.now().addSecs(-step / 2).toMSecsSinceEpoch();
    if (!answered(i, ask(server, "change " + QByteArray::number(i) + ' ' + QByteArray::number(changedAt))))
      return 1;
    if (i == refreshes - window) {
      closingStart = *served;
      closingStartMs = elapsed.elapsed();
    }
    delegate.refreshCoordinator()->requestRefresh();
    if (!runUntil([&] { return !delegate.refreshCoordinator()->isRunning(); }, std::chrono::minutes(2))) {
      std::cerr << "refresh " << i + 1 << " did not finish\n";
      return 1;
    }
    if (i == window) {
      std::optional<Served> now = ask(server, "count");
      if (!now)
        return 1;
      opening = rate(*afterFirst, *now, elapsed.elapsed(), window);
    }
    if ((i + 1) % 100 == 0) {
      const std::optional<Served> now = ask(server, "count");
      if (!now)
        return 1;
      const Rate hundred = rate(hundredStart, *now, elapsed.elapsed() - hundredStartMs, i + 1 == 100 ? 99 : 100);
      hundredStart = *now;
      hundredStartMs = elapsed.elapsed();
      const Sample at = sample();
      std::printf("%5d refreshes  %6.1f MB  %3d files  %3d timers  %5.0f ms  %5.1f GraphQL  %5.1f comment lists  "
                  "%4zu re-scanned  %4zu recorded  %5.0f KB history\n",
                  i + 1, at.residentKB / 1024.0, at.files, at.timers, hundred.milliseconds, hundred.graphQL,
                  hundred.reviewCommentLists, at.tracked, at.records, at.historyBytes / 1024.0);
      std::fflush(stdout); // seen as it goes when the output goes to a file
    }
  }
  std::optional<Served> end = ask(server, "count");
  if (!end || !answered(refreshes, end))
    return 1;
  closing = rate(closingStart, *end, elapsed.elapsed() - closingStartMs, window);
  const double perRefresh = double(elapsed.elapsed()) / std::max(1, refreshes - 1);
  QTest::qWait(500); // lets deferred deletions run
  const Sample last = sample();

  std::printf("\n%d refreshes of %d pull requests (%d shown at the first, %d at the last), %.0f ms each, all "
              "answered\n%d notifications posted, %d searches and %d activity scans served\n",
              refreshes, pullRequests, shown, int(delegate.state()->displayInbox().totalCount()), perRefresh,
              center->posted, served->searches, served->activityScans);
  for (const auto &[name, r] : {std::pair{"first", *opening}, std::pair{"last", *closing}})
    std::printf("per refresh over the %s %d: %.1f GraphQL posts, %.1f comment lists, %.1f requests in all, %.0f ms\n",
                name, window, r.graphQL, r.reviewCommentLists, r.requests, r.milliseconds);
  std::printf("notifications: %zu pull requests re-scanned and %zu recorded after the first, %zu and %zu after the "
              "last\n",
              first.tracked, first.records, last.tracked, last.records);
  std::printf("resident memory: %.1f MB after the first, %.1f MB after the last (%+.1f MB)\n",
              first.residentKB / 1024.0, last.residentKB / 1024.0, (last.residentKB - first.residentKB) / 1024.0);
  std::printf("open files: %d after the first, %d after the last\n", first.files, last.files);
  std::printf("notification history: %.0f KB after the first, %.0f KB after the last\n", first.historyBytes / 1024.0,
              last.historyBytes / 1024.0);
  std::printf("live timers: %d after the first, %d after the last\n", first.timers, last.timers);
  std::printf("error after the last refresh: %s\n",
              delegate.state()->error() ? delegate.state()->error()->toUtf8().constData() : "none");

  delegate.applicationWillTerminate();
  server.closeWriteChannel();
  server.waitForFinished(5000);
  return 0;
}
