#include "menubar/AvatarCache.h"

#include "platform/Logging.h"

#include <QBuffer>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStandardPaths>

namespace zorvane {

ZORVANE_LOGGING_CATEGORY(lcAvatars, "avatars")

AvatarCache::AvatarCache(const QString &cacheFolder, QObject *parent)
    : QObject(parent), m_network(new QNetworkAccessManager(this)) {
  if (!cacheFolder.isEmpty()) {
    auto *disk = new QNetworkDiskCache(m_network);
    disk->setCacheDirectory(cacheFolder);
    disk->setMaximumCacheSize(64 * 1024 * 1024);
    m_network->setCache(disk);
  }
  m_network->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

AvatarCache::~AvatarCache() = default;

QString AvatarCache::defaultCacheFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
         QStringLiteral("/zorvane-app/avatars");
}

QPixmap AvatarCache::avatar(const QUrl &url) {
  const auto found = m_pictures.constFind(url);
  if (found != m_pictures.constEnd())
    return *found;
  if (m_loading.contains(url) || m_failed.contains(url))
    return {};
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || (scheme != QLatin1String("https") && scheme != QLatin1String("http"))) {
    m_failed.insert(url);
    return {};
  }
  m_loading.insert(url);
  QNetworkRequest request(url);
  // A picture seen before is shown from the disk cache without asking the server again.
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
  request.setTransferTimeout(30000);
  QNetworkReply *reply = m_network->get(request);
  connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
    if (received > maximumSize || total > maximumSize)
      reply->abort();
  });
  connect(reply, &QNetworkReply::finished, this, [this, reply, url] { finished(reply, url); });
  return {};
}

void AvatarCache::forgetFailures() {
  m_failed.clear();
}

void AvatarCache::finished(QNetworkReply *reply, const QUrl &url) {
  reply->deleteLater();
  m_loading.remove(url);
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  QImage image;
  // The abort above may come too late for an answer that arrived in one piece: count again.
  if (reply->error() == QNetworkReply::NoError && status >= 200 && status <= 299 &&
      reply->bytesAvailable() <= maximumSize) {
    QByteArray bytes = reply->readAll();
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // Decode straight to the small size the cards need.
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > pictureSize || size.height() > pictureSize))
      reader.setScaledSize(size.scaled(pictureSize, pictureSize, Qt::KeepAspectRatioByExpanding));
    image = reader.read();
  }
  if (image.isNull()) {
    qCDebug(lcAvatars) << "no picture from" << url.toDisplayString() << reply->errorString();
    m_failed.insert(url);
    return;
  }
  m_pictures.insert(url, QPixmap::fromImage(std::move(image)));
  Q_EMIT avatarLoaded(url);
}

} // namespace zorvane
