// Shows the popover over an inbox of 600 pull requests (six sections of 100, long titles, labels,
// avatars from the local disk cache) on the offscreen platform and reports: the first popover of a
// fresh process (what a user's first click waits for) with the longest the event loop waits while
// the hidden popover measures its cards, the first complete frame of further new popovers, the
// update after a refresh that changes one card in place, after a refresh where a card moves, one
// arrives and one leaves, and after a refresh where only the clock moved a minute (every card's
// update time reads differently), the last two with the popover shown and closed, and the
// process's resident memory. Each update also reports its longest main-thread block: the longest
// gap between two ticks of a 1 ms timer, with the thread's CPU time within it. Targets: the clock
// refresh at 600 cards within 6 ms; at 3,000 cards no block above 16 ms, shown or closed, in the
// clock refresh and in a move (whose per-run maximum stays within 16 ms). The updates run after
// several popovers were made and dropped, as in a process that has been in use. ZORVANE_BENCH_CARDS
// sets the number of cards (rounded down to a multiple of six, at least six). Run a Release build,
// pinned to one core: taskset -c 3 bench_popoverbench.
#include "ProcessMemory.h"
#include "menubar/AvatarCache.h"
#include "menubar/InboxListModel.h"
#include "menubar/InboxListView.h"
#include "menubar/InboxPRCard.h"
#include "menubar/InboxPopoverView.h"
#include "platform/Clipboard.h"
#include "platform/Clock.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "MainThreadGaps.h"

using namespace zorvane;
using bench::median;

namespace {

constexpr int authors = 60;
int sectionSize = 100;

// A minimal HTTP server on 127.0.0.1 that answers every GET with a small PNG, cacheable.
class AvatarServer : public QTcpServer {
public:
  int requests = 0;
  AvatarServer() {
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(QColor(61, 133, 198));
    QBuffer buffer(&m_png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    listen(QHostAddress::LocalHost);
    connect(this, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket *socket = nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
          if (!socket->readAll().contains("\r\n\r\n"))
            return;
          ++requests;
          socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nCache-Control: max-age=86400\r\n"
                        "Content-Length: " +
                        QByteArray::number(m_png.size()) + "\r\n\r\n" + m_png);
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
  }
  QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()); }

private:
  QByteArray m_png;
};

// The time stands still, so the only change between refreshes is the card the bench changes, until
// the bench moves it on.
class StillClock final : public Clock {
public:
  QDateTime now() const override { return m_now; }
  void advance(qint64 seconds) { m_now = m_now.addSecs(seconds); }

private:
  QDateTime m_now = QDateTime::currentDateTimeUtc();
};

class NoClipboard final : public Clipboard {
public:
  void setPlainText(const QString &) override {}
};

PullRequest pullRequest(int section, int i, const QString &avatarBase, const QDateTime &now) {
  PullRequest pr;
  pr.number = section * 1000 + i;
  pr.repo = QStringLiteral("organisation-%1/repository-with-a-long-name-%2").arg(section).arg(i % 7);
  pr.url = QUrl(QStringLiteral("https://github.com/%1/pull/%2").arg(pr.repo).arg(pr.number));
  pr.title = QStringLiteral("Section %1 item %2: rework the configuration loading so that every clamped limit is "
                            "reported to the user instead of silently changed")
                 .arg(section)
                 .arg(i);
  pr.authorLogin = QStringLiteral("author-%1").arg(i % authors);
  pr.authorAvatarURL = QUrl(avatarBase + QStringLiteral("/u/%1.png").arg(i % authors));
  pr.createdAt = now.addDays(-i);
  // An hour back and older, so that a card the bench updates moves to the top of its group.
  pr.updatedAt = now.addSecs(-3600 - 600 * i);
  pr.labels = {QStringLiteral("bug"), QStringLiteral("needs review"), QStringLiteral("area/settings")};
  pr.isDraft = i % 9 == 0;
  if (i % 3 == 0)
    pr.reviewDecision = QStringLiteral("APPROVED");
  pr.commentCount = i % 5;
  pr.checks = {PullRequestCheckState::passing, 8, 8, 0, 0, PullRequestCheckSummary::Scope::required, true};
  if (i % 4 == 0)
    pr.viewerActivity = PullRequestViewerActivity{QStringLiteral("COMMENTED"), true};
  if (section == 5)
    pr.followingReasons = QStringList{QStringLiteral("Code owners")};
  return pr;
}

