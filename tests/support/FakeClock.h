#pragma once

#include "platform/Clock.h"

#include <QTimeZone>

namespace zorvane::test {

// A clock that stands still until a test moves it.
class FakeClock final : public Clock {
public:
  explicit FakeClock(QDateTime start = QDateTime(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC)) : m_now(std::move(start)) {}
  QDateTime now() const override { return m_now; }
  void set(QDateTime now) { m_now = std::move(now); }
  void advance(qint64 seconds) { m_now = m_now.addSecs(seconds); }
  void advanceMs(qint64 ms) { m_now = m_now.addMSecs(ms); }

private:
  QDateTime m_now;
};

} // namespace zorvane::test
