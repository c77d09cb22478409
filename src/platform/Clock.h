#pragma once

#include <QDateTime>

namespace zorvane {

// The one source of "now"; tests substitute their own.
class Clock {
public:
  virtual ~Clock() = default;
  virtual QDateTime now() const = 0;

  // The process-wide wall clock.
  static Clock &system();
};

class SystemClock final : public Clock {
public:
  QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
};

} // namespace zorvane
