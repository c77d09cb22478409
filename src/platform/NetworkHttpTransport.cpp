#include "platform/NetworkHttpTransport.h"

#include "platform/Cancellation.h"
#include "platform/Completion.h"
#include "platform/CredentialDestination.h"
#include "platform/DeleteLater.h"
#include "platform/HttpTransportError.h"
#include "platform/ReplyBody.h"

#include <QCoreApplication>
#include <QEvent>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkInformation>
#include <QNetworkInterface>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <map>
#include <optional>
#include <utility>
#include <variant>

namespace zorvane {

namespace {

using Kind = HttpTransportError::Kind;

HttpHeaders headersOf(const QNetworkReply &reply) {
  HttpHeaders headers;
  for (const auto &pair : reply.rawHeaderPairs())
    headers.append(pair.first, pair.second);
  return headers;
}

// What a request came to, handed from the network thread to the caller's.
struct Outcome {
  std::optional<HttpResponse> response;
  // A failure: its kind, or the network error whose kind depends on whether the machine has a
  // network, which is asked on the caller's thread.
  Kind kind = Kind::Other;
  std::optional<QNetworkReply::NetworkError> networkError;
  QString detail;

  static Outcome failure(Kind kind, QString detail) { return {std::nullopt, kind, std::nullopt, std::move(detail)}; }
};

Outcome cancelled() {
  return Outcome::failure(Kind::Cancelled, QStringLiteral("The request was cancelled."));
}

// Called once, on the network thread, with the outcome of one request.
using Deliver = std::function<void(Outcome)>;

// Methods whose request carries a body even when it is empty ("Content-Length: 0").
bool carriesBody(const QByteArray &method) {
  return method == "POST" || method == "PUT" || method == "PATCH";
}

QNetworkReply *startReply(QNetworkAccessManager &manager, const QNetworkRequest &networkRequest,
                          const HttpRequest &request) {
  if (request.body.isEmpty() && request.method == "GET")
    return manager.get(networkRequest); // only a GET is read from or kept in a disk cache
  return request.body.isEmpty() && !carriesBody(request.method)
             ? manager.sendCustomRequest(networkRequest, request.method)
             : manager.sendCustomRequest(networkRequest, request.method, request.body);
}

// As many as Qt would follow.
constexpr int maximumRedirects = 50;

QNetworkRequest networkRequestFor(const HttpRequest &request, bool withDiskCache) {
  QNetworkRequest networkRequest(request.url);
  networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  if (withDiskCache && request.headers.contains("Authorization")) {
    // An answer meant for one user stays off the disk.
    networkRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    networkRequest.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
  } else if (withDiskCache) {
    networkRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
  }
  // Answers come uncompressed: Qt 6.4's decompression cuts brotli bodies at 4 MiB without an error
  // and can crash on a compressed redirect body. Our answers are small JSON pages.
  networkRequest.setRawHeader("Accept-Encoding", "identity");
  for (const auto &[name, value] : request.headers.fields())
    networkRequest.setRawHeader(name, value);
  ReplyBody::limitReadAhead(networkRequest);
  return networkRequest;
}

bool sameOrigin(const QUrl &a, const QUrl &b) {
  const auto port = [](const QUrl &url) { return url.port(url.scheme() == QLatin1String("https") ? 443 : 80); };
  return a.scheme() == b.scheme() && a.host() == b.host() && port(a) == port(b);
}

// Where a redirect leads, resolved against the address that answered; none for another answer.
std::optional<QUrl> redirectTarget(const HttpResponse &response, const QUrl &answeredFrom) {
  const int status = response.statusCode.value_or(0);
  const std::optional<QByteArray> location = response.headers.value("Location");
  if ((status < 301 || status > 303) && status != 307 && status != 308)
    return std::nullopt;
  if (!location || location->isEmpty())
    return std::nullopt;
  return answeredFrom.resolved(QUrl(QString::fromUtf8(*location)));
}

// The request that a redirect from `request` to `target` makes, or why it is not made. A request
// keeps its fields (its token too: it stays within the origin, which is https or loopback, or
// has none), and its method and body only for a 307 or 308, as browsers and Qt do.
std::variant<HttpRequest, QString> redirected(HttpRequest request, const QUrl &target, int status) {
  if (!isPlainWebAddress(target))
    return QStringLiteral("The server redirected to an unsupported address.");
  if (!mayCarryCredentials(target))
    return QStringLiteral("The server redirected to plain HTTP off this machine.");
  if (!request.redirectsToOtherHosts && !sameOrigin(request.url, target))
    return QStringLiteral("The server redirected to another host.");
  if (request.url.scheme() == QLatin1String("https") && target.scheme() != QLatin1String("https"))
    return QStringLiteral("The server redirected from https to http.");
  if (status != 307 && status != 308 && request.method != "HEAD") {
    request.method = "GET";
    request.body.clear();
    request.headers.remove("Content-Type");
  }
  request.url = target;
  return request;
}

// Plain HTTP (to this machine only) goes through a socket that buffers what it reads, as TLS
// does. Without a proxy, Qt 6.4 reads a plain-HTTP answer from an unbuffered socket, straight from
// the kernel, for as long as more has come, without turning to its HTTP thread's event loop; the
// body's read-ahead reaches that thread through that loop, so an answer that began before it
// (see ReplyBody::collect) was read without a bound for as long as the server kept ahead. A
// buffered socket holds 64 KiB at a time, so the thread turns to its loop between reads and takes
// the read-ahead at the next one. Any proxy makes Qt buffer; "the default proxy", which the socket
// then asks for itself, is no proxy at all for a loopback host, whatever the environment names
// (Qt never proxies one). HTTPS keeps the manager's usual choice.
class BufferedPlainHttp final : public QNetworkProxyFactory {
public:
  QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &query) override {
    if (query.protocolTag() == QLatin1String("http"))
      return {QNetworkProxy(QNetworkProxy::DefaultProxy)};
    return QNetworkProxyFactory::proxyForQuery(query);
  }
};

// One request on the network thread, from its start to its outcome, redirects included; it
// deletes itself once it has delivered that.
//
// It follows redirects itself: Qt would start the request a redirect leads to on a later turn of
// this thread, and the body's read-ahead would reach Qt's HTTP thread one turn later still, after
// its answer may have begun (see ReplyBody::collect). Each is started as the first one is.
class Exchange final : public QObject {
public:
  Exchange(QNetworkAccessManager &manager, HttpRequest request, Deliver deliver, QObject *parent)
      : QObject(parent), m_manager(manager), m_request(std::move(request)), m_deliver(std::move(deliver)) {
    // Our own timers, so that a timeout reads differently from a cancel: one for inactivity,
    // restarted by every progress, and one for the whole request, redirects included.
    for (auto [timer, interval] :
         {std::pair{&m_inactivity, m_request.timeout}, std::pair{&m_deadline, m_request.deadline}}) {
      timer->setSingleShot(true);
      timer->setTimerType(Qt::PreciseTimer);
      timer->setInterval(interval);
      connect(timer, &QTimer::timeout, this, &Exchange::timeOut);
      timer->start();
    }
    send();
  }

private:
  void timeOut() {
    m_timedOut = true;
    if (m_reply)
      m_reply->abort(); // finishes it at once
  }

