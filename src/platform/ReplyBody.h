#pragma once

#include <QByteArray>

#include <memory>
#include <vector>

class QNetworkReply;
class QNetworkRequest;

namespace zorvane {

// A reply's body, taken out of the reply as it arrives and counted there: once more than the
// limit came in, the reply is aborted. A limit checked only at the end, or from progress signals,
// lets an endless answer fill memory first. The reply's thread must keep taking: nothing holds
// an HTTP/2 answer back while it is busy.
class ReplyBody {
public:
  // How much of a body Qt may hold before it is taken, over HTTP/1.
  static constexpr qint64 readAhead = 256 * 1024;
  // How much an HTTP/2 server may send on a stream before Qt asks for more (four times that on a
  // connection). Qt asks for more as soon as its HTTP thread has read what came, however little
  // the reply's thread took; its own default, 200 MiB, lets a burst pile up there.
  static constexpr unsigned http2StreamWindow = 1024 * 1024;

  // Sets what `request` needs so that its reply's body can be held to a limit.
  static void limitReadAhead(QNetworkRequest &request);
  // Starts taking `reply`'s body; the returned record fills while the reply runs. Its request
  // must leave redirects to the caller: the read-ahead would reach the one Qt starts too late.
  static std::shared_ptr<ReplyBody> collect(QNetworkReply *reply, qint64 limit);

  // Takes what arrived after the last signal. False when the body is over the limit.
  bool finish(QNetworkReply *reply);

  // The whole body, once the reply has finished.
  QByteArray takeBytes();
  bool tooLarge() const { return m_tooLarge; }

private:
  class PieceCounter;

  explicit ReplyBody(qint64 limit) : m_limit(limit) {}
  void take(QNetworkReply *reply);

  qint64 m_limit;
  std::vector<QByteArray> m_pieces;
  qint64 m_size = 0;
  bool m_tooLarge = false;
};

} // namespace zorvane
