#include "platform/ReplyBody.h"

#include <QEvent>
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

// Takes what the reply holds before each further piece is handed to it. Qt emits readyRead only
// once no further piece is queued for the reply: while pieces come faster than the reply's thread
// takes them (the read-ahead was not there yet, or over HTTP/2), readyRead alone counts nothing.
class ReplyBody::PieceCounter final : public QObject {
public:
  PieceCounter(QNetworkReply *reply, std::shared_ptr<ReplyBody> body) : QObject(reply), m_body(std::move(body)) {
    reply->installEventFilter(this);
  }

  bool eventFilter(QObject *watched, QEvent *event) override {
    auto *reply = static_cast<QNetworkReply *>(watched);
    // A body from the disk cache is read from its file as it is taken, and taking it ahead of the
    // reply's own call would leave the reply nothing to finish on.
    if (event->type() == QEvent::MetaCall && !reply->attribute(QNetworkRequest::SourceIsFromCacheAttribute).toBool())
      m_body->take(reply);
    return false;
  }

private:
  std::shared_ptr<ReplyBody> m_body;
};

std::shared_ptr<ReplyBody> ReplyBody::collect(QNetworkReply *reply, qint64 limit) {
  std::shared_ptr<ReplyBody> body(new ReplyBody(limit));
  // Over HTTP/1, Qt's HTTP thread reads ahead of us no further than this. It takes the size only
  // once the request is under way there, at a turn of its event loop, and until then reads without
  // a limit. The size must be there before the answer: a request made without a body is under way
  // when the call that made it returns, so the size goes at once; one made with a body (even an
  // empty one) gets there on the next turn of the event loop, and the size right after it (a body
  // that is not empty goes over on a later turn still, and nothing is answered before that). A
  // redirect that Qt follows is a request anew, started on a turn of its own, with the size a turn
  // later still: the caller follows redirects itself. Should this thread be held up between the
  // call and the size (a loaded machine may), that thread reads what comes meanwhile and takes the
  // size at its next turn: over TLS it turns between records, over plain HTTP between the pieces
  // its socket buffers (which the transport sees to); what piles up is what the server sends while
  // this thread is held up. Over HTTP/2 that thread reads the connection however little is taken
  // (the windows bound it), and a read-ahead would only hold back what it has read already, where
  // it is not counted.
  const auto handOverReadAhead = [reply] {
    const bool http2 = reply->attribute(QNetworkRequest::Http2WasUsedAttribute).toBool();
    reply->setReadBufferSize(http2 ? 0 : readAhead);
  };
  handOverReadAhead();
  QMetaObject::invokeMethod(reply, handOverReadAhead, Qt::QueuedConnection);
  QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, handOverReadAhead);
  QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, body] { body->take(reply); });
  new PieceCounter(reply, body);
  return body;
}

bool ReplyBody::finish(QNetworkReply *reply) {
  take(reply);
  return !m_tooLarge;
}

void ReplyBody::take(QNetworkReply *reply) {
  // Reading nothing would still tell Qt's HTTP thread that the buffer was emptied.
  const qint64 available = reply->bytesAvailable();
  if (m_tooLarge || available == 0)
    return;
  // No more than one byte past the limit: that is enough to know. (read() sizes its buffer by
  // what it is asked for, not by what is there.) Each piece is kept as Qt hands it over: grown in
  // one array, the body would be copied at every growth and briefly held twice.
  QByteArray piece = reply->read(std::min(available, m_limit - m_size + 1));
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
