// Answers larger than the transport's limit, through the real transport, over HTTP/1.1 (a loopback
// server in a process of its own) and over HTTP/2 (tests/support/LoopbackHttp2Server.py, over TLS
// as GitHub's API is reached): one that never ends (as fast as the server can, or as flow control
// lets it), the same behind a same-origin redirect or on a connection kept alive from a small
// answer before it, and one of 100 MB announced by its Content-Length; and, as the application
// uses a transport, 150 endless answers behind redirects one after another in one transport with a
// limit of 100 KB (a run counts as "too large" when every one of them did). The main thread of the
// requesting process is idle, or blocked for 200 ms, 500 ms or 3 s at a time, with a few
// milliseconds free in between (as while large pages are decoded). Each run is a fresh process
// that sends one request (or the 150); a run that grows past 2 GiB is stopped there. Reports per
// mode how many runs ended "too large", the highest and the median peak resident memory (the
// kernel's high water mark) and the longest run (from the request until the main thread learnt its
// end). Run it beside a CPU hog on every core too: a loaded machine holds up the transport's thread
// at moments no idle run meets.
// Target: every run ends "too large", with a peak near the process's own memory (about 20 MiB) plus
// the limit (32 MiB), not a multiple of the limit, whatever the protocol and however long the main
// thread is blocked.
// Arguments: [runs per mode (100)] [limit in MiB (32)] [only the modes whose label holds this text].
#include "ProcessMemory.h"
#include "platform/HttpTransportError.h"
#include "platform/NetworkHttpTransport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <optional>
#include <thread>
#include <vector>

#include "support/LoopbackHttp2Server.h"
#include "support/LoopbackHttpServer.h"
#include "support/RunTask.h"

using namespace zorvane;

namespace {

constexpr qint64 capKiB = qint64(2) * 1024 * 1024;

// The HTTP/1.1 server: prints its address, then answers until its standard input closes.
int serve() {
  test::LoopbackHttpServer server;
  server.setRecording(false);
  server.on("GET", "/endless", [](const httplib::Request &, httplib::Response &res) {
    res.set_chunked_content_provider("application/octet-stream", [](size_t, httplib::DataSink &sink) {
      static const std::string chunk(64 * 1024, 'x');
      return sink.write(chunk.data(), chunk.size());
    });
  });
  server.on("GET", "/away", [](const httplib::Request &, httplib::Response &res) { res.set_redirect("/endless"); });
  server.on("GET", "/sized/(\\d+)", [](const httplib::Request &req, httplib::Response &res) {
    res.set_content_provider(std::stoul(req.matches[1]), "application/octet-stream",
                             [](size_t, size_t length, httplib::DataSink &sink) {
                               static const std::string block(64 * 1024, 'x');
                               return sink.write(block.data(), std::min(length, block.size()));
                             });
  });
  server.start();
  std::printf("%s\n", server.url().toString().toUtf8().constData());
  std::fflush(stdout);
  char line[64];
  while (std::fgets(line, sizeof line, stdin)) {
  }
  return 0;
}

// `repeats` requests in this process, one after another, with the main thread blocked for
// `blockMs` at a time (0: idle), after a small one to the same server when `keptAlive`: prints the
// peak resident KiB, the milliseconds they took and whether each failed as too large.
int runOnce(const QUrl &url, qint64 limit, int blockMs, bool keptAlive, int repeats) {
  if (url.scheme() == QLatin1String("https"))
    test::LoopbackHttp2Server::trustCertificate();
  NetworkHttpTransport transport;
  QTimer busyness;
  busyness.setTimerType(Qt::PreciseTimer);
  QObject::connect(&busyness, &QTimer::timeout,
                   [blockMs] { std::this_thread::sleep_for(std::chrono::milliseconds(blockMs)); });
  if (blockMs > 0)
    busyness.start(5);
  const QString self = QString::number(QCoreApplication::applicationPid());
  HttpRequest request;
  request.url = url;
  request.maximumResponseBytes = limit;
  request.deadline = std::chrono::seconds(60);
  if (keptAlive) {
    HttpRequest small;
    small.url = url.resolved(QUrl(QStringLiteral("/sized/10")));
    (void)test::runTask(transport.send(small), std::chrono::seconds(90));
  }
  bool tooLarge = true;
  QElapsedTimer timer;
  timer.start();
  for (int i = 0; i < repeats; ++i) {
    try {
      (void)test::runTask(transport.send(request), std::chrono::seconds(90));
      tooLarge = false;
    } catch (const HttpTransportError &error) {
      tooLarge = tooLarge && error.kind() == HttpTransportError::Kind::ResponseTooLarge;
    } catch (const std::exception &) {
      tooLarge = false;
    }
  }
  std::printf("%lld %lld %d\n", static_cast<long long>(bench::statusField(self, "VmHWM")),
              static_cast<long long>(timer.elapsed()), tooLarge ? 1 : 0);
  std::fflush(stdout);
  return 0;
}

struct Run {
  qint64 peakMiB = 0;
  qint64 milliseconds = 0;
  bool tooLarge = false;
  bool stopped = false; // grew past the cap
};

std::optional<Run> runInChild(const QUrl &url, qint64 limit, int blockMs, bool keptAlive, int repeats) {
  QProcess child;
  child.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--run"), url.toString(), QString::number(limit), QString::number(blockMs),
               QString::number(keptAlive ? 1 : 0), QString::number(repeats)});
  if (!child.waitForStarted(20000))
    return std::nullopt;
  const QString pid = QString::number(child.processId());
  QElapsedTimer timer;
  timer.start();
  qint64 highest = 0;
  while (!child.waitForFinished(20)) {
    QCoreApplication::processEvents(); // the HTTP/2 server's reports are read, so it never waits to write

    highest = std::max(highest, bench::statusField(pid, "VmRSS"));
    if (highest > capKiB || timer.elapsed() > 120000) {
      child.kill();
      child.waitForFinished();
      Run run;
      run.peakMiB = highest / 1024;
      run.milliseconds = timer.elapsed();
      run.stopped = true;
      return run;
    }
  }
  const QList<QByteArray> fields = child.readAllStandardOutput().simplified().split(' ');
  if (fields.size() != 3)
    return std::nullopt;
  Run run;
  run.peakMiB = fields[0].toLongLong() / 1024;
  run.milliseconds = fields[1].toLongLong();
  run.tooLarge = fields[2] == "1";
  return run;
}

