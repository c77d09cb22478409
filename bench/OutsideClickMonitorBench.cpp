// The outside-click monitor on a real X server: what it holds (resident memory and threads), what
// a read of the presses so far costs the main thread (each activation of the tray icon and each
// opening of the popover asks for one), for presses on the desktop how long from the press to its
// verdict and what each costs the process (every thread's CPU time) and its main thread, and how
// long a monitor takes to go away with a flood of presses still to read. The presses are made by
// this process through the X server's test extension; that part is the same for every version of
// the monitor. Run a Release build inside a private X server, pinned:
//   tests/support/session-services --x11 -- taskset -c 3 build-bench/bench/bench_outsideclickmonitorbench
#include "MainThreadGaps.h"
#include "ProcessMemory.h"
#include "platform/Clock.h"
#include "platform/OutsideClickMonitor.h"

#include "support/XTestInput.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace zorvane {
namespace {

int run() {
  QCoreApplication::processEvents();
  const auto own = [](const char *key) { return bench::statusField(QStringLiteral("self"), key); };
  const qint64 residentBefore = own("VmRSS"), threadsBefore = own("Threads");
  const std::unique_ptr<OutsideClickMonitor> monitor = OutsideClickMonitor::forDesktop();
  if (!monitor) {
    std::fprintf(stderr, "no monitor: run on an X server with XInput 2.2\n");
    return 1;
  }
  QCoreApplication::processEvents();
  std::printf("monitor: resident +%lld kB, threads +%lld\n", static_cast<long long>(own("VmRSS") - residentBefore),
              static_cast<long long>(own("Threads") - threadsBefore));

  constexpr int reads = 2000;
  std::vector<double> readWall;
  const auto readCpu = threadCpuTime();
  for (int i = 0; i < reads; ++i) {
    QElapsedTimer timer;
    timer.start();
    (void)monitor->lastPress();
    readWall.push_back(timer.nsecsElapsed() / 1e6);
  }
  std::printf("read of the presses so far: median %.3f ms, main-thread CPU %.3f ms each\n", bench::median(readWall, 0),
              bench::milliseconds(threadCpuTime() - readCpu) / reads);

  constexpr int presses = 300;
  int reported = 0;
  QEventLoop verdict;
  QObject::connect(monitor.get(), &OutsideClickMonitor::mouseDownElsewhere, [&] {
    ++reported;
    verdict.quit();
  });
  QTimer patience;
  patience.setSingleShot(true);
  QObject::connect(&patience, &QTimer::timeout, &verdict, &QEventLoop::quit);
  test::XTestInput input;
  const QPoint desktop(1000, 700);
  std::vector<double> verdictWall;
  const auto processCpu = processCpuTime(), mainCpu = threadCpuTime();
  for (int i = 0; i < presses; ++i) {
    QElapsedTimer timer;
    timer.start();
    patience.start(10000);
    input.click(desktop);
    verdict.exec();
    verdictWall.push_back(timer.nsecsElapsed() / 1e6);
  }
  std::printf("press on the desktop to its verdict: median %.3f ms; CPU per press %.3f ms (process), %.3f ms (main "
              "thread); %d of %d reported\n",
              bench::median(verdictWall, 0), bench::milliseconds(processCpuTime() - processCpu) / presses,
              bench::milliseconds(threadCpuTime() - mainCpu) / presses, reported, presses);

  // A monitor going away (as the application quits) right after a flood of presses, sent at once
  // and handled by the server before it goes: the reader has them all still to read.
  constexpr int flood = 1000, floods = 5;
  xcb_connection_t *flooding = xcb_connect(nullptr, nullptr);
  std::vector<double> goneWall;
  for (int round = 0; round < floods; ++round) {
    std::unique_ptr<OutsideClickMonitor> flooded = OutsideClickMonitor::forDesktop();
    for (int i = 0; i < flood; ++i) {
      xcb_test_fake_input(flooding, XCB_BUTTON_PRESS, XCB_BUTTON_INDEX_1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
      xcb_test_fake_input(flooding, XCB_BUTTON_RELEASE, XCB_BUTTON_INDEX_1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    }
    std::free(xcb_get_input_focus_reply(flooding, xcb_get_input_focus(flooding), nullptr));
    QElapsedTimer timer;
    timer.start();
    flooded.reset();
    goneWall.push_back(timer.nsecsElapsed() / 1e6);
  }
  xcb_disconnect(flooding);
  std::printf("going away right after %d presses: median %.1f ms, longest %.1f ms\n", flood, bench::median(goneWall, 0),
              *std::max_element(goneWall.begin(), goneWall.end()));
  return 0;
}

} // namespace
} // namespace zorvane

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "xcb");
  QGuiApplication app(argc, argv);
  return zorvane::run();
}
