#pragma once

#include <QString>

#include <stdexcept>

namespace zorvane {

// A following request that could not give its answer, with a short text that
// reaches the user inside the run's warnings.
class FollowingAPIError : public std::runtime_error {
public:
  static FollowingAPIError unavailable(QString text) { return FollowingAPIError(std::move(text)); }

  const QString &text() const { return m_text; }

private:
  explicit FollowingAPIError(QString text) : std::runtime_error(text.toStdString()), m_text(std::move(text)) {}

  QString m_text;
};

} // namespace zorvane
