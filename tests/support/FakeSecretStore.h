#pragma once

#include "platform/SecretStore.h"

#include <QCoroTimer>

#include <chrono>
#include <map>
#include <optional>
#include <utility>

namespace zorvane::test {

// An in-memory secret store. Answers arrive on a later turn of the event loop, like the real
// store's; failWith() makes every call fail until it is cleared with succeed().
class FakeSecretStore final : public SecretStore {
public:
  using Key = std::pair<QString, QString>;

  QCoro::Task<std::optional<QByteArray>> read(QString service, QString account) override {
    ++m_reads;
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    throwIfFailing();
    const auto found = m_secrets.find({service, account});
    if (found == m_secrets.end())
      co_return std::nullopt;
    QByteArray secret = found->second; // co_return would move from the stored one
    co_return secret;
  }
  QCoro::Task<void> write(QString service, QString account, QByteArray secret) override {
    ++m_writes;
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    throwIfFailing();
    m_secrets[{service, account}] = std::move(secret);
  }
  QCoro::Task<void> remove(QString service, QString account) override {
    ++m_removes;
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    throwIfFailing();
    m_secrets.erase({service, account});
  }

  void failWith(int code, QString message) { m_failure = SecretStoreError(code, std::move(message)); }
  void succeed() { m_failure.reset(); }

  const std::map<Key, QByteArray> &secrets() const { return m_secrets; }
  void set(const Key &key, QByteArray secret) { m_secrets[key] = std::move(secret); }
  int reads() const { return m_reads; }
  int writes() const { return m_writes; }
  int removes() const { return m_removes; }

private:
  void throwIfFailing() const {
    if (m_failure)
      throw *m_failure;
  }

  std::map<Key, QByteArray> m_secrets;
  std::optional<SecretStoreError> m_failure;
  int m_reads = 0;
  int m_writes = 0;
  int m_removes = 0;
};

} // namespace zorvane::test
