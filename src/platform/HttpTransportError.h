#pragma once

#include <QString>

#include <stdexcept>

namespace zorvane {

// A request that got no answer at all.
class HttpTransportError : public std::runtime_error {
public:
  enum class Kind {
    NotConnected,           // no network
    ConnectionLost,         // the connection dropped mid-request
    TimedOut,               // no progress within the request's timeout
    CannotFindHost,         // name resolution failed
    CannotConnectToHost,    // refused or unreachable
    SecureConnectionFailed, // TLS handshake or certificate
    Cancelled,              // ended by someone other than the timeout
    UnsafeRequest,          // refused before sending, e.g. a token for a plain-HTTP host
    ResponseTooLarge,       // the answer outgrew the request's maximumResponseBytes
    Other,
  };

  HttpTransportError(Kind kind, const QString &detail);

  Kind kind() const { return m_kind; }
  const QString &detail() const { return m_detail; }

private:
  Kind m_kind;
  QString m_detail;
};

} // namespace zorvane
