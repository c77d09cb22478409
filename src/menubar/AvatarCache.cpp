/*
 * Hands out pictures by address: avatar() answers from memory or starts a download, and finished()
 * decodes the answer, stores it and emits avatarLoaded() so that the caller can ask again. An
 * address is in at most one of m_pictures, m_loading and m_failed, which is what prevents repeated
 * requests. Failed and refused addresses stay in m_failed until forgetFailures() runs.
 */
#include "menubar/AvatarCache.h"

#include "platform/CredentialDestination.h"
#include "platform/HttpTransportError.h"
#include "platform/Logging.h"
#include "platform/NetworkHttpTransport.h"

#include <QBuffer>
#include <QImageReader>
#include <QStandardPaths>

#include <utility>

namespace zorvane {

ZORVANE_LOGGING_CATEGORY(lcAvatars, "avatars")

AvatarCache::AvatarCache(const QString &cacheFolder, QObject *parent)
    : QObject(parent),
      m_transport(std::make_shared<NetworkHttpTransport>(NetworkHttpTransport::systemIsOffline,
                                                         NetworkHttpTransport::DiskCache{cacheFolder, 64 * 1024 * 1024})) {}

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
  // What the transport would refuse is not asked for: the card keeps its placeholder.
  if (!isPlainWebAddress(url) || !mayCarryCredentials(url)) {
    m_failed.insert(url);
    return {};
  }
  // Marked before the download starts, so that finished() finds the mark to remove even if the
  // answer comes without a wait.
  m_loading.insert(url);
  download(this, m_transport, url);
  return {};
}

// Static, with its arguments by value, because the coroutine can outlive the cache: its frame
// holds a share of the transport across the wait, and the QPointer turns null when the cache is
// destroyed.
QCoro::Task<void> AvatarCache::download(QPointer<AvatarCache> self, std::shared_ptr<HttpTransport> transport, QUrl url) {
  HttpRequest request;
  request.url = url;
  request.timeout = std::chrono::seconds(30);
  request.maximumResponseBytes = maximumSize;
  // A profile's picture address leads to the host that serves pictures.
  request.redirectsToOtherHosts = true;
  // Stays empty after a bad status or a transport error, which finished() then takes for a
  // failure; the text in `failure` only serves the log.
  QByteArray bytes;
  QString failure;
  try {
    HttpResponse response = co_await transport->send(std::move(request));
    if (response.isSuccess())
      bytes = std::move(response.body);
    else
      failure = QStringLiteral("status %1").arg(response.statusCode.value_or(0));
  } catch (const HttpTransportError &error) {
    failure = error.detail();
  }
  if (self)
    self->finished(url, std::move(bytes), failure);
}

QByteArray AvatarCache::rasterFormat(const QByteArray &bytes) {
  if (bytes.startsWith("\x89PNG\r\n\x1a\n"))
    return "png";
  if (bytes.startsWith("\xff\xd8\xff"))
    return "jpeg";
  if (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a"))
    return "gif";
  // RIFF also heads other kinds of file, such as WAV; the name at bytes 8 to 11, after the
  // four-byte length, tells WebP.
  if (bytes.size() >= 12 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP")
    return "webp";
  return {};
}

void AvatarCache::forgetFailures() {
  m_failed.clear();
}

void AvatarCache::finished(const QUrl &url, QByteArray bytes, const QString &failure) {
  m_loading.remove(url);
  QImage image;
  // Only the raster formats GitHub serves, named by their first bytes: a drawing format would
  // have the reader open whatever files the drawing names.
  if (const QByteArray format = rasterFormat(bytes); !format.isEmpty()) {
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer, format);
    reader.setAutoDetectImageFormat(false);
    reader.setAutoTransform(true);
    // Decode straight to the small size the cards need.
    const QSize size = reader.size();
    // The shorter edge becomes 64 and the longer one follows in proportion: 400 x 200 is read as
    // 128 x 64. A picture within 64 x 64 keeps its size.
    if (size.isValid() && (size.width() > pictureSize || size.height() > pictureSize))
      reader.setScaledSize(size.scaled(pictureSize, pictureSize, Qt::KeepAspectRatioByExpanding));
    image = reader.read();
  }
  if (image.isNull()) {
    qCDebug(lcAvatars) << "no picture from" << url.toDisplayString() << failure;
    m_failed.insert(url);
    return;
  }
  // Stored before the signal, so that a slot calling avatar(url) gets the picture.
  m_pictures.insert(url, QPixmap::fromImage(std::move(image)));
  Q_EMIT avatarLoaded(url);
}

} // namespace zorvane
