#include "platform/NetworkHttpTransport.h"

#include "platform/HttpTransportError.h"

#include <QCoroNetworkReply>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace zorvane {

namespace {

using Kind = HttpTransportError::Kind;

bool isLoopbackHost(const QString &host) {
  if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
    return true;
  const QHostAddress address(host);
  return !address.isNull() && address.isLoopback();
}

Kind kindOf(QNetworkReply::NetworkError error) {
  switch (error) {
  case QNetworkReply::ConnectionRefusedError:
  case QNetworkReply::ProxyConnectionRefusedError:
  case QNetworkReply::ProxyNotFoundError:
    return Kind::CannotConnectToHost;
  case QNetworkReply::RemoteHostClosedError:
  case QNetworkReply::ProxyConnectionClosedError:
    return Kind::ConnectionLost;
  case QNetworkReply::HostNotFoundError:
    return Kind::CannotFindHost;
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
  default:
    return Kind::Other;
  }
}

HttpHeaders headersOf(const QNetworkReply &reply) {
  HttpHeaders headers;
  for (const auto &pair : reply.rawHeaderPairs())
    headers.append(pair.first, pair.second);
  return headers;
}

struct DeleteLater {
  void operator()(QObject *object) const { object->deleteLater(); }
};

} // namespace

NetworkHttpTransport::NetworkHttpTransport() : m_manager(std::make_unique<QNetworkAccessManager>()) {
  // Qt's default policy would carry "Authorization" to another host.
  m_manager->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
}

NetworkHttpTransport::~NetworkHttpTransport() = default;

void NetworkHttpTransport::checkDestination(const HttpRequest &request) {
  const QUrl &url = request.url;
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
    throw HttpTransportError(Kind::UnsafeRequest, QStringLiteral("Unsupported URL."));
  if (request.headers.contains("Authorization") && scheme != QLatin1String("https") && !isLoopbackHost(url.host()))
    throw HttpTransportError(Kind::UnsafeRequest, QStringLiteral("Credentials are sent only over HTTPS."));
}

QCoro::Task<HttpResponse> NetworkHttpTransport::send(HttpRequest request) {
  checkDestination(request);

  QNetworkRequest networkRequest(request.url);
  networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
  for (const auto &[name, value] : request.headers.fields())
    networkRequest.setRawHeader(name, value);

  std::unique_ptr<QNetworkReply, DeleteLater> reply(
      m_manager->sendCustomRequest(networkRequest, request.method, request.body));

  // Our own timer, so that a timeout reads differently from a cancel. It is a
  // child of the reply: the abort below resumes this coroutine from inside the
  // timer's signal, and the timer must outlive that.
  auto timedOut = std::make_shared<bool>(false);
  auto *timer = new QTimer(reply.get());
  timer->setSingleShot(true);
  timer->setTimerType(Qt::PreciseTimer);
  timer->setInterval(request.timeout);
  QNetworkReply *raw = reply.get();
  QObject::connect(timer, &QTimer::timeout, raw, [raw, timedOut] {
    *timedOut = true;
    raw->abort();
  });
  auto restart = [timer] { timer->start(); };
  QObject::connect(raw, &QNetworkReply::downloadProgress, timer, restart);
  QObject::connect(raw, &QNetworkReply::uploadProgress, timer, restart);
  timer->start();

  if (!raw->isFinished())
    co_await raw;
  timer->stop();

  const QNetworkReply::NetworkError error = raw->error();
  const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  // A 4xx or 5xx also sets error(); it is still the server's answer.
  const bool answered =
      error == QNetworkReply::NoError || (status.isValid() && error >= QNetworkReply::ContentAccessDenied);
  if (*timedOut)
    throw HttpTransportError(Kind::TimedOut, QStringLiteral("The request timed out."));
  if (!answered)
    throw HttpTransportError(kindOf(error), raw->errorString());

  HttpResponse response;
  if (status.isValid())
    response.statusCode = status.toInt();
  response.headers = headersOf(*raw);
  response.body = raw->readAll();
  co_return response;
}

} // namespace zorvane
