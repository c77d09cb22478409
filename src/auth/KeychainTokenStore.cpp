/*
 * Keeps the credentials as one JSON secret and turns each SecretStoreError into a TokenStoreError
 * with the same code and message. The member functions only pass the store pointer, service and
 * account on to free coroutines. Those take their parameters by value, so the copies live in the
 * coroutine frame and an operation can finish even if the KeychainTokenStore is destroyed while it
 * is suspended.
 */
#include "auth/KeychainTokenStore.h"

#include "auth/TokenStoreError.h"

namespace zorvane {

namespace {

QCoro::Task<std::optional<GitHubCredentials>> loadFrom(std::shared_ptr<SecretStore> secrets, QString service,
                                                       QString account) {
  std::optional<QByteArray> secret;
  try {
    secret = co_await secrets->read(service, account);
  } catch (const SecretStoreError &error) {
    throw TokenStoreError::keychainError(error.code(), error.message());
  }
  if (!secret)
    co_return std::nullopt;
  // Stands outside the try, so a json::DecodingError from a damaged secret reaches the caller as
  // itself and not as a keyring failure.
  co_return GitHubCredentials::decode(json::Value::parse(*secret));
}

QCoro::Task<void> saveTo(std::shared_ptr<SecretStore> secrets, QString service, QString account,
                         GitHubCredentials credentials) {
  try {
    co_await secrets->write(service, account, credentials.encoded());
  } catch (const SecretStoreError &error) {
    throw TokenStoreError::keychainError(error.code(), error.message());
  }
}

QCoro::Task<void> clearIn(std::shared_ptr<SecretStore> secrets, QString service, QString account) {
  try {
    co_await secrets->remove(service, account);
  } catch (const SecretStoreError &error) {
    throw TokenStoreError::keychainError(error.code(), error.message());
  }
}

} // namespace

KeychainTokenStore::KeychainTokenStore(std::shared_ptr<SecretStore> secrets, QString service, QString account)
    : m_secrets(std::move(secrets)), m_service(std::move(service)), m_account(std::move(account)) {}

QCoro::Task<std::optional<GitHubCredentials>> KeychainTokenStore::load() {
  return loadFrom(m_secrets, m_service, m_account);
}

QCoro::Task<void> KeychainTokenStore::save(GitHubCredentials credentials) {
  return saveTo(m_secrets, m_service, m_account, std::move(credentials));
}

QCoro::Task<void> KeychainTokenStore::clear() {
  return clearIn(m_secrets, m_service, m_account);
}

} // namespace zorvane
