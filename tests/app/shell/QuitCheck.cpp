#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <signal.h>

#include "RunningApplication.h"
#include "support/FakeCommand.h"
#include "support/Patience.h"
#include "support/ProcessState.h"
#include "support/QtPrinters.h"

// The real application, asked to end while work it started outside itself still runs.
namespace zorvane::test {
namespace {

// The process ids a file lists, separated by spaces or lines.
QList<qint64> pidsIn(const QString &path) {
  QList<qint64> pids;
  QFile file(path);
  if (file.open(QIODevice::ReadOnly))
    for (const QByteArray &pid : file.readAll().simplified().split(' '))
      if (pid.toLongLong() > 0)
        pids.append(pid.toLongLong());
  return pids;
}

// A `gh` that hangs while asked for the token, with a child of its own, takes both along when the
// application is terminated (as at logout).
TEST(Quit, TheCommandLineToolAndItsChildrenEndWithTheApplication) {
  QTemporaryDir bin;
  ASSERT_TRUE(bin.isValid());
  const QString started = bin.filePath(QStringLiteral("started"));
  ASSERT_TRUE(
      writeFakeCommand(bin.filePath(QStringLiteral("gh")),
                       QStringLiteral("#!/bin/sh\nsleep 300 &\necho $$ $! >> '%1'\nwait\n").arg(started).toUtf8()));

  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("PATH"), bin.path() + QLatin1Char(':') + environment.value(QStringLiteral("PATH")));
  // Nowhere to reach: the token is all the application waits for.
  environment.insert(QStringLiteral("ZORVANE_GITHUB_API_URL"), QStringLiteral("http://127.0.0.1:9"));
  environment.insert(QStringLiteral("ZORVANE_GITHUB_WEB_URL"), QStringLiteral("http://127.0.0.1:9"));
  environment.insert(QStringLiteral("ZORVANE_EVENTS_URL"), QStringLiteral("http://127.0.0.1:9"));
  RunningApplication app({}, environment);
  ASSERT_TRUE(app.start());

  const bool ghRuns = QTest::qWaitFor([&] { return pidsIn(started).size() >= 2; }, patience);
  ASSERT_TRUE(ghRuns) << "gh was asked for the token\n" << app.standardError().toStdString();

  app.terminate();
  ASSERT_TRUE(app.waitForExit(std::chrono::milliseconds(patience))) << app.standardError().toStdString();
  // Every gh started so far (a retry may have started another) and its children.
  const QList<qint64> pids = pidsIn(started);
  const bool ended = QTest::qWaitFor(
      [&] { return std::none_of(pids.begin(), pids.end(), [](qint64 pid) { return isRunning(pid); }); }, patience);
  for (const qint64 pid : pids)
    if (isRunning(pid))
      ::kill(static_cast<pid_t>(pid), SIGKILL);
  EXPECT_TRUE(ended) << "gh and its child still ran after the application had ended";
}

} // namespace
} // namespace zorvane::test
