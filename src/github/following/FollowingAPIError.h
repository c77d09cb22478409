#pragma once

#include <QString>

#include <optional>
#include <stdexcept>

namespace zorvane {

// A following request that could not give its answer, with a short text that
// reaches the user inside the run's warnings.
class FollowingAPIError : public std::runtime_error {
public:
  static FollowingAPIError unavailable(QString text) { return FollowingAPIError(std::move(text), std::nullopt); }
  // GitHub answered with an HTTP status that is not a success.
  static FollowingAPIError httpStatus(int status) {
    return FollowingAPIError(QStringLiteral("HTTP ") + QString::number(status), status);
  }

  const QString &text() const { return m_text; }
  const std::optional<int> &status() const { return m_status; }

private:
  FollowingAPIError(QString text, std::optional<int> status)
      : std::runtime_error(text.toStdString()), m_text(std::move(text)), m_status(status) {}

  QString m_text;
  std::optional<int> m_status;
};

} // namespace zorvane
