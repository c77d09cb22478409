#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <optional>
#include <stdexcept>

namespace zorvane {

// The secret store answered with an error (or nothing answered at all).
class SecretStoreError : public std::runtime_error {
public:
  // `code` is the store's own status; `message` its text, possibly empty.
  SecretStoreError(int code, QString message);
  int code() const { return m_code; }
  const QString &message() const { return m_message; }

private:
  int m_code;
  QString m_message;
};

// The seam to the desktop's secret store: one secret per service and account.
class SecretStore {
public:
  virtual ~SecretStore() = default;
  // None when no secret is stored. Throws SecretStoreError.
  virtual QCoro::Task<std::optional<QByteArray>> read(QString service, QString account) = 0;
  // Stores `secret`, replacing any stored one. Throws SecretStoreError.
  virtual QCoro::Task<void> write(QString service, QString account, QByteArray secret) = 0;
  // Removes the secret; succeeds when none is stored. Throws SecretStoreError.
  virtual QCoro::Task<void> remove(QString service, QString account) = 0;
};

} // namespace zorvane
