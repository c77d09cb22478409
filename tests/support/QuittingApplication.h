#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "support/Patience.h"

namespace zorvane::test {

// What one of the small applications of the quitting tests did after it quit: how long it took to
// end (none when it did not) and what it printed meanwhile.
struct AfterQuitting {
  std::optional<qint64> msToEnd;
  QByteArray output;
};

// Runs a small application that prints "quitting" as it quits while its work runs on a worker, and
// then returns from main as the application does, so that it ends when its workers let it. Checks
// that it gets there and ends normally. `started`, when given, is called once the process runs
// (to wait for its work to be under way and tell it to quit); false gives up.
inline AfterQuitting runUntilItQuits(const QString &program, const QStringList &arguments,
                                     const std::function<bool(QProcess &)> &started = {}) {
  AfterQuitting after;
  QProcess application;
  application.start(program, arguments);
  if ((started && !started(application)) || !application.waitForReadyRead(patience)) {
    ADD_FAILURE() << "the application never reached its work";
    application.kill();
    application.waitForFinished();
    return after;
  }
  EXPECT_EQ(application.readLine(), "quitting\n");
  QElapsedTimer quitting;
  quitting.start();
  if (!application.waitForFinished(patience)) {
    application.kill();
    application.waitForFinished();
    ADD_FAILURE() << "the process still ran " << patience << " ms after quitting";
    return after;
  }
  EXPECT_EQ(application.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(application.exitCode(), 0) << application.readAllStandardError().toStdString();
  after.msToEnd = quitting.elapsed();
  after.output = application.readAll();
  return after;
}

} // namespace zorvane::test
