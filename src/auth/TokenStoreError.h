#pragma once

#include <QString>

#include <stdexcept>

namespace zorvane {

// The token store could not do its job.
class TokenStoreError : public std::runtime_error {
public:
  enum Case { keychain, invalidData };

  // The secret store's status and its own message (possibly empty).
  static TokenStoreError keychainError(int status, const QString &message);
  static TokenStoreError invalidDataError();

  Case value() const { return m_case; }
  int status() const { return m_status; }
  QString description() const { return QString::fromStdString(what()); }

private:
  TokenStoreError(Case value, int status, const QString &description);

  Case m_case;
  int m_status;
};

} // namespace zorvane
