#include "platform/ReplyBody.h"

#include <QNetworkReply>

#include <algorithm>

namespace zorvane {

std::shared_ptr<ReplyBody> ReplyBody::collect(QNetworkReply *reply, qint64 limit) {
  std::shared_ptr<ReplyBody> body(new ReplyBody(limit));
  // Qt reads ahead of us no further than this, so a busy main thread cannot let the answer pile
  // up in Qt's own buffers before the count below sees it.
  reply->setReadBufferSize(readAhead);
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
  // what it is asked for, not by what is there.)
  m_bytes.append(reply->read(std::min(reply->bytesAvailable(), m_limit - m_bytes.size() + 1)));
  if (m_bytes.size() > m_limit) {
    m_tooLarge = true;
    m_bytes.clear();
    reply->abort();
  }
}

} // namespace zorvane
