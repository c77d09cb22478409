// The tray host watcher on a private session bus with many names: what it holds (resident memory),
// how long until it knows the hosts' processes, what other programs' names coming and going cost
// its main thread (outside the namespaces of host names, inside them, and host names), and how
// long a host's read of an item in its process takes (the round trip). The other programs are
// connections of this process on threads of their own, so the main thread's CPU time is the
// watcher's; "none" measures the same without a watcher. Run a Release build inside a private bus
// with a StatusNotifierItem watcher, pinned:
//   tests/support/session-services --sni-watcher -- taskset -c 3 build-bench/bench/bench_trayhostwatcherbench [none]
#include "MainThreadGaps.h"
#include "ProcessMemory.h"
#include "platform/Clock.h"
#include "platform/TrayHostWatcher.h"
#include "support/StandInItem.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace zorvane {
namespace {

// A bus lets one user have 256 connections by default: the names stay on fewer, a few each.
constexpr int connectionsOnTheBus = 200, namesEach = 5, hostsOnTheBus = 5, changes = 300, reads = 2000;

// Runs `work` on a thread of its own while the main thread's event loop turns.
void onAnotherThread(const std::function<void()> &work) {
  QEventLoop loop;
  QThread *thread = QThread::create(work);
  QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
  thread->start();
  loop.exec();
  thread->wait();
  delete thread;
}

void turnTheLoop(int milliseconds) {
  QEventLoop loop;
  QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
  loop.exec();
}

QString connectionName(const char *kind, int i) { return QStringLiteral("%1-%2").arg(QLatin1String(kind)).arg(i); }

int run(bool withWatcher) {
  // Names that stay on the bus, a few of them hosts, one registered with the watcher.
  onAnotherThread([] {
    for (int i = 0; i < connectionsOnTheBus; ++i) {
      QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName("name", i));
      for (int n = 0; n < namesEach; ++n) {
        bus.registerService(i < hostsOnTheBus && n == 0 ? QStringLiteral("org.kde.StatusNotifierHost-bench-%1").arg(i)
                                                        : QStringLiteral("org.example.Bench%1.Name%2").arg(i).arg(n));
      }
    }
    const QString watcher = QStringLiteral("org.kde.StatusNotifierWatcher");
    QDBusMessage registration = QDBusMessage::createMethodCall(watcher, QStringLiteral("/StatusNotifierWatcher"), watcher,
                                                               QStringLiteral("RegisterStatusNotifierHost"));
    registration << QStringLiteral("org.kde.StatusNotifierHost-bench-0");
    QDBusConnection(connectionName("name", 0)).call(registration);
  });

  const qint64 residentBefore = bench::statusField(QStringLiteral("self"), "VmRSS");
  std::unique_ptr<TrayHostWatcher> watcher;
  if (withWatcher) {
    QElapsedTimer known;
    known.start();
    const auto cpu = threadCpuTime();
    watcher = TrayHostWatcher::forDesktop();
    QEventLoop listed;
    QObject::connect(watcher.get(), &TrayHostWatcher::hostsChanged, &listed, [&] {
      if (!watcher->hosts().statusNotifierHostProcesses.empty())
        listed.quit();
    });
    QTimer::singleShot(10000, &listed, &QEventLoop::quit);
    listed.exec();
    std::printf("hosts' processes known after %.1f ms (main-thread CPU %.2f ms) among %d names; %zu listed\n",
                known.nsecsElapsed() / 1e6, bench::milliseconds(threadCpuTime() - cpu), connectionsOnTheBus * namesEach,
                watcher->hosts().statusNotifierHostProcesses.size());
  }
  turnTheLoop(200);
  std::printf("watcher: resident +%lld kB\n",
              static_cast<long long>(bench::statusField(QStringLiteral("self"), "VmRSS") - residentBefore));

  struct Churn {
    const char *label;
    const char *prefix;
  };
  const Churn churns[] = {{"outside the host names' namespaces", "org.example.Churn"},
                          {"inside them", "org.kde.BenchChurn"},
                          {"host names", "org.kde.StatusNotifierHost-churn"}};
  for (const Churn &churn : churns) {
    const auto cpu = threadCpuTime();
    onAnotherThread([&churn] {
      for (int i = 0; i < changes; ++i) {
        const QString name = connectionName(churn.prefix, i);
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
        bus.registerService(QStringLiteral("%1%2").arg(QLatin1String(churn.prefix)).arg(i));
        QDBusConnection::disconnectFromBus(name);
      }
    });
    // The last signals' way to the main thread.
    turnTheLoop(500);
    std::printf("%d programs with a name each coming and going, %s: main-thread CPU %.3f ms each\n", changes,
                churn.label, bench::milliseconds(threadCpuTime() - cpu) / changes);
  }

  test::StandInItem item;
  QDBusConnection itemBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("item"));
  item.exportOn(itemBus);
  const QString itemName = itemBus.baseService();
  std::vector<double> roundTrips;
  onAnotherThread([&] {
    QDBusConnection host = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("host"));
    for (int i = 0; i < reads; ++i) {
      QDBusMessage getAll = QDBusMessage::createMethodCall(itemName, QStringLiteral("/StatusNotifierItem"),
                                                           QStringLiteral("org.freedesktop.DBus.Properties"),
                                                           QStringLiteral("GetAll"));
      getAll << QStringLiteral("org.kde.StatusNotifierItem");
      QElapsedTimer timer;
      timer.start();
      host.call(getAll);
      roundTrips.push_back(timer.nsecsElapsed() / 1e6);
    }
  });
  std::sort(roundTrips.begin(), roundTrips.end());
  std::printf("a host's read of the item: median %.3f ms, 99th percentile %.3f ms\n", bench::median(roundTrips),
              roundTrips[roundTrips.size() * 99 / 100]);
  return 0;
}

} // namespace
} // namespace zorvane

int main(int argc, char **argv) {
  QCoreApplication application(argc, argv);
  return zorvane::run(!(argc > 1 && QByteArray(argv[1]) == "none"));
}
