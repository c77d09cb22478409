#pragma once

#include <QProcess>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace zorvane::test {

// An HTTP/2 server over TLS on 127.0.0.1 (LoopbackHttp2Server.py, in a process of its own), so
// that the transport speaks HTTP/2 as it does with GitHub: through ALPN, with no setting of its
// own. Its certificate is made trusted for this process by trustCertificate(). Routes: /endless
// (an answer that never ends, as fast as flow control lets it; "?stop=N" ends it after N bytes),
// /sized/N (N bytes with a length), /held (headers, then nothing), /away/REST (a redirect to /REST,
// or to REST when it is a whole address), anything else answers "ok".
class LoopbackHttp2Server {
public:
  // Starts the server; throws std::runtime_error when it does not come up.
  LoopbackHttp2Server();
  ~LoopbackHttp2Server();
  LoopbackHttp2Server(const LoopbackHttp2Server &) = delete;
  LoopbackHttp2Server &operator=(const LoopbackHttp2Server &) = delete;

  // Adds the server's certificate to the TLS configuration every new request of this process
  // starts from. Once is enough; later calls do nothing.
  static void trustCertificate();

  // "https://127.0.0.1:<port>" followed by `path`.
  QUrl url(const QString &path = {}) const;

  // Waits up to `milliseconds` for the server to tell that a stream for `path` ended, and returns
  // how many body bytes it sent on it; -1 when it did not tell in time.
  qint64 waitForSent(const QString &path, int milliseconds);
  // Waits up to `milliseconds` for a request for `path` to come; false when none came in time.
  bool waitForRequest(const QString &path, int milliseconds);

private:
  // Waits for the report that starts with `prefix`, takes it and returns the rest of it.
  std::optional<QString> waitForReport(const QString &prefix, int milliseconds);

  QProcess m_process;
  int m_port = 0;
  QStringList m_reports;
};

} // namespace zorvane::test
