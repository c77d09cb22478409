#pragma once

#include "platform/SecretStore.h"

namespace zorvane {

// SecretStore over QtKeychain, which speaks to the Secret Service on Linux. There is no insecure
// fallback: when no secret service answers, every call fails and nothing is written anywhere else.
// SecretStoreError codes are QKeychain::Error values.
class KeychainSecretStore final : public SecretStore {
public:
  QCoro::Task<std::optional<QByteArray>> read(QString service, QString account) override;
  QCoro::Task<void> write(QString service, QString account, QByteArray secret) override;
  QCoro::Task<void> remove(QString service, QString account) override;
};

} // namespace zorvane
