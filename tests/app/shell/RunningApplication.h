#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTest>

#include <chrono>
#include <optional>

#include <csignal>

#include <signal.h>

namespace zorvane::test {

// The real application binary, started with this process's environment (the private desktop
// session) plus what a test adds. Killed if it is still running at the end.
class RunningApplication {
public:
  explicit RunningApplication(QStringList arguments = {},
                              QProcessEnvironment environment = QProcessEnvironment::systemEnvironment()) {
    m_process.setProgram(QStringLiteral(ZORVANE_APP_BINARY));
    m_process.setArguments(arguments);
    m_process.setProcessEnvironment(environment);
    QObject::connect(&m_process, &QProcess::readyReadStandardError,
                     [this] { m_standardError += m_process.readAllStandardError(); });
  }
  ~RunningApplication() {
    if (m_process.state() != QProcess::NotRunning) {
      m_process.kill();
      m_process.waitForFinished(5000);
    }
  }

  bool start() {
    m_process.start();
    return m_process.waitForStarted(10000);
  }
  // Waits on the event loop, so this process keeps answering the application meanwhile.
  bool waitForExit(std::chrono::milliseconds limit) {
    return QTest::qWaitFor([this] { return m_process.state() == QProcess::NotRunning; }, int(limit.count()));
  }
  // Its exit status, or -1 when it crashed or was killed.
  int exitCode() const { return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1; }
  qint64 processId() const { return m_process.processId(); }
  void terminate() { m_process.terminate(); }
  void signal(int number) { ::kill(pid_t(m_process.processId()), number); }
  // Holds the process still, as a long block of its event loop would, and lets it go on.
  void stop() { signal(SIGSTOP); }
  void resume() { signal(SIGCONT); }
  QString standardError() {
    m_standardError += m_process.readAllStandardError();
    return QString::fromLocal8Bit(m_standardError);
  }

  // What the notification smoke test wrote to standard error, with the default logging or with every
  // log line turned on (Qt's own included); none when it did not end with status 0 within 30 s.
  static std::optional<QString> smokeTestOutput(QProcessEnvironment environment, bool everyLogLine) {
    environment.remove(QStringLiteral("QT_MESSAGE_PATTERN"));
    if (everyLogLine)
      environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("*.debug=true"));
    else
      environment.remove(QStringLiteral("QT_LOGGING_RULES"));
    RunningApplication app({QStringLiteral("--send-test-notification")}, environment);
    if (!app.start() || !app.waitForExit(std::chrono::seconds(30)) || app.exitCode() != 0)
      return std::nullopt;
    return app.standardError();
  }

private:
  QProcess m_process;
  QByteArray m_standardError;
};

} // namespace zorvane::test