  // Sends m_request: the first request, or the one a redirect led to.
  void send() {
    const QNetworkRequest networkRequest = networkRequestFor(m_request, m_manager.cache() != nullptr);
    // Without a body, Qt starts the request in its HTTP thread within this call, and the body's
    // read-ahead limit reaches that thread right after it (see ReplyBody::collect).
    m_reply.reset(startReply(m_manager, networkRequest, m_request));
    QNetworkReply *reply = m_reply.get();
    m_body = ReplyBody::collect(reply, m_request.maximumResponseBytes);
    const auto restart = [this] { m_inactivity.start(); };
    connect(reply, &QNetworkReply::downloadProgress, this, restart);
    connect(reply, &QNetworkReply::uploadProgress, this, restart);
    connect(reply, &QNetworkReply::finished, this, &Exchange::finished);
    if (reply->isFinished())
      QMetaObject::invokeMethod(
          this,
          [this, hop = m_redirects] {
            if (hop == m_redirects)
              finished();
          },
          Qt::QueuedConnection);
  }

  void finished() {
    if (!m_deliver)
      return;
    Outcome outcome = outcomeOf(*m_reply);
    if (outcome.response) {
      if (const std::optional<QUrl> target = redirectTarget(*outcome.response, m_request.url)) {
        if (m_redirects == maximumRedirects) {
          outcome = Outcome::failure(Kind::Other, QStringLiteral("The server redirected too many times."));
        } else {
          auto next = redirected(m_request, *target, *outcome.response->statusCode);
          if (HttpRequest *request = std::get_if<HttpRequest>(&next)) {
            m_request = std::move(*request);
            ++m_redirects;
            letGoOfReply();
            m_inactivity.start();
            send();
            return;
          }
          outcome = Outcome::failure(Kind::Other, std::get<QString>(next));
        }
      }
    }
    m_inactivity.stop();
    m_deadline.stop();
    deliver(std::move(outcome));
  }

