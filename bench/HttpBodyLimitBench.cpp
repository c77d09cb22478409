// Answers larger than the transport's limit, through the real transport against a loopback server
// in a process of its own: one that never ends (chunks of 64 KiB written as fast as the server can)
// (also while the main thread is busy 200 ms of every 250, as while large pages are decoded) and
// one of 100 MB announced by its Content-Length. Each run is a fresh process that sends one
// request; reports over the runs the process's peak resident memory (the kernel's high water mark),
// that peak above what the process held before the request, and the time from the request to the
// "too large" failure, which bounds the time from reaching the limit to the end.
// Target: every run fails as too large within a second, with a peak near the limit (32 MiB) above
// the start, not a multiple of it.
// Arguments: [runs (20)] [limit in MiB (32)].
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

#include "support/LoopbackHttpServer.h"
#include "support/RunTask.h"

using namespace zorvane;

namespace {

// A field of /proc/self/status, in KiB.
qint64 statusKiB(const char *field) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly))
    return -1;
  const QByteArray prefix = QByteArray(field) + ':';
  for (const QByteArray &line : status.readAll().split('\n'))
    if (line.startsWith(prefix))
      return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
  return -1;
}

// The server: prints its address, then answers until its standard input closes.
int serve() {
  test::LoopbackHttpServer server;
  server.setRecording(false);
  server.on("GET", "/endless", [](const httplib::Request &, httplib::Response &res) {
    res.set_chunked_content_provider("application/octet-stream", [](size_t, httplib::DataSink &sink) {
      static const std::string chunk(64 * 1024, 'x');
      return sink.write(chunk.data(), chunk.size());
    });
  });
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

// One request in this process: prints the resident KiB before it, the peak KiB, the milliseconds
// it took and whether it failed as too large.
int runOnce(const QUrl &url, qint64 limit, bool busy) {
  NetworkHttpTransport transport;
  QTimer busyness;
  QObject::connect(&busyness, &QTimer::timeout, [] { std::this_thread::sleep_for(std::chrono::milliseconds(200)); });
  if (busy)
    busyness.start(250);
  const qint64 before = statusKiB("VmRSS");
  HttpRequest request;
  request.url = url;
  request.maximumResponseBytes = limit;
  request.deadline = std::chrono::seconds(60);
  bool tooLarge = false;
  QElapsedTimer timer;
  timer.start();
  try {
    (void)test::runTask(transport.send(request), std::chrono::seconds(90));
  } catch (const HttpTransportError &error) {
    tooLarge = error.kind() == HttpTransportError::Kind::ResponseTooLarge;
  } catch (const std::exception &) {
  }
  std::printf("%lld %lld %lld %d\n", static_cast<long long>(before), static_cast<long long>(statusKiB("VmHWM")),
              static_cast<long long>(timer.elapsed()), tooLarge ? 1 : 0);
  return 0;
}

struct Run {
  qint64 peakMiB = 0;
  qint64 aboveStartMiB = 0;
  qint64 milliseconds = 0;
  bool tooLarge = false;
};

std::optional<Run> runInChild(const QUrl &url, qint64 limit, bool busy) {
  QProcess child;
  child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--run"), url.toString(), QString::number(limit),
                                                        busy ? QStringLiteral("busy") : QStringLiteral("idle")});
  if (!child.waitForFinished(120000))
    return std::nullopt;
  const QList<QByteArray> fields = child.readAllStandardOutput().simplified().split(' ');
  if (fields.size() != 4)
    return std::nullopt;
  Run run;
  run.peakMiB = fields[1].toLongLong() / 1024;
  run.aboveStartMiB = (fields[1].toLongLong() - fields[0].toLongLong()) / 1024;
  run.milliseconds = fields[2].toLongLong();
  run.tooLarge = fields[3] == "1";
  return run;
}

void report(const char *label, std::vector<Run> runs) {
  if (runs.empty()) {
    std::cout << label << ": no run finished\n";
    return;
  }
  std::sort(runs.begin(), runs.end(), [](const Run &a, const Run &b) { return a.peakMiB < b.peakMiB; });
  int tooLarge = 0;
  qint64 slowest = 0, mostAbove = 0;
  for (const Run &run : runs) {
    tooLarge += run.tooLarge ? 1 : 0;
    slowest = std::max(slowest, run.milliseconds);
    mostAbove = std::max(mostAbove, run.aboveStartMiB);
  }
  std::cout << label << ": " << runs.size() << " runs, " << tooLarge << " too large; peak " << runs.front().peakMiB
            << "–" << runs.back().peakMiB << " MiB (median " << runs[runs.size() / 2].peakMiB << "), at most "
            << mostAbove << " MiB above the process's start; slowest " << slowest << " ms\n  peaks (MiB):";
  for (const Run &run : runs)
    std::cout << ' ' << run.peakMiB;
  std::cout << std::endl;
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  if (argc > 1 && QByteArray(argv[1]) == "--serve")
    return serve();
  if (argc > 4 && QByteArray(argv[1]) == "--run")
    return runOnce(QUrl(QString::fromLocal8Bit(argv[2])), std::atoll(argv[3]), QByteArray(argv[4]) == "busy");
  const int runs = argc > 1 ? std::atoi(argv[1]) : 20;
  const qint64 limit = (argc > 2 ? std::atoll(argv[2]) : 32) * 1024 * 1024;

  QProcess server;
  server.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--serve")});
  if (!server.waitForReadyRead(20000)) {
    std::cerr << "the loopback server did not start\n";
    return 1;
  }
  const QUrl base(QString::fromUtf8(server.readLine().trimmed()));

  std::cout << "limit " << limit / (1024 * 1024) << " MiB" << std::endl;
  const struct {
    const char *label;
    QString path;
    bool busy;
  } cases[] = {
      {"endless chunked answer", QStringLiteral("/endless"), false},
      {"endless chunked answer, busy main thread", QStringLiteral("/endless"), true},
      {"100 MB with Content-Length", QStringLiteral("/sized/100000000"), false},
  };
  for (const auto &c : cases) {
    std::vector<Run> results;
    for (int i = 0; i < runs; ++i)
      if (const std::optional<Run> run = runInChild(base.resolved(QUrl(c.path)), limit, c.busy))
        results.push_back(*run);
    report(c.label, results);
  }
  server.closeWriteChannel();
  server.waitForFinished(10000);
  return 0;
}