InboxPopoverContent makeContent(const QString &avatarBase, const QDateTime &now) {
  InboxPopoverContent content;
  content.showsMyTeam = true;
  content.sectionOptions[QStringLiteral("following")].enabled = true;
  for (int i = 0; i < sectionSize; ++i) {
    content.inbox.myTeam.push_back(pullRequest(0, i, avatarBase, now));
    content.inbox.yourDrafts.push_back(pullRequest(1, i, avatarBase, now));
    content.inbox.needsYourReview.push_back(pullRequest(2, i, avatarBase, now));
    content.inbox.needsTeamsReview.push_back(pullRequest(3, i, avatarBase, now));
    content.inbox.botPRs.push_back(pullRequest(4, i, avatarBase, now));
    content.inbox.following.push_back(pullRequest(5, i, avatarBase, now));
  }
  return content;
}

// CPU time of this thread: on a shared machine the wall clock also counts the waits for a core.
double threadCpuMs() {
  return std::chrono::duration<double, std::milli>(threadCpuTime()).count();
}

double residentMegabytes() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly))
    return -1;
  for (const QByteArray &line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:"))
      return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
  return -1;
}

void waitUntil(const std::function<bool()> &done, int ms) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < ms)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Lets the event loop run for `ms` without spinning.
void idle(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

double maximum(const std::vector<double> &values) {
  return values.empty() ? -1 : *std::max_element(values.begin(), values.end());
}

// Counts the list model's signals, so that the report says what an update did to the rows.
struct RowSignals {
  int resets = 0, inserted = 0, removed = 0, moved = 0, changed = 0;
  QObject context; // the connections end with the count
  explicit RowSignals(QAbstractItemModel *model) {
    QObject::connect(model, &QAbstractItemModel::modelReset, &context, [this] { ++resets; });
    QObject::connect(model, &QAbstractItemModel::rowsInserted, &context,
                     [this](const QModelIndex &, int first, int last) { inserted += last - first + 1; });
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, &context,
                     [this](const QModelIndex &, int first, int last) { removed += last - first + 1; });
    QObject::connect(model, &QAbstractItemModel::rowsMoved, &context,
                     [this](const QModelIndex &, int first, int last) { moved += last - first + 1; });
    QObject::connect(model, &QAbstractItemModel::dataChanged, &context,
                     [this](const QModelIndex &a, const QModelIndex &b) { changed += b.row() - a.row() + 1; });
  }
  QString summary(int refreshes) const {
    return QStringLiteral("%1 resets, %2 rows inserted, %3 removed, %4 moved, %5 changed in %6 refreshes")
        .arg(resets)
        .arg(inserted)
        .arg(removed)
        .arg(moved)
        .arg(changed)
        .arg(refreshes);
  }
};

// Notes when the list's viewport has been painted: an update is done when its frame is.
class PaintWatch : public QObject {
public:
  bool painted = false;
  bool eventFilter(QObject *, QEvent *event) override {
    if (event->type() == QEvent::Paint)
      painted = true;
    return false;
  }
};

struct UpdateTimes {
  std::vector<double> wall, cpu, content; // content: setContent() alone, thread CPU
  std::vector<double> block, blockCpu;    // the longest gap of a 1 ms timer per update, its CPU
};

// Runs `update` `count` times and times each to its end: the repainted list when the popover shows,
// else the end of the measuring the closed popover does when idle; then the loop idles a little,
// so that the block watch sees what the update left for later.
UpdateTimes timeUpdates(InboxPopoverView &view, int count, const std::function<void(int)> &update) {
  PaintWatch watch;
  view.listView()->viewport()->installEventFilter(&watch);
  const bool shown = view.isVisible();
  UpdateTimes times;
  bench::MainThreadGaps blocks;
  for (int round = 0; round < count; ++round) {
    idle(5);
    watch.painted = false;
    blocks.start();
    QElapsedTimer timer;
    timer.start();
    const double cpu = threadCpuMs();
    update(round);
    times.content.push_back(threadCpuMs() - cpu);
    // A shown list repaints only rows in view that changed: the update ends with its layout when
    // none did.
    if (shown) {
      waitUntil([&] { return watch.painted || !view.listView()->layoutPending(); }, 1000);
      QCoreApplication::sendPostedEvents();
    }
    else
      waitUntil([&] { return !view.listView()->measuringCards(); }, 10000);
    times.wall.push_back(timer.nsecsElapsed() / 1e6);
    times.cpu.push_back(threadCpuMs() - cpu);
    idle(5);
    times.block.push_back(bench::milliseconds(blocks.longestGap()));
    times.blockCpu.push_back(bench::milliseconds(blocks.busyInLongestGap()));
  }
  view.listView()->viewport()->removeEventFilter(&watch);
  return times;
}

