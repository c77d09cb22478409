// Shows the popover over an inbox of 600 pull requests (six sections of 100, long titles, labels,
// avatars from the local disk cache) on the offscreen platform and reports: the time to the first
// complete frame, the time to update after a refresh that changes one card, and the process's
// resident memory after showing it. Run a Release build: bench_popoverbench.

#include "menubar/AvatarCache.h"
#include "menubar/InboxListModel.h"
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
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace zorvane;

namespace {

constexpr int sectionSize = 100, authors = 60;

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

// The time stands still, so the only change between refreshes is the card the bench changes.
class StillClock final : public Clock {
public:
  QDateTime now() const override { return m_now; }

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
  pr.updatedAt = now.addSecs(-600 * i);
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
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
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

} // namespace

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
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

  NoClipboard clipboard;
  // The first frame of a new popover, several times over (each with an empty memory cache); the
  // machine is shared, so the median says more than one run.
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
    if (qEnvironmentVariableIsSet("ZORVANE_BENCH_DETAIL"))
      std::printf("  widgets %.1f, content %.1f, shown %.1f, painted %.1f ms\n", built, filled - built, shown - filled,
                  firstFrames.back() - shown);
    if (round == 0)
      rss = residentMegabytes();
  }
  std::sort(firstFrames.begin(), firstFrames.end());
  std::sort(firstFramesCpu.begin(), firstFramesCpu.end());
  if (qEnvironmentVariableIsSet("ZORVANE_BENCH_DETAIL")) {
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
    std::printf("  600 card contents %.1f ms, layouts %.1f ms (%d)\n", made, t.nsecsElapsed() / 1e6 - made, height);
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
  waitUntil([&] { return avatarsLoaded >= 3; }, 5000);
  const double avatarsMs = timer.nsecsElapsed() / 1e6;
  (void)view.grab();

  // Refreshes that change one card each: the model reports one row, the view repaints it.
  std::vector<double> updates, updatesCpu;
  InboxPopoverContent next = content;
  int changedRows = 0;
  QObject::connect(view.listModel(), &QAbstractItemModel::dataChanged,
                   [&](const QModelIndex &a, const QModelIndex &b) { changedRows += b.row() - a.row() + 1; });
  const int refreshes = qEnvironmentVariableIntValue("ZORVANE_BENCH_REFRESHES") > 0
                            ? qEnvironmentVariableIntValue("ZORVANE_BENCH_REFRESHES")
                            : 40;
  for (int round = 0; round < refreshes; ++round) {
    next.inbox.myTeam[1].commentCount += 1;
    timer.restart();
    const double cpu = threadCpuMs();
    view.setContent(next);
    const double set = threadCpuMs() - cpu;
    QCoreApplication::sendPostedEvents();
    const double posted = threadCpuMs() - cpu;
    QCoreApplication::processEvents();
    updates.push_back(timer.nsecsElapsed() / 1e6);
    if (qEnvironmentVariableIsSet("ZORVANE_BENCH_DETAIL") && round < 5)
      std::printf("  update: content %.2f, repaint %.2f, rest %.2f ms\n", set, posted - set,
                  threadCpuMs() - cpu - posted);
    updatesCpu.push_back(threadCpuMs() - cpu);
  }
  std::sort(updates.begin(), updates.end());
  std::sort(updatesCpu.begin(), updatesCpu.end());

  std::printf("popover over %d pull requests, %d list rows (offscreen, %s)\n", 6 * sectionSize,
              view.listModel()->rowCount(), firstFrame.isNull() ? "no frame" : "frame drawn");
  std::printf("first complete frame:          median %.1f ms, min %.1f ms, max %.1f ms over %zu new popovers"
              " (thread CPU median %.1f ms)\n",
              firstFrames[firstFrames.size() / 2], firstFrames.front(), firstFrames.back(), firstFrames.size(),
              firstFramesCpu[firstFramesCpu.size() / 2]);
  std::printf("visible avatars from disk:     %8.1f ms after the first frame (%d network requests after warm-up)\n",
              avatarsMs, server.requests - warmRequests);
  std::printf("update after a one-card change: median %.2f ms, max %.2f ms over %zu refreshes (%d rows changed;"
              " thread CPU median %.2f ms, max %.2f ms)\n",
              updates[updates.size() / 2], updates.back(), updates.size(), changedRows,
              updatesCpu[updatesCpu.size() / 2], updatesCpu.back());
  std::printf("resident memory after showing the first: %.1f MB\n", rss);
  return 0;
}
