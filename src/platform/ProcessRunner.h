#pragma once

#include "platform/Timers.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>

namespace zorvane {

// One child process to run: the program's path, its arguments, how long it may take and how much it
// may print. It inherits the application's environment and working folder; its standard input is
// empty and its standard error is discarded. It runs in a process group of its own: stopping it at
// the deadline or the output limit, or when the application quits, stops every process it started
// too.
struct ProcessRequest {
  QString program;
  QStringList arguments;
  std::chrono::milliseconds deadline = std::chrono::seconds(15);
  qint64 outputLimit = 1024 * 1024;
};

struct ProcessResult {
  enum class Ending {
    exited,              // ended by itself; see exitCode
    crashed,             // ended by a signal
    failedToStart,       // missing, not executable, ...
    timedOut,            // still running at the deadline: killed
    outputLimitExceeded, // printed more than the limit: killed
  };
  Ending ending = Ending::failedToStart;
  int exitCode = -1;
  QByteArray standardOutput;
};

// The seam through which the application runs other programs.
class ProcessRunner {
public:
  virtual ~ProcessRunner() = default;
  // Never throws; the result says how the process ended. Does not block the event loop.
  virtual QCoro::Task<ProcessResult> run(ProcessRequest request) = 0;
};

// ProcessRunner over QProcess, on the main thread. The timers must outlive every run.
class QProcessRunner final : public ProcessRunner {
public:
  explicit QProcessRunner(Timers &timers = Timers::system()) : m_timers(&timers) {}
  QCoro::Task<ProcessResult> run(ProcessRequest request) override;

private:
  Timers *m_timers;
};

} // namespace zorvane
