#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QNetworkReply>
#include <QTimer>

#include <chrono>
#include <thread>

namespace zorvane::test {

// A main thread that is busy nearly all the time, as while large pages are decoded: blocked for
// `block`, free for a few milliseconds, blocked again. And it is slow just when a request has
// started: whatever Qt hands it next for a reply after the first thing waits a while. That stall
// meets only replies on the main thread (an application's filter sees nothing of other threads),
// so it stays to catch answers that are read there again.
class BusyMainThread : public QObject {
public:
  explicit BusyMainThread(std::chrono::milliseconds block) {
    QCoreApplication::instance()->installEventFilter(this);
    QObject::connect(&m_timer, &QTimer::timeout, [block] { std::this_thread::sleep_for(block); });
    m_timer.start(5);
  }
  ~BusyMainThread() override { QCoreApplication::instance()->removeEventFilter(this); }

  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() == QEvent::MetaCall && qobject_cast<QNetworkReply *>(watched) && ++m_replyEvents == 2)
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return false;
  }

private:
  QTimer m_timer;
  int m_replyEvents = 0;
};

} // namespace zorvane::test
