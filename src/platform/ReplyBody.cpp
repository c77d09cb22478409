#include "platform/ReplyBody.h"

#include <QHttp2Configuration>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>
#include <cstring>

namespace zorvane {

void ReplyBody::limitReadAhead(QNetworkRequest &request) {
  QHttp2Configuration http2 = request.http2Configuration();
  http2.setStreamReceiveWindowSize(http2StreamWindow);
  http2.setSessionReceiveWindowSize(4 * http2StreamWindow);
  request.setHttp2Configuration(http2);
}

std::shared_ptr<ReplyBody> ReplyBody::collect(QNetworkReply *reply, qint64 limit) {
  std::shared_ptr<ReplyBody> body(new ReplyBody(limit));
  // Over HTTP/1, Qt's HTTP thread reads ahead of us no further than this, so a busy main thread
  // cannot let the answer pile up in Qt's buffers before the count below sees it. Qt hands the
  // size to that thread only while the request is under way there, so it is given again when it
  // surely is: a request with a body gets there only once the event loop turns, and a redirect is
  // a request anew. Over HTTP/2 that thread reads the connection however little is taken (the
  // windows bound it), and a read-ahead would only hold back what it has read already.
  const auto handOverReadAhead = [reply] {
    const bool http2 = reply->attribute(QNetworkRequest::Http2WasUsedAttribute).toBool();
    reply->setReadBufferSize(http2 ? 0 : readAhead);
  };
  handOverReadAhead();
  QMetaObject::invokeMethod(reply, handOverReadAhead, Qt::QueuedConnection);
  QObject::connect(reply, &QNetworkReply::redirected, reply, handOverReadAhead, Qt::QueuedConnection);
  QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, handOverReadAhead);
  QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, body] { body->take(reply); });
  return body;
}

bool ReplyBody::finish(QNetworkReply *reply) {
  take(reply);
  return !m_tooLarge;
}

void ReplyBody::take(QNetworkReply *reply) {
  if (m_tooLarge)
    return;
  // No more than one byte past the limit: that is enough to know. (read() sizes its buffer by
  // what it is asked for, not by what is there.) Each piece is kept as Qt hands it over: grown in
  // one array, the body would be copied at every growth and briefly held twice.
  QByteArray piece = reply->read(std::min(reply->bytesAvailable(), m_limit - m_size + 1));
  if (piece.isEmpty())
    return;
  m_size += piece.size();
  m_pieces.push_back(std::move(piece));
  if (m_size > m_limit) {
    m_tooLarge = true;
    m_pieces.clear();
    reply->abort();
  }
}

QByteArray ReplyBody::takeBytes() {
  QByteArray bytes;
  if (m_pieces.size() == 1) {
    bytes = std::move(m_pieces.front());
  } else if (m_size > 0) {
    bytes = QByteArray(m_size, Qt::Uninitialized);
    char *out = bytes.data();
    // Each piece goes as soon as it is copied.
    for (QByteArray &piece : m_pieces) {
      std::memcpy(out, piece.constData(), size_t(piece.size()));
      out += piece.size();
      piece = QByteArray();
    }
  }
  m_pieces.clear();
  m_size = 0;
  return bytes;
}

} // namespace zorvane
