#pragma once

#include "platform/HttpTransport.h"
#include "platform/HttpTransportError.h"

#include <QNetworkReply>
#include <QThread>

#include <functional>
#include <memory>

namespace zorvane {

// HttpTransport over a QNetworkAccessManager of its own, on a thread of its own. Plain HTTP goes
// only to a loopback host, redirects included (https anywhere); redirects are followed only within
// the same origin unless the request allows other hosts, and a request with a header value holding
// CR, LF or NUL is not sent at all. Every answer is held to the request's size limit and deadline.
//
// The answers are read and counted on that thread, and only the finished response (or the error)
// comes back to the caller: however long the caller's thread is busy, an answer cannot pile up
// past its limit waiting to be read there. Over HTTP/2 that is the only bound, since Qt lets the
// server send more as soon as its own thread has read a frame, whoever has taken it.
//
// With a disk cache, an answer kept there is used without asking the server, and cacheable answers
// are kept there; requests that carry "Authorization" neither read nor fill it.
//
// `send` is called on the application's thread, where its task resumes. Destroying the transport,
// or the application quitting, ends the requests under way as Cancelled and ends the thread. Their
// callers resume on a later turn of the event loop, or at once when none runs: when the
// application quits, before its object goes away (its loop has ended by then).
class NetworkHttpTransport final : public HttpTransport {
public:
  // Whether the machine has no network at all; asked only after a request failed.
  using OfflineProbe = std::function<bool()>;

  // Where answers are kept between runs, and how many bytes at most; no folder for none.
  struct DiskCache {
    QString folder;
    qint64 maximumSize;
  };

  explicit NetworkHttpTransport(OfflineProbe isOffline = systemIsOffline, DiskCache cache = {});
  ~NetworkHttpTransport() override;
  NetworkHttpTransport(const NetworkHttpTransport &) = delete;
  NetworkHttpTransport &operator=(const NetworkHttpTransport &) = delete;

  QCoro::Task<HttpResponse> send(HttpRequest request) override;

  // Throws HttpTransportError (UnsafeRequest) for a request that must not be sent.
  static void checkRequest(const HttpRequest &request);

  // The kind of a failed request. A failed host lookup or an unreachable
  // network on a machine without any network is NotConnected.
  static HttpTransportError::Kind errorKind(QNetworkReply::NetworkError error, bool offline);

  // Qt's network information says there is no connection, or, when it cannot
  // tell, no interface but the loopback is up with an address.
  static bool systemIsOffline();

private:
  class Network;
  struct Waiting;

  // Ends the requests under way and the network thread; later sends fail as Cancelled.
  void stop();

  QThread m_thread;
  std::unique_ptr<Network> m_network; // lives on m_thread
  std::shared_ptr<Waiting> m_waiting; // on the application's thread
  OfflineProbe m_isOffline;
  quint64 m_quitObserver = 0;
  bool m_stopped = false;
};

} // namespace zorvane
