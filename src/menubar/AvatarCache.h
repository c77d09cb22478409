#pragma once

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QUrl>

#include <memory>

namespace zorvane {

class HttpTransport;

// Author pictures for the cards: one transport with a disk cache for the whole process, one
// download per address however many cards show it, and the decoded pictures kept in memory. The
// transport is not the API's, so that no answer meant for the user alone ends up in that cache.
class AvatarCache : public QObject {
  Q_OBJECT
public:
  // `cacheFolder`: where downloaded pictures are kept between runs; empty for none.
  explicit AvatarCache(const QString &cacheFolder, QObject *parent = nullptr);
  ~AvatarCache() override;

  // $XDG_CACHE_HOME/zorvane-app/avatars
  static QString defaultCacheFolder();

  // The picture when it is loaded; otherwise a null pixmap, and the download starts (once).
  // Only https addresses are fetched, and http ones on this machine.
  QPixmap avatar(const QUrl &url);
  // Addresses that failed are tried again after this (the popover calls it on each new content).
  void forgetFailures();

  // "png", "jpeg", "gif" or "webp" by the file's first bytes; empty for anything else.
  static QByteArray rasterFormat(const QByteArray &bytes);

  // Largest picture accepted, in bytes; a longer answer is abandoned as soon as it gets longer.
  static constexpr qint64 maximumSize = 1024 * 1024;
  // Edge of the stored pictures in pixels: a card shows them at 30 points, twice that on HiDPI.
  static constexpr int pictureSize = 64;

Q_SIGNALS:
  void avatarLoaded(const QUrl &url);

private:
  static QCoro::Task<void> download(QPointer<AvatarCache> self, std::shared_ptr<HttpTransport> transport, QUrl url);
  void finished(const QUrl &url, QByteArray bytes, const QString &failure);

  std::shared_ptr<HttpTransport> m_transport;
  QHash<QUrl, QPixmap> m_pictures;
  QSet<QUrl> m_loading;
  QSet<QUrl> m_failed;
};

} // namespace zorvane
