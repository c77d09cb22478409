#pragma once

#include <QString>

#include <stdexcept>

namespace zorvane {

// A GraphQL answer without usable data: the first error message GitHub sent.
class GitHubGraphQLError : public std::runtime_error {
public:
  explicit GitHubGraphQLError(QString message)
      : std::runtime_error(message.toStdString()), m_message(std::move(message)) {}

  const QString &message() const { return m_message; }
  bool operator==(const GitHubGraphQLError &other) const { return m_message == other.m_message; }

private:
  QString m_message;
};

} // namespace zorvane