  Outcome outcomeOf(QNetworkReply &reply) {
    if (m_body->tooLarge())
      return Outcome::failure(Kind::ResponseTooLarge, QStringLiteral("The response is too large."));
    if (m_timedOut)
      return Outcome::failure(Kind::TimedOut, QStringLiteral("The request timed out."));
    const QNetworkReply::NetworkError error = reply.error();
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A 4xx or 5xx also sets error(); it is still the server's answer.
    const bool answered =
        error == QNetworkReply::NoError || (status.isValid() && error >= QNetworkReply::ContentAccessDenied);
    if (!answered)
      return {std::nullopt, Kind::Other, error, reply.errorString()};
    if (!m_body->finish(&reply))
      return Outcome::failure(Kind::ResponseTooLarge, QStringLiteral("The response is too large."));
    HttpResponse response;
    if (status.isValid())
      response.statusCode = status.toInt();
    response.headers = headersOf(reply);
    response.body = m_body->takeBytes();
    return {std::move(response), Kind::Other, std::nullopt, {}};
  }

  void deliver(Outcome outcome) {
    std::exchange(m_deliver, {})(std::move(outcome));
    letGoOfReply();
    deleteLater();
  }

  // Ahead of whatever Qt's HTTP thread has queued for the reply meanwhile, which goes with it.
  void letGoOfReply() {
    if (QNetworkReply *reply = m_reply.release()) {
      reply->disconnect(this);
      QCoreApplication::postEvent(reply, new QDeferredDeleteEvent, Qt::HighEventPriority);
    }
  }

  QNetworkAccessManager &m_manager;
  HttpRequest m_request;
  int m_redirects = 0;
  Deliver m_deliver;
  std::unique_ptr<QNetworkReply, DeleteLater> m_reply;
  std::shared_ptr<ReplyBody> m_body;
  QTimer m_inactivity;
  QTimer m_deadline;
  bool m_timedOut = false;
};

} // namespace

// The callers waiting for their requests, on the application's thread: each until the network
// thread delivers its outcome, or the transport stops.
struct NetworkHttpTransport::Waiting {
  std::map<quint64, Completion<Outcome>> completions;
  quint64 lastId = 0;
};

// The part of the transport that lives on its thread: the manager and the requests under way.
class NetworkHttpTransport::Network final : public QObject {
public:
  explicit Network(DiskCache cache) : m_cache(std::move(cache)) {}
  ~Network() override { stop(); }

  void start(HttpRequest request, Deliver deliver) {
    if (!m_manager) {
      m_manager = std::make_unique<QNetworkAccessManager>();
      m_manager->setProxyFactory(new BufferedPlainHttp); // the manager owns it
      // Made here: the cache is used on the manager's thread.
      if (!m_cache.folder.isEmpty()) {
        auto *disk = new QNetworkDiskCache(m_manager.get());
        disk->setCacheDirectory(m_cache.folder);
        disk->setMaximumCacheSize(m_cache.maximumSize);
        m_manager->setCache(disk);
      }
    }
    new Exchange(*m_manager, std::move(request), std::move(deliver), this);
  }

  // Drops what is under way (the transport ends it for the callers) and lets go of the manager,
  // which deletes the replies, ending them in Qt's HTTP thread, and that thread. The requests go
  // first, as each hands its reply to a later deletion as it goes.
  void stop() {
    qDeleteAll(findChildren<Exchange *>(Qt::FindDirectChildrenOnly));
    m_manager.reset();
  }

private:
  DiskCache m_cache;
  std::unique_ptr<QNetworkAccessManager> m_manager;
};

NetworkHttpTransport::NetworkHttpTransport(OfflineProbe isOffline, DiskCache cache)
    : m_network(std::make_unique<Network>(std::move(cache))), m_waiting(std::make_shared<Waiting>()),
      m_isOffline(std::move(isOffline)) {
  // Loaded once per process; without a backend, systemIsOffline() looks at the interfaces.
  QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
  m_thread.setObjectName(QStringLiteral("HTTP transport"));
  m_network->moveToThread(&m_thread);
  m_thread.start();
  // A transport that lives as long as the process must not have its thread running while the
  // process ends.
  m_quitObserver = Cancellation::applicationQuitting().observe([this] { stop(); });
}

NetworkHttpTransport::~NetworkHttpTransport() {
  // Once the application has quit its flag may be gone with the other statics, and has forgotten
  // its observers anyway.
  if (!m_stopped)
    Cancellation::applicationQuitting().forget(m_quitObserver);
  stop();
}

void NetworkHttpTransport::stop() {
  if (std::exchange(m_stopped, true))
    return;
  QMetaObject::invokeMethod(m_network.get(), &Network::stop, Qt::BlockingQueuedConnection);
  m_thread.quit();
  m_thread.wait();
  // What the network thread delivered meanwhile finds nobody waiting. A caller resumed here may
  // destroy the transport: nothing of it is used after the first.
  std::map<quint64, Completion<Outcome>> waiting = std::exchange(m_waiting->completions, {});
  const bool noLoopRuns = QThread::currentThread()->loopLevel() == 0;
  for (auto &[id, completion] : waiting) {
    if (noLoopRuns)
      completion.resolveHere(cancelled());
    else
      completion.resolve(cancelled());
  }
}

