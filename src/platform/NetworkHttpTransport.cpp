#include "platform/NetworkHttpTransport.h"

#include "platform/CredentialDestination.h"
#include "platform/DeleteLater.h"
#include "platform/HttpTransportError.h"
#include "platform/ReplyBody.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkInformation>
#include <QNetworkInterface>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace zorvane {

namespace {

using Kind = HttpTransportError::Kind;

HttpHeaders headersOf(const QNetworkReply &reply) {
  HttpHeaders headers;
  for (const auto &pair : reply.rawHeaderPairs())
    headers.append(pair.first, pair.second);
  return headers;
}

} // namespace

NetworkHttpTransport::NetworkHttpTransport(OfflineProbe isOffline)
    : m_manager(std::make_unique<QNetworkAccessManager>()), m_isOffline(std::move(isOffline)) {
  // Qt's default policy would carry "Authorization" to another host.
  m_manager->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
  // Loaded once per process; without a backend, systemIsOffline() looks at the interfaces.
  QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
}

NetworkHttpTransport::~NetworkHttpTransport() = default;

void NetworkHttpTransport::checkRequest(const HttpRequest &request) {
  const QUrl &url = request.url;
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
    throw HttpTransportError(Kind::UnsafeRequest, QStringLiteral("Unsupported URL."));
  if (request.headers.contains("Authorization") && !mayCarryCredentials(url))
    throw HttpTransportError(Kind::UnsafeRequest, QStringLiteral("Credentials are sent only over HTTPS."));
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

namespace {

// What the timers tell the waiting coroutine.
struct Progress {
  bool timedOut = false;
};

QTimer *abortingTimer(QNetworkReply *reply, std::chrono::milliseconds interval, std::shared_ptr<Progress> progress) {
  // A child of the reply: the abort resumes the coroutine from inside the
  // timer's signal, and the timer must outlive that.
  auto *timer = new QTimer(reply);
  timer->setSingleShot(true);
  timer->setTimerType(Qt::PreciseTimer);
  timer->setInterval(interval);
  QObject::connect(timer, &QTimer::timeout, reply, [reply, progress] {
    progress->timedOut = true;
    reply->abort();
  });
  timer->start();
  return timer;
}

} // namespace

QCoro::Task<HttpResponse> NetworkHttpTransport::send(HttpRequest request) {
  checkRequest(request);

  QNetworkRequest networkRequest(request.url);
  networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
  // Answers come uncompressed: Qt 6.4's decompression cuts brotli bodies at 4 MiB without an error
  // and can crash on a compressed redirect body. Our answers are small JSON pages.
  networkRequest.setRawHeader("Accept-Encoding", "identity");
  for (const auto &[name, value] : request.headers.fields())
    networkRequest.setRawHeader(name, value);
  ReplyBody::limitReadAhead(networkRequest);

  std::unique_ptr<QNetworkReply, DeleteLater> reply(
      m_manager->sendCustomRequest(networkRequest, request.method, request.body));
  QNetworkReply *raw = reply.get();

  // Our own timers, so that a timeout reads differently from a cancel: one for
  // inactivity, restarted by every progress, and one for the whole request.
  auto progress = std::make_shared<Progress>();
  QTimer *inactivity = abortingTimer(raw, request.timeout, progress);
  QTimer *deadline = abortingTimer(raw, request.deadline, progress);
  auto restart = [inactivity] { inactivity->start(); };
  QObject::connect(raw, &QNetworkReply::downloadProgress, inactivity, restart);
  QObject::connect(raw, &QNetworkReply::uploadProgress, inactivity, restart);
  const std::shared_ptr<ReplyBody> body = ReplyBody::collect(raw, request.maximumResponseBytes);

  if (!raw->isFinished())
    co_await raw;
  inactivity->stop();
  deadline->stop();

  if (body->tooLarge())
    throw HttpTransportError(Kind::ResponseTooLarge, QStringLiteral("The response is too large."));
  if (progress->timedOut)
    throw HttpTransportError(Kind::TimedOut, QStringLiteral("The request timed out."));
  const QNetworkReply::NetworkError error = raw->error();
  const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  // A 4xx or 5xx also sets error(); it is still the server's answer.
  const bool answered =
      error == QNetworkReply::NoError || (status.isValid() && error >= QNetworkReply::ContentAccessDenied);
  if (!answered)
    throw HttpTransportError(errorKind(error, m_isOffline && m_isOffline()), raw->errorString());

  HttpResponse response;
  if (status.isValid())
    response.statusCode = status.toInt();
  response.headers = headersOf(*raw);
  if (!body->finish(raw))
    throw HttpTransportError(Kind::ResponseTooLarge, QStringLiteral("The response is too large."));
  response.body = body->takeBytes();
  co_return response;
}

} // namespace zorvane