struct Mode {
  QString label;
  QUrl url;
  int blockMs;
  bool keptAlive = false;
  int repeats = 1;
  qint64 limit = 0; // the run's own when 0
};

void report(const Mode &mode, std::vector<Run> runs, int wanted) {
  std::sort(runs.begin(), runs.end(), [](const Run &a, const Run &b) { return a.peakMiB < b.peakMiB; });
  int tooLarge = 0, stopped = 0;
  qint64 slowest = 0;
  for (const Run &run : runs) {
    tooLarge += run.tooLarge ? 1 : 0;
    stopped += run.stopped ? 1 : 0;
    slowest = std::max(slowest, run.milliseconds);
  }
  std::cout << "| " << mode.label.toStdString() << " | " << runs.size() << " of " << wanted << " | " << tooLarge
            << " | ";
  if (runs.empty()) {
    std::cout << "– | – | – |";
  } else {
    std::cout << runs.back().peakMiB << (stopped ? "+ (" + std::to_string(stopped) + " stopped at 2 GiB)" : "")
              << " | " << runs[runs.size() / 2].peakMiB << " | " << slowest << " |";
  }
  std::cout << std::endl;
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  if (argc > 1 && QByteArray(argv[1]) == "--serve")
    return serve();
  if (argc > 6 && QByteArray(argv[1]) == "--run")
    return runOnce(QUrl(QString::fromLocal8Bit(argv[2])), std::atoll(argv[3]), std::atoi(argv[4]),
                   std::atoi(argv[5]) != 0, std::atoi(argv[6]));
  const int runs = argc > 1 ? std::atoi(argv[1]) : 100;
  const qint64 limit = (argc > 2 ? std::atoll(argv[2]) : 32) * 1024 * 1024;
  const QString only = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();

  QProcess server;
  server.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--serve")});
  if (!server.waitForReadyRead(20000)) {
    std::cerr << "the loopback server did not start\n";
    return 1;
  }
  const QUrl http1(QString::fromUtf8(server.readLine().trimmed()));
  test::LoopbackHttp2Server http2;
  const QString sized = QStringLiteral("/sized/100000000");

  const std::vector<Mode> modes = {
      {QStringLiteral("HTTP/1.1, endless, idle"), http1.resolved(QUrl(QStringLiteral("/endless"))), 0},
      {QStringLiteral("HTTP/1.1, endless, blocked 200 ms"), http1.resolved(QUrl(QStringLiteral("/endless"))), 200},
      {QStringLiteral("HTTP/1.1, endless, blocked 500 ms"), http1.resolved(QUrl(QStringLiteral("/endless"))), 500},
      {QStringLiteral("HTTP/1.1, endless, blocked 3 s"), http1.resolved(QUrl(QStringLiteral("/endless"))), 3000},
      {QStringLiteral("HTTP/1.1, 100 MB with length, blocked 200 ms"), http1.resolved(QUrl(sized)), 200},
      {QStringLiteral("HTTP/1.1, endless behind a redirect, idle"), http1.resolved(QUrl(QStringLiteral("/away"))), 0},
      {QStringLiteral("HTTP/1.1, endless on a kept-alive connection, idle"),
       http1.resolved(QUrl(QStringLiteral("/endless"))), 0, true},
      {QStringLiteral("HTTP/1.1, 150 endless behind redirects in one transport, 100 KB, idle"),
       http1.resolved(QUrl(QStringLiteral("/away"))), 0, true, 150, 100000},
      {QStringLiteral("HTTP/2, endless, idle"), http2.url(QStringLiteral("/endless")), 0},
      {QStringLiteral("HTTP/2, endless, blocked 200 ms"), http2.url(QStringLiteral("/endless")), 200},
      {QStringLiteral("HTTP/2, endless, blocked 500 ms"), http2.url(QStringLiteral("/endless")), 500},
      {QStringLiteral("HTTP/2, endless, blocked 3 s"), http2.url(QStringLiteral("/endless")), 3000},
      {QStringLiteral("HTTP/2, 100 MB with length, blocked 200 ms"), http2.url(sized), 200},
      {QStringLiteral("HTTP/2, endless behind a redirect, idle"), http2.url(QStringLiteral("/away/endless")), 0},
  };
  std::cout << "limit " << limit / (1024 * 1024) << " MiB, " << runs << " runs per mode\n\n"
            << "| Mode | Runs | Too large | Highest peak (MiB) | Median peak (MiB) | Longest (ms) |\n"
            << "|---|---|---|---|---|---|" << std::endl;
  for (const Mode &mode : modes) {
    if (!only.isEmpty() && !mode.label.contains(only))
      continue;
    std::vector<Run> results;
    for (int i = 0; i < runs; ++i)
      if (const std::optional<Run> run =
              runInChild(mode.url, mode.limit > 0 ? mode.limit : limit, mode.blockMs, mode.keptAlive, mode.repeats))
        results.push_back(*run);
    report(mode, results, runs);
  }
  server.closeWriteChannel();
  server.waitForFinished(10000);
  return 0;
}
