/*
 * Builds the store's exception: an empty message gets a fallback what(), yet message() stays
 * empty.
 */
#include "platform/SecretStore.h"

namespace zorvane {

SecretStoreError::SecretStoreError(int code, QString message)
    : std::runtime_error(message.isEmpty() ? "The secret store failed." : message.toStdString()), m_code(code),
      m_message(std::move(message)) {}

} // namespace zorvane
