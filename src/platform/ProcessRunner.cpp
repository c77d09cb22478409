#include "platform/ProcessRunner.h"

#include "platform/Completion.h"
#include "platform/DeleteLater.h"

#include <QCoreApplication>
#include <QPointer>
#include <QProcess>

#include <memory>
#include <optional>
#include <set>
#include <utility>

#include <signal.h>
#include <unistd.h>

namespace zorvane {

namespace {

// Ends the child and whatever it started: the child leads a process group of its own. Called only
// while the child runs, so the group cannot belong to anyone else.
void endGroup(QProcess *process) {
  const qint64 pid = process->processId();
  if (pid > 0)
    ::kill(-static_cast<pid_t>(pid), SIGKILL);
  process->kill();
}

// The children that run now. A run still waiting when the application quits is never resumed, and
// nothing would stop its child: they all end with the application instead.
std::set<QProcess *> &runningChildren() {
  static std::set<QProcess *> children;
  return children;
}

void endEveryGroupOnQuit() {
  static QPointer<QCoreApplication> watched;
  QCoreApplication *application = QCoreApplication::instance();
  if (!application || watched == application)
    return;
  watched = application;
  QObject::connect(application, &QCoreApplication::aboutToQuit, application, [] {
    for (QProcess *process : runningChildren())
      endGroup(process);
  });
}

} // namespace

QCoro::Task<ProcessResult> QProcessRunner::run(ProcessRequest request) {
  std::unique_ptr<QProcess, DeleteLater> process(new QProcess);
  Completion<> ended;
  auto output = std::make_shared<QByteArray>();
  auto ending = std::make_shared<std::optional<ProcessResult::Ending>>();
  QProcess *raw = process.get();

  raw->setProgram(request.program);
  raw->setArguments(request.arguments);
  raw->setStandardInputFile(QProcess::nullDevice());
  raw->setStandardErrorFile(QProcess::nullDevice());
  // Between fork and exec: only async-signal-safe calls here.
  raw->setChildProcessModifier([] { ::setpgid(0, 0); });

  const qint64 limit = request.outputLimit;

  QObject::connect(raw, &QProcess::readyReadStandardOutput, raw, [raw, output, ending, limit] {
    output->append(raw->readAllStandardOutput());
    if (output->size() > limit && !*ending) {
      *ending = ProcessResult::Ending::outputLimitExceeded;
      endGroup(raw);
    }
  });
  QObject::connect(raw, &QProcess::errorOccurred, raw, [ended, ending](QProcess::ProcessError error) mutable {
    if (error == QProcess::FailedToStart) {
      if (!*ending)
        *ending = ProcessResult::Ending::failedToStart;
      ended.resolve();
    }
  });
  QObject::connect(raw, &QProcess::finished, raw, [ended]() mutable { ended.resolve(); });

  std::unique_ptr<Timers::Pending> deadline = m_timers->start(request.deadline, [raw, ending] {
    if (!*ending)
      *ending = ProcessResult::Ending::timedOut;
    endGroup(raw);
  });
  endEveryGroupOnQuit();
  runningChildren().insert(raw);
  QObject::connect(raw, &QObject::destroyed, [raw] { runningChildren().erase(raw); });
  raw->start(QIODevice::ReadOnly);
  co_await ended;
  runningChildren().erase(raw);
  deadline.reset();

  ProcessResult result;
  if (*ending) {
    result.ending = **ending;
    if (result.ending != ProcessResult::Ending::failedToStart)
      result.exitCode = raw->exitCode();
    co_return result;
  }
  output->append(raw->readAllStandardOutput());
  if (output->size() > limit) {
    result.ending = ProcessResult::Ending::outputLimitExceeded;
    co_return result;
  }
  result.exitCode = raw->exitCode();
  result.ending =
      raw->exitStatus() == QProcess::CrashExit ? ProcessResult::Ending::crashed : ProcessResult::Ending::exited;
  result.standardOutput = std::move(*output);
  co_return result;
}

} // namespace zorvane