// Applies each content in turn.
UpdateTimes timeUpdates(InboxPopoverView &view, const std::vector<InboxPopoverContent> &contents) {
  return timeUpdates(view, int(contents.size()), [&](int round) { view.setContent(contents[size_t(round)]); });
}

// A refresh in which nothing changed but the time: the clock moves a minute.
UpdateTimes timeClockRefreshes(InboxPopoverView &view, StillClock &clock, const InboxPopoverContent &content,
                               int refreshes) {
  return timeUpdates(view, refreshes, [&](int) {
    clock.advance(60);
    view.setContent(content);
  });
}

// One line of the report for a kind of update.
void report(const char *what, const UpdateTimes &t, const QString &rows) {
  std::printf("update, %-38s median %6.2f ms, max %6.2f ms (thread CPU median %6.2f ms, max %6.2f ms); longest "
              "block median %6.2f ms, max %6.2f ms (its CPU max %6.2f ms); %s\n",
              what, median(t.wall), maximum(t.wall), median(t.cpu), maximum(t.cpu), median(t.block), maximum(t.block),
              maximum(t.blockCpu), qPrintable(rows));
}

// The refreshes a user meets: a new comment on a card (its count and update time change, so the
// smart sort moves it to the top of its group), a pull request that arrives and one that leaves.
std::vector<InboxPopoverContent> movingRefreshes(InboxPopoverContent content, const QString &avatarBase,
                                                 const QDateTime &now, int refreshes) {
  std::vector<InboxPopoverContent> contents;
  for (int round = 0; round < refreshes; ++round) {
    auto &review = content.inbox.needsYourReview;
    PullRequest &commented = review[size_t(sectionSize / 2 + 7 * round) % review.size()].edit();
    commented.commentCount += 1;
    commented.updatedAt = now.addSecs(-3600 + round + 1);
    PullRequest arrived = pullRequest(3, sectionSize + round, avatarBase, now);
    arrived.updatedAt = now.addSecs(-1800 + round);
    content.inbox.needsTeamsReview.push_back(arrived);
    // Once every followed pull request has left, the team's others leave (not the one that just came).
    const bool followed = !content.inbox.following.empty();
    auto &leaving = followed ? content.inbox.following : content.inbox.needsTeamsReview;
    leaving.erase(leaving.begin() + (13 * round + 5) % (qsizetype(leaving.size()) - (followed ? 0 : 1)));
    contents.push_back(content);
  }
  return contents;
}

// The content with every card updated in the last minutes, at whole minutes and a half, so that each
// of `refreshes` minutes the clock moves on changes what every card's update time reads, and nothing else.
InboxPopoverContent recentContent(InboxPopoverContent content, const QDateTime &now, int refreshes) {
  const int spread = std::max(1, 58 - refreshes); // minutes; the oldest stays within the hour
  for (auto *list : {&content.inbox.myTeam, &content.inbox.yourDrafts, &content.inbox.needsYourReview,
                     &content.inbox.needsTeamsReview, &content.inbox.botPRs, &content.inbox.following})
    for (size_t i = 0; i < list->size(); ++i)
      (*list)[i].edit().updatedAt = now.addSecs(-90 - 60 * qint64(i % size_t(spread)));
  return content;
}

// A refresh that changes one visible card in place.
std::vector<InboxPopoverContent> inPlaceRefreshes(InboxPopoverContent content, int refreshes) {
  std::vector<InboxPopoverContent> contents;
  for (int round = 0; round < refreshes; ++round) {
    content.inbox.myTeam[std::min<size_t>(1, content.inbox.myTeam.size() - 1)].edit().commentCount += 1;
    contents.push_back(content);
  }
  return contents;
}

