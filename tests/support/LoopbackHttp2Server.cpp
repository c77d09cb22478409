/*
 * Runs a Python HTTP/2 server as a child process and follows it through its standard output, one
 * message a line. The constructor blocks until the line that gives the port, which url() then
 * builds on. Later lines are reports, which both public wait methods fetch through one shared
 * queue.
 */
#include "support/LoopbackHttp2Server.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>

#include <mutex>
#include <stdexcept>

namespace zorvane::test {

namespace {

QString tlsFile(const char *name) {
  return QStringLiteral(ZORVANE_LOOPBACK_TLS_DIR "/") + QLatin1String(name);
}

} // namespace

LoopbackHttp2Server::LoopbackHttp2Server() {
  // The Debian interpreter, where python3-h2 is installed, whatever else is on the PATH.
  m_process.start(QStringLiteral(ZORVANE_PYTHON3),
                  {QStringLiteral(ZORVANE_LOOPBACK_HTTP2_SERVER), tlsFile("certificate.pem"), tlsFile("key.pem")});
  m_process.setReadChannel(QProcess::StandardOutput);
  QDeadlineTimer deadline(20000);
  // One deadline covers all rounds. The wait also fails when the child exits, so a server that
  // dies early leaves no "port " line and ends in the exception below.
  while (!m_process.canReadLine() && m_process.waitForReadyRead(int(deadline.remainingTime()))) {
  }
  const QByteArray line = m_process.readLine().trimmed();
  if (!line.startsWith("port "))
    throw std::runtime_error("the HTTP/2 server did not start: " + m_process.readAllStandardError().toStdString());
  // Skips the five characters of "port ", so "port 4711" gives 4711.
  m_port = line.mid(5).toInt();
}

LoopbackHttp2Server::~LoopbackHttp2Server() {
  m_process.closeWriteChannel();
  if (!m_process.waitForFinished(5000)) {
    m_process.kill();
    m_process.waitForFinished();
  }
}

void LoopbackHttp2Server::trustCertificate() {
  // A throw inside the lambda leaves the flag unset, so the next call tries again.
  static std::once_flag once;
  std::call_once(once, [] {
    QFile file(tlsFile("certificate.pem"));
    if (!file.open(QIODevice::ReadOnly))
      throw std::runtime_error("the loopback certificate cannot be read");
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificates(QSslCertificate::fromData(file.readAll()));
    QSslConfiguration::setDefaultConfiguration(configuration);
  });
}

QUrl LoopbackHttp2Server::url(const QString &path) const {
  return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(m_port).arg(path));
}

qint64 LoopbackHttp2Server::waitForSent(const QString &path, int milliseconds) {
  // The space after the path keeps "/sized/1" from matching a report for "/sized/10".
  const std::optional<QString> sent = waitForReport(QStringLiteral("sent %1 ").arg(path), milliseconds);
  return sent ? sent->toLongLong() : -1;
}

bool LoopbackHttp2Server::waitForRequest(const QString &path, int milliseconds) {
  return waitForReport(QStringLiteral("request %1").arg(path), milliseconds).has_value();
}

// Reports that do not match stay queued for a later call, so waits need not follow the order in
// which the server reports.
std::optional<QString> LoopbackHttp2Server::waitForReport(const QString &prefix, int milliseconds) {
  QDeadlineTimer deadline(milliseconds);
  for (;;) {
    while (m_process.canReadLine())
      m_reports.append(QString::fromUtf8(m_process.readLine().trimmed()));
    for (qsizetype i = 0; i < m_reports.size(); ++i) {
      if (m_reports[i].startsWith(prefix)) {
        const QString rest = m_reports[i].mid(prefix.size());
        m_reports.removeAt(i);
        return rest;
      }
    }
    if (deadline.hasExpired() || !m_process.waitForReadyRead(int(deadline.remainingTime())))
      return std::nullopt;
  }
}

} // namespace zorvane::test