void NetworkHttpTransport::checkRequest(const HttpRequest &request) {
  const QUrl &url = request.url;
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
    throw HttpTransportError(Kind::UnsafeRequest, QStringLiteral("Unsupported URL."));
  // Off this machine only HTTPS, with or without a token: an answer in clear can be changed on the
  // way, and where it leads, too.
  if (!mayCarryCredentials(url))
    throw HttpTransportError(Kind::UnsafeRequest, QStringLiteral("Plain HTTP is sent only to this machine."));
  if (request.headers.contains("Authorization") && request.redirectsToOtherHosts)
    throw HttpTransportError(Kind::UnsafeRequest, QStringLiteral("Credentials are not redirected to another host."));
  // Qt would write such a value as it is, splitting it into fields of the sender's choosing.
  if (request.headers.hasUnsafeValue())
    throw HttpTransportError(Kind::UnsafeRequest, QStringLiteral("A header value holds a line break or NUL."));
}

Kind NetworkHttpTransport::errorKind(QNetworkReply::NetworkError error, bool offline) {
  switch (error) {
  case QNetworkReply::ConnectionRefusedError:
  case QNetworkReply::ProxyConnectionRefusedError:
  case QNetworkReply::ProxyNotFoundError:
    return Kind::CannotConnectToHost;
  case QNetworkReply::RemoteHostClosedError:
  case QNetworkReply::ProxyConnectionClosedError:
    return Kind::ConnectionLost;
  case QNetworkReply::HostNotFoundError:
    return offline ? Kind::NotConnected : Kind::CannotFindHost;
  case QNetworkReply::TimeoutError:
  case QNetworkReply::ProxyTimeoutError:
    return Kind::TimedOut;
  case QNetworkReply::OperationCanceledError:
    return Kind::Cancelled;
  case QNetworkReply::SslHandshakeFailedError:
    return Kind::SecureConnectionFailed;
  case QNetworkReply::TemporaryNetworkFailureError:
  case QNetworkReply::NetworkSessionFailedError:
    return Kind::NotConnected;
  case QNetworkReply::UnknownNetworkError:
    // Qt reports "network unreachable" as an unknown network error.
    return offline ? Kind::NotConnected : Kind::Other;
  default:
    return Kind::Other;
  }
}

bool NetworkHttpTransport::systemIsOffline() {
  if (const QNetworkInformation *information = QNetworkInformation::instance()) {
    const auto reachability = information->reachability();
    if (reachability != QNetworkInformation::Reachability::Unknown)
      return reachability == QNetworkInformation::Reachability::Disconnected;
  }
  const auto interfaces = QNetworkInterface::allInterfaces();
  return std::none_of(interfaces.begin(), interfaces.end(), [](const QNetworkInterface &interface) {
    const auto flags = interface.flags();
    return flags.testFlag(QNetworkInterface::IsUp) && flags.testFlag(QNetworkInterface::IsRunning) &&
           !flags.testFlag(QNetworkInterface::IsLoopBack) && !interface.addressEntries().isEmpty();
  });
}

QCoro::Task<HttpResponse> NetworkHttpTransport::send(HttpRequest request) {
  checkRequest(request);
  if (m_stopped)
    throw HttpTransportError(Kind::Cancelled, QStringLiteral("The transport has stopped."));

  // The transport may be gone when this resumes: what is needed afterwards is kept here.
  const OfflineProbe isOffline = m_isOffline;
  Completion<Outcome> done;
  const quint64 id = ++m_waiting->lastId;
  m_waiting->completions.emplace(id, done);
  // Posted to the application's thread, where a transport that has gone has ended the request.
  Deliver deliver = [waiting = std::weak_ptr(m_waiting), id](Outcome outcome) {
    if (QCoreApplication *application = QCoreApplication::instance())
      QMetaObject::invokeMethod(
          application,
          [waiting, id, outcome = std::move(outcome)]() mutable {
            if (const std::shared_ptr<Waiting> alive = waiting.lock())
              if (auto completion = alive->completions.extract(id))
                completion.mapped().resolve(std::move(outcome));
          },
          Qt::QueuedConnection);
  };
  QMetaObject::invokeMethod(
      m_network.get(),
      [network = m_network.get(), request = std::move(request), deliver = std::move(deliver)]() mutable {
        network->start(std::move(request), std::move(deliver));
      },
      Qt::QueuedConnection);
  Outcome outcome = co_await done;

  if (outcome.response)
    co_return std::move(*outcome.response);
  if (outcome.networkError)
    throw HttpTransportError(errorKind(*outcome.networkError, isOffline && isOffline()), outcome.detail);
  throw HttpTransportError(outcome.kind, outcome.detail);
}

} // namespace zorvane