// The first popover of a new process, as a user's first click meets it: the popover was made and
// filled at start-up and the application sat idle; the click shows it. Prints the figures in one line.
int firstPopover(const QString &cacheFolder, const QString &avatarBase) {
  StillClock clock;
  NoClipboard clipboard;
  const InboxPopoverContent content = makeContent(avatarBase, clock.now());
  QElapsedTimer timer;
  timer.start();
  double cpu = threadCpuMs();
  AvatarCache avatars(cacheFolder);
  InboxPopoverView view({}, &avatars, clipboard, clock);
  view.setContent(content);
  const double madeWall = timer.nsecsElapsed() / 1e6, madeCpu = threadCpuMs() - cpu;
  cpu = threadCpuMs();
  // The hidden popover measures its cards while the loop is idle: the longest time between two
  // turns of the loop is the longest the application does not answer meanwhile.
  double longestTurn = 0, longestTurnCpu = 0;
  {
    bench::MainThreadGaps turns(std::chrono::milliseconds(0));
    turns.start();
    waitUntil([&] { return !view.listView()->measuringCards(); }, 10000);
    longestTurn = bench::milliseconds(turns.longestGap());
    longestTurnCpu = bench::milliseconds(turns.longestBusy());
  }
  if (view.listView()->measuringCards()) {
    std::fprintf(stderr, "the cards were not measured within 10 s\n");
    return 1;
  }
  idle(300);
  const double idleCpu = threadCpuMs() - cpu;
  timer.restart();
  cpu = threadCpuMs();
  view.show();
  const double shown = timer.nsecsElapsed() / 1e6;
  const QImage frame = view.grab().toImage();
  const double clickWall = timer.nsecsElapsed() / 1e6, clickCpu = threadCpuMs() - cpu;
  std::printf("first-popover %.2f %.2f %.2f %.2f %.2f %.2f %d %.2f %.2f\n", madeWall, madeCpu, idleCpu, clickWall,
              clickCpu, shown, frame.isNull() ? 0 : 1, longestTurn, longestTurnCpu);
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int cards = qEnvironmentVariableIntValue("ZORVANE_BENCH_CARDS");
  if (cards > 0)
    sectionSize = std::max(1, cards / 6);
  if (argc == 4 && QByteArray(argv[1]) == "--first-popover")
    return firstPopover(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
  const bool detail = qEnvironmentVariableIsSet("ZORVANE_BENCH_DETAIL");

  QTemporaryDir cacheFolder;
  AvatarServer server;
  StillClock clock;
  const QDateTime now = clock.now();
  const InboxPopoverContent content = makeContent(server.base(), now);

  // Fill the disk cache, as earlier runs of the application would have.
  {
    AvatarCache warm(cacheFolder.path());
    int loaded = 0;
    QObject::connect(&warm, &AvatarCache::avatarLoaded, [&] { ++loaded; });
    for (int i = 0; i < authors; ++i)
      warm.avatar(QUrl(server.base() + QStringLiteral("/u/%1.png").arg(i)));
    waitUntil([&] { return loaded == authors; }, 10000);
  }
  const int warmRequests = server.requests;

  // The first popover of a process, in new processes: the one a user sees after starting the
  // application; the machine is shared, so the median of several says more than one.
  std::vector<double> firstMadeCpu, firstIdleCpu, firstClick, firstClickCpu, longestTurns, longestTurnsCpu;
  for (int run = 0; run < 5; ++run) {
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--first-popover"), cacheFolder.path(), server.base()});
    if (!child.waitForFinished(60000) || child.exitCode() != 0) {
      std::fprintf(stderr, "first-popover run failed: %s\n", child.readAllStandardError().constData());
      return 1;
    }
    const QList<QByteArray> f = child.readAllStandardOutput().trimmed().split(' ');
    if (f.size() != 10 || f[0] != "first-popover" || f[7] != "1") {
      std::fprintf(stderr, "first-popover run printed nothing useful\n");
      return 1;
    }
    firstMadeCpu.push_back(f[2].toDouble());
    firstIdleCpu.push_back(f[3].toDouble());
    firstClick.push_back(f[4].toDouble());
    firstClickCpu.push_back(f[5].toDouble());
    longestTurns.push_back(f[8].toDouble());
    longestTurnsCpu.push_back(f[9].toDouble());
    if (detail)
      std::printf(
          "  first popover: made %s ms (CPU %s), idle CPU %s (longest turn %s ms, CPU %s), shown %s, frame %s ms"
          " (CPU %s)\n",
          f[1].constData(), f[2].constData(), f[3].constData(), f[8].constData(), f[9].constData(), f[6].constData(),
          f[4].constData(), f[5].constData());
  }

  NoClipboard clipboard;
  // The first frame of a further new popover (each with an empty memory cache).
  std::vector<double> firstFrames, firstFramesCpu;
  double rss = -1;
  QImage firstFrame;
  for (int round = 0; round < 5; ++round) {
    AvatarCache fresh(cacheFolder.path());
    QElapsedTimer timer;
    timer.start();
    const double cpu = threadCpuMs();
    InboxPopoverView view({}, &fresh, clipboard, clock);
    const double built = timer.nsecsElapsed() / 1e6;
    view.setContent(content);
    const double filled = timer.nsecsElapsed() / 1e6;
    view.show();
    const double shown = timer.nsecsElapsed() / 1e6;
    firstFrame = view.grab().toImage();
    firstFrames.push_back(timer.nsecsElapsed() / 1e6);
    firstFramesCpu.push_back(threadCpuMs() - cpu);
    if (detail)
      std::printf("  widgets %.1f, content %.1f, shown %.1f, painted %.1f ms\n", built, filled - built, shown - filled,
                  firstFrames.back() - shown);
    if (round == 0)
      rss = residentMegabytes();
  }
  if (detail) {
    QElapsedTimer t;
    t.start();
    std::vector<InboxPRCard::Content> contents;
    for (const auto *list : {&content.inbox.myTeam, &content.inbox.yourDrafts, &content.inbox.needsYourReview,
                             &content.inbox.needsTeamsReview, &content.inbox.botPRs, &content.inbox.following})
      for (const PullRequest &pr : *list)
        contents.push_back(InboxPRCard::content(pr, now));
    const double made = t.nsecsElapsed() / 1e6;
    int height = 0;
    for (const auto &c : contents)
      height += InboxPRCard::layout(c, 500).height;
    const double laidOut = t.nsecsElapsed() / 1e6;
    int measured = 0;
    for (const auto *list : {&content.inbox.myTeam, &content.inbox.yourDrafts, &content.inbox.needsYourReview,
                             &content.inbox.needsTeamsReview, &content.inbox.botPRs, &content.inbox.following})
      for (const PullRequest &pr : *list)
        measured += InboxPRCard::height(pr, 500);
    std::printf("  %zu card contents %.1f ms, layouts %.1f ms (%d), heights %.1f ms (%d)\n", contents.size(), made,
                laidOut - made, height, t.nsecsElapsed() / 1e6 - laidOut, measured);
    for (int i = 0; i < 3; ++i) {
      t.restart();
      InboxPopoverContent copy = content;
      const double copied = t.nsecsElapsed() / 1e6;
      const qsizetype total = copy.inbox.totalCount();
      const double counted = t.nsecsElapsed() / 1e6;
      const auto sections = inboxPopoverSections(copy, {}, now);
      const double sorted = t.nsecsElapsed() / 1e6;
      const auto rows = InboxListModel::rowsFor(sections, {}, true, now);
      const double built = t.nsecsElapsed() / 1e6;
      std::printf("  copy %.2f, count %.2f, sections %.2f, rows %.2f ms (%lld, %zu)\n", copied, counted - copied,
                  sorted - counted, built - sorted, qlonglong(total), rows.size());
    }
  }

  AvatarCache avatars(cacheFolder.path());
  InboxPopoverView view({}, &avatars, clipboard, clock);
  view.setContent(content);
  view.show();
  (void)view.grab();
  QElapsedTimer timer;
  timer.start();
  int avatarsLoaded = 0;
  QObject::connect(&avatars, &AvatarCache::avatarLoaded, [&] { ++avatarsLoaded; });
  timer.restart();
  // Three pictures, or every one there is in a small inbox.
  waitUntil([&] { return avatarsLoaded >= std::min({3, authors, sectionSize}); }, 5000);
  const double avatarsMs = timer.nsecsElapsed() / 1e6;
  (void)view.grab();

  const int refreshes = qEnvironmentVariableIntValue("ZORVANE_BENCH_REFRESHES") > 0
                            ? qEnvironmentVariableIntValue("ZORVANE_BENCH_REFRESHES")
                            : 40;
  QString inPlaceRows, movingRows, clockRows, closedMovingRows, closedClockRows;
  UpdateTimes inPlace, moving, clockMoved, closedMoving, closedClock;
  {
    RowSignals counted(view.listModel());
    inPlace = timeUpdates(view, inPlaceRefreshes(content, refreshes));
    inPlaceRows = counted.summary(refreshes);
  }
  view.setContent(content);
  idle(100);
  const std::vector<InboxPopoverContent> moves = movingRefreshes(content, server.base(), now, refreshes);
  {
    RowSignals counted(view.listModel());
    moving = timeUpdates(view, moves);
    movingRows = counted.summary(refreshes);
  }
  const InboxPopoverContent recent = recentContent(content, clock.now(), refreshes);
  view.setContent(recent);
  idle(100);
  {
    RowSignals counted(view.listModel());
    clockMoved = timeClockRefreshes(view, clock, recent, refreshes);
    clockRows = counted.summary(refreshes);
  }
  // The same with the popover closed, its usual state: a popover that was filled and measured its
  // cards while hidden.
  {
    AvatarCache closedAvatars(cacheFolder.path());
    InboxPopoverView closed({}, &closedAvatars, clipboard, clock);
    closed.setContent(content);
    waitUntil([&] { return !closed.listView()->measuringCards(); }, 10000);
    {
      RowSignals counted(closed.listModel());
      closedMoving = timeUpdates(closed, moves);
      closedMovingRows = counted.summary(refreshes);
    }
    const InboxPopoverContent closedRecent = recentContent(content, clock.now(), refreshes);
    closed.setContent(closedRecent);
    waitUntil([&] { return !closed.listView()->measuringCards(); }, 10000);
    {
      RowSignals counted(closed.listModel());
      closedClock = timeClockRefreshes(closed, clock, closedRecent, refreshes);
      closedClockRows = counted.summary(refreshes);
    }
  }

  std::printf("popover over %d pull requests, %d list rows (offscreen, %s)\n", 6 * sectionSize,
              view.listModel()->rowCount(), firstFrame.isNull() ? "no frame" : "frame drawn");
  std::printf("first popover of a process:    median %.1f ms to its first frame (thread CPU %.1f ms) over %zu"
              " processes, max %.1f ms; made and filled before the click in %.1f ms CPU, %.1f ms CPU while idle\n",
              median(firstClick), median(firstClickCpu), firstClick.size(), maximum(firstClick), median(firstMadeCpu),
              median(firstIdleCpu));
  std::printf("idle measuring of the hidden popover: longest wait of the event loop %.1f ms (thread CPU %.1f ms),"
              " the longest over %zu processes\n",
              maximum(longestTurns), maximum(longestTurnsCpu), longestTurns.size());
  std::printf("first complete frame (warm):   median %.1f ms, min %.1f ms, max %.1f ms over %zu further new popovers"
              " (thread CPU median %.1f ms)\n",
              median(firstFrames), *std::min_element(firstFrames.begin(), firstFrames.end()), maximum(firstFrames),
              firstFrames.size(), median(firstFramesCpu));
  std::printf("visible avatars from disk:     %8.1f ms after the first frame (%d network requests after warm-up)\n",
              avatarsMs, server.requests - warmRequests);
  report("one card changed in place, shown:", inPlace, inPlaceRows);
  report("a card moved, one in, one out, shown:", moving, movingRows);
  report("a card moved, one in, one out, closed:", closedMoving, closedMovingRows);
  report("the clock moved a minute, shown:", clockMoved, clockRows);
  report("the clock moved a minute, closed:", closedClock, closedClockRows);
  if (detail)
    std::printf("  updates: setContent %.2f ms in place, %.2f ms moving, %.2f ms clock (thread CPU medians)\n",
                median(inPlace.content), median(moving.content), median(clockMoved.content));
  std::printf("resident memory after showing the first: %.1f MB\n", rss);
  return 0;
}
