/*
 * Builds the store's exceptions; the text goes to std::runtime_error as UTF-8 and description()
 * reads it back, so only case and status need fields.
 */
#include "auth/TokenStoreError.h"

namespace zorvane {

TokenStoreError::TokenStoreError(Case value, int status, const QString &description)
    : std::runtime_error(description.toStdString()), m_case(value), m_status(status) {}

TokenStoreError TokenStoreError::keychainError(int status, const QString &message) {
  // A blank message falls back to the number: status 7 with two spaces gives "Keyring error
  // (status 7).".
  const QString text = message.trimmed();
  return TokenStoreError(keychain, status,
                         text.isEmpty() ? QStringLiteral("Keyring error (status %1).").arg(status)
                                        : QStringLiteral("Keyring error: ") + text);
}

TokenStoreError TokenStoreError::invalidDataError() {
  return TokenStoreError(invalidData, 0,
                         QStringLiteral("GitHub credentials could not be read from the keyring. Sign in again."));
}

} // namespace zorvane
