#include "menubar/AvatarCache.h"

#include "platform/Logging.h"
#include "platform/ReplyBody.h"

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
  ReplyBody::limitReadAhead(request);
  QNetworkReply *reply = m_network->get(request);
  const std::shared_ptr<ReplyBody> body = ReplyBody::collect(reply, maximumSize);
  connect(reply, &QNetworkReply::finished, this, [this, reply, url, body] { finished(reply, url, *body); });
  return {};
}

QByteArray AvatarCache::rasterFormat(const QByteArray &bytes) {
  if (bytes.startsWith("\x89PNG\r\n\x1a\n"))
    return "png";
  if (bytes.startsWith("\xff\xd8\xff"))
    return "jpeg";
  if (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a"))
    return "gif";
  if (bytes.size() >= 12 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP")
    return "webp";
  return {};
}

void AvatarCache::forgetFailures() {
  m_failed.clear();
}

void AvatarCache::finished(QNetworkReply *reply, const QUrl &url, ReplyBody &body) {
  reply->deleteLater();
  m_loading.remove(url);
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  QImage image;
  QByteArray bytes;
  if (reply->error() == QNetworkReply::NoError && status >= 200 && status <= 299 && body.finish(reply))
    bytes = body.takeBytes();
  // Only the raster formats GitHub serves, named by their first bytes: a drawing format would
  // have the reader open whatever files the drawing names.
  if (const QByteArray format = rasterFormat(bytes); !format.isEmpty()) {
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer, format);
    reader.setAutoDetectImageFormat(false);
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
