#pragma once

#include <QByteArray>

#include <memory>

class QNetworkReply;

namespace zorvane {

// A reply's body, taken out of the reply as it arrives and counted there: once more than the
// limit came in, the reply is aborted. A limit checked only at the end, or from progress signals,
// lets an endless answer fill memory first.
class ReplyBody {
public:
  // How much of a body Qt may hold before it is taken.
  static constexpr qint64 readAhead = 256 * 1024;

  // Starts taking `reply`'s body; the returned record fills while the reply runs.
  static std::shared_ptr<ReplyBody> collect(QNetworkReply *reply, qint64 limit);

  // Takes what arrived after the last signal. False when the body is over the limit.
  bool finish(QNetworkReply *reply);

  QByteArray takeBytes() { return std::move(m_bytes); }
  bool tooLarge() const { return m_tooLarge; }

private:
  explicit ReplyBody(qint64 limit) : m_limit(limit) {}
  void take(QNetworkReply *reply);

  qint64 m_limit;
  QByteArray m_bytes;
  bool m_tooLarge = false;
};

} // namespace zorvane
