#pragma once

#include "auth/TokenStore.h"
#include "platform/SecretStore.h"

#include <QString>

#include <memory>

namespace zorvane {

// The credentials as one secret in the desktop's secret store, holding their JSON form.
class KeychainTokenStore final : public TokenStore {
public:
  static QString defaultService() { return QStringLiteral("dev.zorvane.app.credentials-v7"); }
  static QString defaultAccount() { return QStringLiteral("github-user-token"); }

  KeychainTokenStore(std::shared_ptr<SecretStore> secrets, QString service = defaultService(),
                     QString account = defaultAccount());

  const QString &service() const { return m_service; }
  const QString &account() const { return m_account; }

  // Throws TokenStoreError for a failing secret store, json::DecodingError for a stored secret that
  // is not the credentials' JSON (it stays until a sign-in replaces it or a sign-out removes it).
  QCoro::Task<std::optional<GitHubCredentials>> load() override;
  QCoro::Task<void> save(GitHubCredentials credentials) override;
  QCoro::Task<void> clear() override;

private:
  std::shared_ptr<SecretStore> m_secrets;
  QString m_service;
  QString m_account;
};

} // namespace zorvane
